/*
 * Allocates a decoder per call, cheaply, since the LibRaw processor is taken only in ReadHeader.
 */
#include "formats/raw/rawcodec.h"

#include "formats/raw/rawdecoder.h"

FormatDecoder* RawCodec::CreateDecoder() const
{
    return new RawDecoder();
}
