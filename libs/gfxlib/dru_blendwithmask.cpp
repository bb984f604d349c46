/*
 * Mixes two input rows by a third, the mask, one destination row per call. Four-channel pixels are
 * interpolated here, with the weight taken from the first channel of each mask pixel. Other
 * layouts go to the shared mask blenders in normal mode. Rows are cast to the destination's
 * layout, so the inputs have to arrive in that same format.
 */
#include "libs/gfxlib/dru_blendwithmask.h"

#include "libs/gfxlib/blend.h"
#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/filterrows.h"
#include "zel/pixelconv.h"

const char* const Dru_BlendWithMask::kDescription = "\x01id\x02 0x9210"
                                                    "\x01input_names\x02 Input1|Input2|Mask"
                                                    "\x01name\x02 Blend With Mask"
                                                    "\x01params\x02 bool Invert Mask; def=false;";

void Dru_BlendWithMask::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    if (!dest || width <= 0) return;
    const bool invert = host->params->GetInt("Invert Mask") != 0;
    const PixelFormat f = dest->GetPixelFormat();
    const int bits = f.GetBitsPerChannel(), n = f.GetChannelCount(), c = f.GetColourChannelCount();

    ImageAccessor* inputs[3] = {Source(0), Source(1), Source(2)};
    const uint8_t* rows[3];
    if (!ReadInputRows(this, inputs, 3, x, y, width, rows)) return;
    // Inverting swaps the two inputs instead of changing the mask, so the loops below need no
    // second variant.
    const uint8_t* first = invert ? rows[1] : rows[0];
    const uint8_t* second = invert ? rows[0] : rows[1];
    const uint8_t* mask = rows[2];
    uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
    if (!out) return;
    if (bits == 8 && n == 4)
    {
        const uint32_t* a = reinterpret_cast<const uint32_t*>(first);
        const uint32_t* b = reinterpret_cast<const uint32_t*>(second);
        uint32_t* o = reinterpret_cast<uint32_t*>(out);
        for (int32_t i = 0; i < width; i++)
        {
            // Stretches 0..255 to 0..256 so that a full mask reaches the whole weight: 127 stays
            // 127, 128 becomes 129, 255 becomes 256.
            const uint32_t m = mask[4 * i];
            o[i] = LerpArgb32(a[i], b[i], static_cast<int>(m + (m >> 7)));
        }
    }
    else if (bits == 16 && n == 4)
    {
        const uint64_t* a = reinterpret_cast<const uint64_t*>(first);
        const uint64_t* b = reinterpret_cast<const uint64_t*>(second);
        const uint16_t* m16 = reinterpret_cast<const uint16_t*>(mask);
        uint64_t* o = reinterpret_cast<uint64_t*>(out);
        for (int32_t i = 0; i < width; i++)
        {
            // The same stretch at 16 bits: 32767 stays as it is, 65535 becomes 65536.
            const uint32_t m = m16[4 * i];
            o[i] = LerpArgb64(a[i], b[i], static_cast<int>(m + (m >> 15)));
        }
    }
    else if (bits == 16)
        BlendPixels16Mask(n, c, false, reinterpret_cast<const uint16_t*>(first),
                          reinterpret_cast<const uint16_t*>(second), reinterpret_cast<uint16_t*>(out), width,
                          kBlendNormal, reinterpret_cast<const uint16_t*>(mask));
    else
        BlendPixels8Mask(n, c, false, first, second, out, width, kBlendNormal, mask);
    dest->FlushWriteBuffer(this);
}
