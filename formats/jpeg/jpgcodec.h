// JFIF files through libjpeg: gray, RGB and CMYK, with resolution, ICC profile and metadata.
#pragma once

#include "formats/formatcodec.h"

class JpgCodec : public FormatCodec
{
public:
    String GetDescription() const override { return String("JPEG - JFIF Compliant"); }
    FormatDecoder* CreateDecoder() const override;
    FormatEncoder* CreateEncoder() const override;
    String GetExtensions() const override { return String("jpg;jpeg;jpe;jfif;jif"); }

    static FormatCodec* Create() { return new JpgCodec(); }
};
