/*
 * Makes a new BMP decoder or encoder on each call, keeping neither.
 */
#include "formats/bmp/bmpcodec.h"

#include "formats/bmp/bmpdecoder.h"
#include "formats/bmp/bmpencoder.h"

FormatDecoder* BmpCodec::CreateDecoder() const
{
    return new BmpDecoder();
}

FormatEncoder* BmpCodec::CreateEncoder() const
{
    return new BmpEncoder();
}
