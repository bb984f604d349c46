// GIF files, read through the toolkit's GIF decoder: the first frame only. Not written.
#pragma once

#include "formats/formatcodec.h"

class GifCodec : public FormatCodec
{
public:
    String GetDescription() const override { return String("GIF - Graphics Interchange Format"); }
    FormatDecoder* CreateDecoder() const override;
    FormatEncoder* CreateEncoder() const override { return nullptr; }
    String GetExtensions() const override { return String("gif"); }

    static FormatCodec* Create() { return new GifCodec(); }
};
