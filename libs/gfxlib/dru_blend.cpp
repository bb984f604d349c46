/*
 * Blends one row at a time: matching rows of both inputs are read, and one of four row blenders,
 * picked by the destination's channel depth and count, writes straight into the destination's
 * buffer. Mode and opacity are read from the host's parameters for every row, so the filter keeps
 * no state of its own between rows.
 */
#include "libs/gfxlib/dru_blend.h"

#include "libs/gfxlib/blend.h"
#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/filterrows.h"

const char* const Dru_Blend::kDescription = "\x01id\x02 0x9200"
                                            "\x01input_names\x02 Input1|Input2"
                                            "\x01params\x02 opt Blend Method; items=%BLENDMODES;int Opacity; "
                                            "max=256; def=256;"
                                            "\x01"
                                            "bitsperchannel\x02 8|16"
                                            "\x01name\x02 Blend";

void Dru_Blend::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    if (!dest || width <= 0) return;
    const int opacity = host->params->GetInt("Opacity");
    const int mode = host->params->GetInt("Blend Method");
    const PixelFormat f = dest->GetPixelFormat();
    const int bits = f.GetBitsPerChannel(), n = f.GetChannelCount(), c = f.GetColourChannelCount();

    ImageAccessor* inputs[2] = {Source(0), Source(1)};
    const uint8_t* rows[2];
    // Inputs are read before the write buffer is requested, so a failed read leaves the
    // destination row untouched.
    if (!ReadInputRows(this, inputs, 2, x, y, width, rows)) return;
    uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
    if (!out) return;
    // Four-channel pixels go through as whole words, other layouts by channel counts. Opacity 0 to
    // 256 is scaled for 16 bits: 128 becomes 32768, 256 becomes 65536.
    if (bits == 8 && n == 4)
        BlendRowArgb32(reinterpret_cast<const uint32_t*>(rows[0]), reinterpret_cast<const uint32_t*>(rows[1]),
                       reinterpret_cast<uint32_t*>(out), width, mode, opacity);
    else if (bits == 16 && n == 4)
        BlendRowArgb64(reinterpret_cast<const uint64_t*>(rows[0]), reinterpret_cast<const uint64_t*>(rows[1]),
                       reinterpret_cast<uint64_t*>(out), width, mode, opacity * 256);
    else if (bits == 16)
        BlendPixels16Opacity(n, c, false, reinterpret_cast<const uint16_t*>(rows[0]),
                             reinterpret_cast<const uint16_t*>(rows[1]), reinterpret_cast<uint16_t*>(out),
                             width, mode, opacity * 256);
    else
        BlendPixels8Opacity(n, c, false, rows[0], rows[1], out, width, mode, opacity);
    dest->FlushWriteBuffer(this);
}
