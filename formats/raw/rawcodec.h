// Camera raw files, developed through LibRaw with its default settings into 16-bit RGB.
// Not written.
#pragma once

#include "formats/formatcodec.h"

class RawCodec : public FormatCodec
{
public:
    String GetDescription() const override { return String("Raw"); }
    FormatDecoder* CreateDecoder() const override;
    FormatEncoder* CreateEncoder() const override { return nullptr; }
    String GetExtensions() const override
    {
        return String("arw;cr2;crw;dcr;dcs;dng;drf;erf;kdc;mos;mrw;nef;nrw;orf;pef;ptx;raf;raw;rw2");
    }

    static FormatCodec* Create() { return new RawCodec(); }
};
