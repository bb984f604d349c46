// The process-wide options of the JPEG, PNG and TIFF encoders, read by each encoder when it
// begins a file, loaded once at start-up from the shared configuration and changed by the
// option pages, which also store them.
#pragma once

#include <cstdint>

// JPEG quality, 0 to 100.
extern int32_t JpegSaveQuality;
// zlib level of PNG files, 0 to 9.
extern int32_t PngSaveCompression;
// TIFF compression: -1 never chosen, 0 none, 1 LZW, 2 ZIP (Deflate), 3 JPEG.
extern int32_t TiffSaveCompression;
// Quality of JPEG compression inside TIFF, 0 to 100.
extern int32_t TiffSaveJpegQuality;
// 'l' little-endian (Intel order) or 'b' big-endian (Macintosh order).
extern char TiffSaveByteOrder;

// The stored forms of the settings in the shared configuration.
extern const char* const kJpegQualityKey;     // "/Image Formats/JPEG/Quality"
extern const char* const kPngCompressionKey;  // "/Image Formats/PNG/Compression"
extern const char* const kTiffCompressionKey; // "/Image Formats/TIFF/Compression"
extern const char* const kTiffJpegQualityKey; // "/Image Formats/TIFF/JpegQuality"
extern const char* const kTiffByteOrderKey;   // "/Image Formats/TIFF/ByteOrder"

// A missing entry, or one that is not a number in range, leaves the value as it is.
void LoadJpegSaveSettings();
void LoadPngSaveSettings();
void LoadTiffSaveSettings();
// All three, in this order; once at start-up.
void LoadSaveFormatSettings();
