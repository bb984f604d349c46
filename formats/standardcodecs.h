// Registers the system's codecs in their fixed order: the host codec first, then raw, TIFF,
// PNG, JPEG, Photoshop, WebP, OpenEXR, BMP, TGA, GIF, the printer, and the internal image
// codec last. Codecs that are not part of this build are absent; the host and printer codecs
// come from higher layers and fall back to stand-ins that report themselves unavailable.
#pragma once

#include "formats/codecregistry.h"

void RegisterStandardCodecs(CodecFactory hostCodec = nullptr, CodecFactory printerCodec = nullptr);

// The file-format codecs alone, raw to the printer: the application registers the host codec
// before them and the internal image codec after them. A null printer factory takes the
// installed one.
void RegisterFileFormatCodecs(CodecFactory printerCodec = nullptr);

// The printer codec comes from the printing layer, which installs its factory at start-up;
// null puts the stand-in back.
void SetPrinterCodecFactory(CodecFactory factory);
CodecFactory GetPrinterCodecFactory();
