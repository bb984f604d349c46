// Writes one image file: Open (header), the rows top first, then Close.
#pragma once

#include <cstdint>

#include "formats/formatbase.h"
#include "formats/imagerow.h"

class FormatEncoder : public FormatBase
{
public:
    // Output size over source size, for encoders that rewrite geometry kept in metadata.
    double scaleX = 1.0;
    double scaleY = 1.0;

    static constexpr int kMaxSmallImageSide = 65500;

    virtual uint32_t GetFormatCount() = 0;
    // A static array built once; a single entry of type 0 accepts any format.
    virtual const PixelFormat* GetFormats() = 0;
    // False limits both sides to 65500 pixels.
    virtual bool SupportsLargeImages() { return true; }
    // True when the file carries the image's ICC profile; without it the job hands the encoder
    // sRGB pixels, since a reader takes untagged colours as sRGB.
    virtual bool StoresIccProfile() { return false; }
    // True when the format can say its alpha is associated (colour already weighted by it);
    // everywhere else alpha is straight and must be written so.
    virtual bool StoresAssociatedAlpha() { return false; }
    virtual bool BeginWrite() = 0;
    virtual void EndWrite(bool finish);
    virtual bool WriteRow(const ImageRow& row) = 0;

    // From this call on the encoder owns the file.
    bool Open(ZelFile* f, const tc::ImageInfo& info, double sx, double sy);
    bool WriteNextRow(const ImageRow& row);
    void Close(bool finish);

    bool HasCompatibleIccProfile() const;
    bool IsLastRow() const;
    // The entry of GetFormats that holds wanted best, or wanted itself when the encoder takes
    // any format. A job asks before it opens the encoder and Open asks again of the format it
    // is given, so both must come from here for the job's rows to arrive unconverted.
    PixelFormat ChoosePixelFormat(const PixelFormat& wanted);
    void SelectPixelFormat();
};
