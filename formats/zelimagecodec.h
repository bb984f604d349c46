// The internal codec that stands for an in-memory ZelImage as a job's output. The job writes
// each result row into its target image itself and hands the row to this encoder only so
// that it follows the same writing protocol as a file job; the encoder discards it. The
// decoder never opens.
#pragma once

#include "formats/formatcodec.h"
#include "formats/formatdecoder.h"
#include "formats/formatencoder.h"

class ZelImageDecoder : public FormatDecoder
{
public:
    bool ReadHeader(int) override { return false; }
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t, ImageRow&) override { return true; }
};

class ZelImageEncoder : public FormatEncoder
{
public:
    uint32_t GetFormatCount() override { return 4; }
    const PixelFormat* GetFormats() override;
    bool BeginWrite() override { return true; }
    bool WriteRow(const ImageRow&) override { return true; }
};

class ZelImageCodec : public FormatCodec
{
public:
    bool IsInternal() const override { return true; }
    String GetDescription() const override { return String("ZelImage"); }
    FormatDecoder* CreateDecoder() const override { return new ZelImageDecoder(); }
    FormatEncoder* CreateEncoder() const override { return new ZelImageEncoder(); }
    String GetExtensions() const override { return String("zelimage"); }

    static FormatCodec* Create() { return new ZelImageCodec(); }
};
