/*
 * Holds the save options of three encoders as globals, each starting at a default that stays
 * unless the shared configuration supplies a value. Numbers pass through one range check, while
 * the TIFF texts are matched without regard to case. The loaders write the globals directly,
 * without a lock.
 */
#include "formats/savesettings.h"

#include <wx/string.h>

#include "libs/settings/settingsstore.h"

int32_t JpegSaveQuality = 100;
int32_t PngSaveCompression = 1;
int32_t TiffSaveCompression = -1;
int32_t TiffSaveJpegQuality = 100;
char TiffSaveByteOrder = 'l';

const char* const kJpegQualityKey = "/Image Formats/JPEG/Quality";
const char* const kPngCompressionKey = "/Image Formats/PNG/Compression";
const char* const kTiffCompressionKey = "/Image Formats/TIFF/Compression";
const char* const kTiffJpegQualityKey = "/Image Formats/TIFF/JpegQuality";
const char* const kTiffByteOrderKey = "/Image Formats/TIFF/ByteOrder";

namespace
{

void LoadRangedInt(const char* key, int32_t low, int32_t high, int32_t* target)
{
    int32_t value = 0;
    // A value out of range is dropped, not clamped: a stored quality of 101 keeps the old one.
    if (SharedConfigReadInt(wxString(key), &value) && value >= low && value <= high) *target = value;
}

} // namespace

void LoadJpegSaveSettings()
{
    LoadRangedInt(kJpegQualityKey, 0, 100, &JpegSaveQuality);
}

void LoadPngSaveSettings()
{
    LoadRangedInt(kPngCompressionKey, 0, 9, &PngSaveCompression);
}

void LoadTiffSaveSettings()
{
    wxString text;
    if (SharedConfigReadString(wxString(kTiffCompressionKey), &text))
    {
        text.MakeLower();
        // A stored but unknown text gives 0, unlike the -1 that stays when there is no entry.
        TiffSaveCompression = text == "lzw" ? 1 : text == "zip" ? 2 : text == "jpeg" ? 3 : 0;
    }
    LoadRangedInt(kTiffJpegQualityKey, 0, 100, &TiffSaveJpegQuality);
    text.clear();
    if (SharedConfigReadString(wxString(kTiffByteOrderKey), &text))
        TiffSaveByteOrder = text.Upper() == "BE" ? 'b' : 'l';
}

void LoadSaveFormatSettings()
{
    LoadJpegSaveSettings();
    LoadPngSaveSettings();
    LoadTiffSaveSettings();
}
