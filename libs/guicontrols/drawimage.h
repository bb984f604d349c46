// Painting a ZelImage on a toolkit device context: the navigator's windows, the crop dialog and
// the print preview share these. GUI thread only.
#pragma once

#include "zel/zelgeometry.h"

class ZelImage;
class wxBitmap;
class wxDC;

// Draws the whole image with its top-left corner at (x, y).
void DrawImageOnDC(const ZelImage& image, wxDC& dc, int x, int y);
// Draws the part rect of the image at (x + rect.x, y + rect.y). A small part of a large image
// is converted alone; otherwise the whole image is converted and drawn at (x, y).
void DrawImageRectOnDC(const ZelImage& image, wxDC& dc, const IntRect& rect, int x, int y);
// A new opaque 32-bit bitmap of the image (the caller deletes it); null for an empty image.
// Four-byte pixels are read as B, G, R, A and three-byte ones as R, G, B; other formats are
// converted to three bytes first.
wxBitmap* CreateBitmapFromImage(const ZelImage& image);
