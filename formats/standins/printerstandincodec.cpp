#include "formats/standins/printerstandincodec.h"

FormatCodec* PrinterStandInCodec::Create()
{
    return new PrinterStandInCodec();
}
