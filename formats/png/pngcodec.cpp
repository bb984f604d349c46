/*
 * Each call allocates a fresh decoder or encoder, which the caller receives.
 */
#include "formats/png/pngcodec.h"

#include "formats/png/pngdecoder.h"
#include "formats/png/pngencoder.h"

FormatDecoder* PngCodec::CreateDecoder() const
{
    return new PngDecoder();
}

FormatEncoder* PngCodec::CreateEncoder() const
{
    return new PngEncoder();
}
