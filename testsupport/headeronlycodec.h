// An internal codec for the tests whose pictures are only a header: the decoder reports the
// size, pixel format and resolution it was given and leaves every row as the reader's buffer
// has it, so a job or a view can open a source without a file behind it. Header only: the
// binaries that use it link the codecs already.
#pragma once

#include <cstdint>

#include "formats/formatcodec.h"
#include "formats/formatdecoder.h"
#include "zel/pixelformat.h"

namespace testsupport
{

struct HeaderOnlyPicture
{
    int32_t width;
    int32_t height;
    PixelFormat format;
    double dpiX;
    double dpiY;
};

class HeaderOnlyDecoder : public FormatDecoder
{
public:
    explicit HeaderOnlyDecoder(const HeaderOnlyPicture& picture) : picture(picture) {}
    bool ReadHeader(int) override
    {
        SetSizeFormatAndDpi(picture.width, picture.height, picture.format, picture.dpiX, picture.dpiY);
        return true;
    }
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t, ImageRow&) override { return true; }

private:
    HeaderOnlyPicture picture;
};

class HeaderOnlyCodec : public FormatCodec
{
public:
    // No encoder unless a maker is given.
    HeaderOnlyCodec(const char* description, const char* extensions, const HeaderOnlyPicture& picture,
                    FormatEncoder* (*makeEncoder)() = nullptr)
        : description(description), extensions(extensions), picture(picture), makeEncoder(makeEncoder)
    {
    }
    bool IsInternal() const override { return true; }
    String GetDescription() const override { return String(description); }
    FormatDecoder* CreateDecoder() const override { return new HeaderOnlyDecoder(picture); }
    FormatEncoder* CreateEncoder() const override { return makeEncoder ? makeEncoder() : nullptr; }
    String GetExtensions() const override { return String(extensions); }

private:
    const char* description;
    const char* extensions;
    HeaderOnlyPicture picture;
    FormatEncoder* (*makeEncoder)();
};

} // namespace testsupport
