#include "formats/standins/pluginstandincodec.h"

FormatCodec* PluginStandInCodec::Create()
{
    return new PluginStandInCodec();
}
