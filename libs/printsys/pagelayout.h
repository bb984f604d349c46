// How an image is laid out over a grid of printer pages: as many pages as needed with an
// overlap between neighbours, placed by an offset or centred, accepting a small overflow
// instead of a nearly empty extra page. The print dialog shows the same layout.
#pragma once

#include <cstdint>

#include "libs/gfxlib/valuearray.h"
#include "zel/zelgeometry.h"

class tcPrinter;

struct PageLayout
{
    int32_t columns = 1;
    int32_t rows = 1;
    IntPoint pageSize;
    IntRect printable;
    // First image row of each page row and one past its last; likewise for columns.
    ValueArray<int> rowStarts;
    ValueArray<int> rowEnds;
    ValueArray<int> columnStarts;
    ValueArray<int> columnEnds;
    // One per page, index column + row x columns: where on the paper the piece goes, and
    // which piece of the image it is.
    ValueArray<IntRect> destRects;
    ValueArray<IntRect> sourceRects;

    int32_t GetPageCount() const { return columns * rows; }
};

// A printable width or height of 0 or less lays out no pages (columns and rows 0); an overlap
// of at least the printable size is taken as that size less one, so the pages still advance.
void ComputePageLayout(PageLayout& layout, IntPoint pageSize, const IntRect& printable, IntPoint imageSize,
                       IntPoint offset, IntPoint overlap, IntPoint tolerance);

// (user left margin, user top margin, the size within the user margins).
IntRect GetPrintableRect(tcPrinter* printer);

// Walks the image pixel by pixel, left to right and top down, keeping the ranges of page
// columns and rows whose source holds the current pixel.
struct PageCursor
{
    const PageLayout* layout = nullptr;
    IntRect image;
    int32_t firstColumn = 0;
    int32_t lastColumn = 0;
    int32_t firstRow = 0;
    int32_t lastRow = 0;
    int32_t x = 0;
    int32_t y = 0;

    void Reset(int32_t column0, int32_t row0);
    void Advance();
};
