// WebP files, read through libwebp: still images whole, with alpha and ICC profile. Not
// written.
#pragma once

#include "formats/formatcodec.h"

class WebPCodec : public FormatCodec
{
public:
    String GetDescription() const override { return String("WebP"); }
    FormatDecoder* CreateDecoder() const override;
    FormatEncoder* CreateEncoder() const override { return nullptr; }
    String GetExtensions() const override { return String("webp"); }

    static FormatCodec* Create() { return new WebPCodec(); }
};
