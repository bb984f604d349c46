/*
 * Hands out a newly allocated WebPDecoder on each call.
 */
#include "formats/webp/webpcodec.h"

#include "formats/webp/webpdecoder.h"

FormatDecoder* WebPCodec::CreateDecoder() const
{
    return new WebPDecoder();
}
