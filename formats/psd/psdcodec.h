// Photoshop documents (PSD and PSB): the flattened composite image, read through MagickCore.
// Not written.
#pragma once

#include "formats/formatcodec.h"

class PsdCodec : public FormatCodec
{
public:
    String GetDescription() const override { return String("PSD - Adobe Photoshop Document"); }
    FormatDecoder* CreateDecoder() const override;
    FormatEncoder* CreateEncoder() const override { return nullptr; }
    String GetExtensions() const override { return String("psd;psb"); }

    static FormatCodec* Create() { return new PsdCodec(); }
};
