/*
 * Feeds codec factories to the registry in a fixed sequence and keeps one replaceable factory for
 * the printer. The full registration places the file-format codecs between the host codec and the
 * internal image codec. The installed printer factory is read while registration runs, so it has
 * to be set before then to take effect.
 */
#include "formats/standardcodecs.h"

#include "formats/bmp/bmpcodec.h"
#include "formats/exr/exrcodec.h"
#include "formats/gif/gifcodec.h"
#include "formats/jpeg/jpgcodec.h"
#include "formats/png/pngcodec.h"
#include "formats/psd/psdcodec.h"
#include "formats/raw/rawcodec.h"
#include "formats/standins/pluginstandincodec.h"
#include "formats/standins/printerstandincodec.h"
#include "formats/tga/tgacodec.h"
#include "formats/tiff/tifcodec.h"
#include "formats/webp/webpcodec.h"
#include "formats/zelimagecodec.h"

namespace
{
CodecFactory printerFactory = &PrinterStandInCodec::Create;
} // namespace

void SetPrinterCodecFactory(CodecFactory factory)
{
    printerFactory = factory ? factory : &PrinterStandInCodec::Create;
}

CodecFactory GetPrinterCodecFactory()
{
    return printerFactory;
}

void RegisterStandardCodecs(CodecFactory hostCodec, CodecFactory printerCodec)
{
    RegisterCodec(hostCodec ? hostCodec : &PluginStandInCodec::Create);
    RegisterFileFormatCodecs(printerCodec);
    RegisterCodec(&ZelImageCodec::Create);
}

void RegisterFileFormatCodecs(CodecFactory printerCodec)
{
    RegisterCodec(&RawCodec::Create);
    RegisterCodec(&TifCodec::Create);
    RegisterCodec(&PngCodec::Create);
    RegisterCodec(&JpgCodec::Create);
    RegisterCodec(&PsdCodec::Create);
    RegisterCodec(&WebPCodec::Create);
    RegisterCodec(&ExrCodec::Create);
    RegisterCodec(&BmpCodec::Create);
    RegisterCodec(&TgaCodec::Create);
    RegisterCodec(&GifCodec::Create);
    // An explicit argument wins for this call only and does not replace the installed factory.
    RegisterCodec(printerCodec ? printerCodec : printerFactory);
}
