/*
 * Returns a newly allocated TGA decoder or encoder from each factory call.
 */
#include "formats/tgacodec.h"

#include "formats/tgadecoder.h"
#include "formats/tgaencoder.h"

FormatDecoder* TgaCodec::CreateDecoder() const
{
    return new TgaDecoder();
}

FormatEncoder* TgaCodec::CreateEncoder() const
{
    return new TgaEncoder();
}
