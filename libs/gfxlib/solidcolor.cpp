/*
 * Writes the colour parameter into each pixel of the requested row and reads no source. It keeps
 * nothing between rows, so rows may come in any order.
 */
#include "libs/gfxlib/solidcolor.h"

#include <cstring>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/imageaccessor.h"

const char* const SolidColor::kDescription = "\x01id\x02 0xD019"
                                             "\x01name\x02 Solid Color"
                                             "\x01input_num\x02 0"
                                             "\x01params\x02 color col; def=0;";

void SolidColor::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    if (!dest || width <= 0) return;
    const uint32_t colour = static_cast<uint32_t>(host ? host->params->GetInt("col") : 0);
    // The row is always 32-bit ARGB; a destination in another format converts it.
    dest->SetPixelFormat(PixelFormat(22));
    // Set together with the format before the buffer is requested, so both describe the row being
    // filled.
    dest->keepAlpha = true;
    uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
    if (!out) return;
    // Copying bytes needs no 4-byte alignment of the buffer.
    for (int32_t i = 0; i < width; i++)
        std::memcpy(out + static_cast<size_t>(i) * 4, &colour, 4);
    dest->FlushWriteBuffer(this);
}
