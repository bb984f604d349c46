/*
 * Allocates a decoder per call; decoders of the same named file can share one cached document.
 */
#include "formats/psd/psdcodec.h"

#include "formats/psd/psddecoder.h"

FormatDecoder* PsdCodec::CreateDecoder() const
{
    return new PsdDecoder();
}
