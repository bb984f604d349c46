// Truevision TGA, read and written without a library.
#pragma once

#include "formats/formatcodec.h"

// Ties the TGA description and extension list to its factories; each Create call returns a new
// heap object, and the codec holds no state.
class TgaCodec : public FormatCodec
{
public:
    String GetDescription() const override { return String("TGA - Truevision Targa"); }
    FormatDecoder* CreateDecoder() const override;
    FormatEncoder* CreateEncoder() const override;
    String GetExtensions() const override { return String("tga;targa;tpic;vda;icb;vst"); }

    static FormatCodec* Create() { return new TgaCodec(); }
};
