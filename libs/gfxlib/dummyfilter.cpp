/*
 * Copies each row of its input from a place moved by Xoffset and Yoffset. GetSourceArea and
 * ProcessLine apply the same Shift, so the area announced for a destination rectangle is the area
 * its rows are then read from.
 */
#include "libs/gfxlib/dummyfilter.h"

#include <cstring>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/filterrows.h"

const char* const DummyFilter::kDescription =
    "\x01id\x02 0xA004"
    "\x01name\x02 Dummy"
    "\x01params\x02 int Xoffset; min=-2147483647; max=2147483647; def=0;int Yoffset; min=-2147483647; "
    "max=2147483647; def=0;";

namespace
{
// Adds in 64 bits and clamps, because the offsets may span nearly the whole int32_t range:
// 2147483000 moved by 1000 gives 2147483647 rather than overflowing.
int32_t Shift(int32_t v, int32_t by)
{
    int64_t r = static_cast<int64_t>(v) + by;
    return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : static_cast<int32_t>(r);
}
} // namespace

void DummyFilter::GetSourceArea(IntRect& rect, int)
{
    rect.x = Shift(rect.x, host->params->GetInt("Xoffset"));
    rect.y = Shift(rect.y, host->params->GetInt("Yoffset"));
}

void DummyFilter::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    ImageAccessor* src = Source(0);
    const uint8_t* row;
    if (!dest || width <= 0 ||
        !ReadInputRows(this, &src, 1, Shift(x, host->params->GetInt("Xoffset")),
                       Shift(y, host->params->GetInt("Yoffset")), width, &row))
        return;
    // A plain byte copy: both sides share one layout.
    const int bpp = src->GetPixelFormat().GetBytesPerPixel();
    // The copy length comes from the source's pixel size, so a destination with another size is
    // left unwritten.
    if (dest->GetPixelFormat().GetBytesPerPixel() != bpp) return;
    uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
    if (!out) return;
    std::memcpy(out, row, static_cast<size_t>(width) * bpp);
    dest->FlushWriteBuffer(this);
}
