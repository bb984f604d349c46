// OpenEXR files, read through the library's RGBA interface as 32-bit float RGBA. Not written.
#pragma once

#include "formats/formatcodec.h"

class ExrCodec : public FormatCodec
{
public:
    String GetDescription() const override { return String("EXR - EXR Documents"); }
    FormatDecoder* CreateDecoder() const override;
    FormatEncoder* CreateEncoder() const override { return nullptr; }
    String GetExtensions() const override { return String("exr"); }

    static FormatCodec* Create() { return new ExrCodec(); }
};
