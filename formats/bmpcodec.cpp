/*
 * Makes a new decoder or encoder on each call, which the caller deletes.
 */
#include "formats/bmpcodec.h"

#include "formats/bmpdecoder.h"
#include "formats/bmpencoder.h"

FormatDecoder* BmpCodec::CreateDecoder() const
{
    return new BmpDecoder();
}

FormatEncoder* BmpCodec::CreateEncoder() const
{
    return new BmpEncoder();
}
