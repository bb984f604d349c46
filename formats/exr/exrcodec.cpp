/*
 * Supplies a new EXR decoder per call, owned by the caller.
 */
#include "formats/exr/exrcodec.h"

#include "formats/exr/exrdecoder.h"

FormatDecoder* ExrCodec::CreateDecoder() const
{
    return new ExrDecoder();
}
