// ICC profiles inside JPEG files: split over APP2 markers that each start with
// "ICC_PROFILE\0", a sequence number from 1 and the marker count.
#pragma once

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

constexpr uint32_t kJpegIccHeaderSize = 14;
constexpr uint32_t kJpegIccMaxPiece = 65533 - kJpegIccHeaderSize; // 65519 data bytes a marker

// Whether a saved marker is one piece of an ICC profile.
bool IsJpegIccMarker(const jpeg_marker_struct* marker);
// The profile put together from the saved markers; null when the pieces are missing,
// repeated, disagree about their count or hold no data. Free the result with ZelFree.
uint8_t* ReassembleJpegIccProfile(const jpeg_marker_struct* markers, uint32_t* size);
// How many APP2 markers a profile of this size needs.
uint32_t JpegIccMarkerCount(uint32_t size);
// Writes the profile as APP2 markers; the compressor must have written its start markers.
// Library errors leave through the compressor's error manager.
void WriteJpegIccMarkers(j_compress_ptr cinfo, const uint8_t* profile, uint32_t size);
