// PNG files through libpng: gray, gray with alpha, RGB and RGBA at 8 and 16 bits (and reading
// of paletted and low-depth gray files), with resolution and ICC profile.
#pragma once

#include "formats/formatcodec.h"

class PngCodec : public FormatCodec
{
public:
    String GetDescription() const override { return String("PNG - Portable Network Graphics"); }
    FormatDecoder* CreateDecoder() const override;
    FormatEncoder* CreateEncoder() const override;
    String GetExtensions() const override { return String("png;ping"); }

    static FormatCodec* Create() { return new PngCodec(); }
};
