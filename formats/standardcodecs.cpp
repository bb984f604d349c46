#include "formats/standardcodecs.h"

#include "formats/bmpcodec.h"
#include "formats/jpgcodec.h"
#include "formats/pngcodec.h"
#include "formats/standins/pluginstandincodec.h"
#include "formats/standins/printerstandincodec.h"
#include "formats/tgacodec.h"
#include "formats/tifcodec.h"
#include "formats/zelimagecodec.h"

void RegisterStandardCodecs(CodecFactory hostCodec, CodecFactory printerCodec)
{
    RegisterCodec(hostCodec ? hostCodec : &PluginStandInCodec::Create);
    RegisterCodec(&TifCodec::Create);
    RegisterCodec(&PngCodec::Create);
    RegisterCodec(&JpgCodec::Create);
    RegisterCodec(&BmpCodec::Create);
    RegisterCodec(&TgaCodec::Create);
    RegisterCodec(printerCodec ? printerCodec : &PrinterStandInCodec::Create);
    RegisterCodec(&ZelImageCodec::Create);
}
