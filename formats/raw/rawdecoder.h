// Reads a camera raw file through LibRaw: the header at every ReadHeader (the probe
// included), the development with the library's defaults once, at the first row. Rows are 16-bit
// R, G, B, turned upright by the camera's orientation, which is therefore dropped from the
// carried metadata. The library reads the file's bytes through a mapping of the framework's
// file, so memory files and archive members open as well as disk files.
#pragma once

#include <cstdint>

#include "formats/formatdecoder.h"

class tcMetadata;

class RawDecoder : public FormatDecoder
{
public:
    ~RawDecoder() override;

    void CloseFormat(bool finish) override;
    bool ReadHeader(int mode) override;
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t row, ImageRow& out) override;

    // Removes every orientation entry (Exif and XMP) from the metadata: the pixels are
    // delivered upright already.
    static void RemoveOrientation(tcMetadata& metadata);

private:
    bool Develop();
    void Release();

    // The library's processor and developed image, declared in the codec alone.
    struct Library;
    Library* library = nullptr;
    ZelFile* mappedFile = nullptr;
    bool failed = false;
};
