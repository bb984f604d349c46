#include "libs/gfxlib/filmgrain.h"

#include <cmath>
#include <cstring>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/filterrows.h"
#include "zel/zelhash.h"

const char* const FilmGrain::kDescription = "\x01id\x02 0xA003"
                                            "\x01name\x02 Film Grain"
                                            "\x01params\x02 int Xoffset; min=0; max=-1; def=0;int Yoffset; "
                                            "min=0; max=-1; def=0;double Film Grain; def=25; max=100;";

void FilmGrain::Init()
{
    table.clear();
}

void FilmGrain::GetSourceArea(IntRect& rect, int)
{
    rect.x += host->params->GetInt("Xoffset");
    rect.y += host->params->GetInt("Yoffset");
}

void FilmGrain::BuildTable(double g, std::vector<int32_t>& t, bool& on)
{
    const int32_t b = static_cast<int32_t>(std::pow(g, 1.2) * 9000);
    const int32_t c = b < 9000 ? b : 9000;
    on = c != 0;
    t.assign(kTableSize, 0);
    if (!on) return;
    // The seed is tied to the amplitude, so one setting always draws the same grain.
    Random random(static_cast<int>(static_cast<uint32_t>(c) - 1073644850u));
    for (int32_t i = 0; i < kTableSize; i++)
        t[static_cast<size_t>(i)] = random.Range(-c, c);
}

void FilmGrain::Prepare()
{
    BuildTable(host->params->GetDouble("Film Grain", 1.0), table, grainOn);
    xOffset = host->params->GetInt("Xoffset");
    yOffset = host->params->GetInt("Yoffset");
}

void FilmGrain::Finish()
{
    table.clear();
    table.shrink_to_fit();
}

void FilmGrain::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    ImageAccessor* src = Source(0);
    const uint8_t* row;
    if (!dest || width <= 0 || table.size() != static_cast<size_t>(kTableSize) ||
        !ReadInputRows(this, &src, 1, x + xOffset, y + yOffset, width, &row))
        return;
    const PixelFormat f = src->GetPixelFormat();
    const int32_t bpp = f.GetBytesPerPixel(), bits = f.GetBitsPerChannel();
    if (bpp <= 0 || dest->GetPixelFormat().GetBytesPerPixel() != bpp) return;
    uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
    if (!out) return;
    std::memcpy(out, row, static_cast<size_t>(width) * bpp);
    const int32_t valueBytes = bits == 16 ? 2 : bits == 8 ? 1 : 0;
    int32_t colours = grainOn && valueBytes > 0 ? f.GetColourChannelCount() : 0;
    if (colours > bpp / (valueBytes > 0 ? valueBytes : 1)) colours = bpp / valueBytes;
    if (colours > 0)
    {
        Random random(y);
        // The start depends on the row alone and the position on the column alone, so a
        // strip that starts mid-row continues the row's sequence exactly. The position is
        // kept non-negative so that columns left of the image still find a table entry.
        int64_t position = (static_cast<int64_t>(x) + random.Next(kTableSize)) % kTableSize;
        if (position < 0) position += kTableSize;
        for (int32_t i = 0; i < width; i++)
        {
            const int32_t g = table[static_cast<size_t>(position)];
            position = position + 1 == kTableSize ? 0 : position + 1;
            uint8_t* p = out + static_cast<int64_t>(i) * bpp;
            if (valueBytes == 2)
            {
                uint16_t* v = reinterpret_cast<uint16_t*>(p);
                for (int32_t c = 0; c < colours; c++)
                    v[c] = AddGrain(v[c], g);
            }
            else
            {
                // An 8-bit source gets the same grain as its 16-bit form would, rounded back.
                for (int32_t c = 0; c < colours; c++)
                    p[c] = static_cast<uint8_t>((AddGrain(p[c] * 257u, g) * 255u + 32767u) / 65535u);
            }
        }
    }
    dest->FlushWriteBuffer(this);
}
