/*
 * Allocates a separate PNG decoder or encoder per call and keeps no pointer to it.
 */
#include "formats/pngcodec.h"

#include "formats/pngdecoder.h"
#include "formats/pngencoder.h"

FormatDecoder* PngCodec::CreateDecoder() const
{
    return new PngDecoder();
}

FormatEncoder* PngCodec::CreateEncoder() const
{
    return new PngEncoder();
}
