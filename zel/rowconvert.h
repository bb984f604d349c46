// Conversion of pixel rows between formats: hand-written fast paths for the frequent cases and
// Little CMS 2 for the rest, with the current source image's ICC profile, Lab sources, tone
// mapping of floating-point HDR rows and alpha handling. All colour-library state is
// process-wide and guarded by globalLcmsLock.
#pragma once

#include <cstdint>

#include "zel/pixelconv.h"
#include "zel/pixelformat.h"
#include "zel/zelthread.h"

extern ZelThreadLock globalLcmsLock;

// Exposure in stops for floating-point RGBA sources; below -50 the tone mapping is off.
extern float HdrExposure;

// Converts count pixels from src (format from) to dst (format to). keepDestAlpha leaves the
// destination's alpha alone where the source has none; blitFallback lets pairs without a
// dedicated path go through the image blitter; useSourceProfile applies the source image's
// ICC profile. False when no path handled the row or the colour transform could not be made:
// the destination must then not be used.
bool ConvertPixelRow(const PixelFormat& from, const void* src, void* dst, const PixelFormat& to,
                     bool keepDestAlpha, int count, bool blitFallback, bool useSourceProfile);

// Like ConvertPixelRow for indexed sources: each index selects a palette entry, so the palette
// must hold an entry for every index the source depth can express. Without a palette the
// indices are converted as they are.
bool ConvertPixelRowPaletted(const void* src, void* dst, const PixelFormat& from, const PixelFormat& to,
                             bool keepDestAlpha, bool useSourceProfile, int count, const Argb32* palette);

// The colour library's own conversion of a pair of word formats without any profile, which
// ConvertPixelRow uses for the word pairs it has no hand-written path for. The tests hold the
// hand-written paths to it.
bool ConvertPixelRowThroughLibrary(const PixelFormat& from, const void* src, void* dst, const PixelFormat& to,
                                   bool keepDestAlpha, int count);

// The high byte of each of samples 16-bit samples (the first byte when bigEndian), the
// narrowing of the encoders' rows; vectorised, and safe on any thread.
void NarrowSamplesToHighBytes(const uint8_t* src, uint8_t* dst, uint64_t samples, bool bigEndian);

void InitColourManagement();

// The ICC profile of the current source image (null or 0 for none). True when it changed.
bool SetSourceIccProfile(const void* bytes, uint32_t length);

// The Little CMS profile opened by SetSourceIccProfile, or null.
void* GetSourceIccProfile();

void LcmsCleanup();
void InitPixelFormatStatics();
