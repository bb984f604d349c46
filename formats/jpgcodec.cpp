/*
 * Each call allocates a new JPEG decoder or encoder and keeps no reference to it.
 */
#include "formats/jpgcodec.h"

#include "formats/jpgdecoder.h"
#include "formats/jpgencoder.h"

FormatDecoder* JpgCodec::CreateDecoder() const
{
    return new JpgDecoder();
}

FormatEncoder* JpgCodec::CreateEncoder() const
{
    return new JpgEncoder();
}
