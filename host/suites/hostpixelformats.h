// The host's image modes and depths as pixel formats: one table for both plug-ins, so the main
// plug-in and the filter plug-in always agree on what a host document holds.
#pragma once

#include <cstdint>

#include "zel/pixelformat.h"

// The format of an image of the mode and depth with the given channel count (colour plus extra
// channels; -1 takes the table's primary format). With anyAlternate a channel count other than
// the primary's gives the row's alternate format without checking its count (the document's
// merged image always brings its extra channel). Type 0 when no row fits.
PixelFormat HostPixelFormatFor(int mode, int32_t depth, int channels, bool anyAlternate);
