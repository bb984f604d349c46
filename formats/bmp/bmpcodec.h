// Windows bitmaps, read and written without a library.
#pragma once

#include "formats/formatcodec.h"

// Adds no fields to FormatCodec; the state of a file being read or written lives in the decoder or
// encoder made here.
class BmpCodec : public FormatCodec
{
public:
    String GetDescription() const override { return String("BMP - Windows Bitmap"); }
    FormatDecoder* CreateDecoder() const override;
    FormatEncoder* CreateEncoder() const override;
    String GetExtensions() const override { return String("bmp;dib"); }

    static FormatCodec* Create() { return new BmpCodec(); }
};
