// Stand-in for the printer codec, which belongs to printing. It holds the printer's place in
// the registry under its name and key and reports itself unavailable (no decoder, no
// encoder) until printing registers the real one.
#pragma once

#include "formats/formatcodec.h"

class PrinterStandInCodec : public FormatCodec
{
public:
    bool IsInternal() const override { return true; }
    String GetDescription() const override { return String("Printer"); }
    FormatDecoder* CreateDecoder() const override { return nullptr; }
    FormatEncoder* CreateEncoder() const override { return nullptr; }
    String GetExtensions() const override { return String("printer"); }

    static FormatCodec* Create();
};
