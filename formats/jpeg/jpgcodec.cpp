/*
 * Makes a new decoder or encoder on each call and keeps no pointer to it.
 */
#include "formats/jpeg/jpgcodec.h"

#include "formats/jpeg/jpgdecoder.h"
#include "formats/jpeg/jpgencoder.h"

FormatDecoder* JpgCodec::CreateDecoder() const
{
    return new JpgDecoder();
}

FormatEncoder* JpgCodec::CreateEncoder() const
{
    return new JpgEncoder();
}
