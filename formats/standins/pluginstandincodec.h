// Stand-in for the host plug-in codec, which belongs to the host interface. It holds the
// first place of the registry under the host codec's name and key and reports itself
// unavailable (no decoder, no encoder) until the host interface registers the real one.
#pragma once

#include "formats/formatcodec.h"

class PluginStandInCodec : public FormatCodec
{
public:
    bool IsInternal() const override { return true; }
    String GetDescription() const override { return String("Plugin"); }
    FormatDecoder* CreateDecoder() const override { return nullptr; }
    FormatEncoder* CreateEncoder() const override { return nullptr; }
    String GetExtensions() const override { return String("plugin"); }

    static FormatCodec* Create();
};
