/*
 * Allocates a fresh TGA decoder or encoder with new on every call.
 */
#include "formats/tga/tgacodec.h"

#include "formats/tga/tgadecoder.h"
#include "formats/tga/tgaencoder.h"

FormatDecoder* TgaCodec::CreateDecoder() const
{
    return new TgaDecoder();
}

FormatEncoder* TgaCodec::CreateEncoder() const
{
    return new TgaEncoder();
}
