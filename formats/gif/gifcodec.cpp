/*
 * Makes a new GIF decoder for each file to be read.
 */
#include "formats/gif/gifcodec.h"

#include "formats/gif/gifdecoder.h"

FormatDecoder* GifCodec::CreateDecoder() const
{
    return new GifDecoder();
}
