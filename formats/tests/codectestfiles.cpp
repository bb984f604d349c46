/*
 * Supplies codec tests with input files, reference output and whole-image decode and encode loops.
 * Decoding from a path or from memory goes through one shared loop that copies the rows out and
 * then disposes of decoder and file. PNG input is written by libpng directly, so decoder tests do
 * not depend on the project's own encoder. Row generators give repeatable pixels, and the shell
 * helpers run external tools quietly.
 */
#include "codectestfiles.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <png.h>

#include "formats/codecmessages.h"
#include "formats/imagerow.h"
#include "zel/memfile.h"
#include "zel/wxzelfile.h"

namespace codectest
{

Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty result, not an error.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool RunTool(const std::string& command)
{
    // True only for exit status 0; a tool that is not installed therefore counts as a failure as
    // well.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Capture(const std::string& command)
{
    // The exit status is not passed on: a failed command gives whatever it printed before,
    // possibly nothing.
    std::string out;
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    pclose(p);
    return out;
}

bool HaveTool(const char* name)
{
    // "command -v" is built into the shell, so the check does not run the tool itself.
    return RunTool(std::string("command -v ") + name);
}

// Takes over both arguments: the decoder is deleted and the file closed on every path, including a
// failed Open, which leaves ok at its initial value.
DecodedFile Decode(FormatDecoder* decoder, ZelFile* file)
{
    DecodedFile result;
    decoder->Attach(file);
    if (decoder->Open())
    {
        result.info = *decoder->GetImageInfo();
        const tc::ImageInfo& info = *decoder->GetImageInfo();
        // One buffer serves all rows, so each has to be copied out before the next read overwrites
        // it.
        ImageRow row(info);
        result.ok = true;
        for (int y = 0; y < info.GetHeight(); y++)
        {
            if (!decoder->ReadNextRow(row))
            {
                // Rows read before the failure are kept, so a test can check how far a damaged
                // file got.
                result.ok = false;
                break;
            }
            result.rows.emplace_back(row.GetData(), row.GetData() + row.GetByteCount());
            result.rowsRead++;
        }
    }
    // The decoder goes first because it is still attached to the file.
    CloseAndDeleteDecoder(&decoder);
    file->Close();
    return result;
}

DecodedFile DecodeFile(FormatDecoder* decoder, const std::string& path)
{
    return Decode(decoder, new wxZelFile(wxString::FromUTF8(path), 1));
}

DecodedFile DecodeBytes(FormatDecoder* decoder, const Bytes& bytes)
{
    return Decode(decoder, MemFile::CreateReadOnly(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

// Deletes the encoder in the end, so the caller must not use it again. The result is false if Open
// or any row failed, and no further rows are written after a failure.
bool EncodeFile(FormatEncoder* encoder, const std::string& path, const tc::ImageInfo& info,
                const std::vector<Bytes>& rows)
{
    bool ok = encoder->Open(new wxZelFile(wxString::FromUTF8(path), 0), info, 1, 1);
    for (size_t y = 0; ok && y < rows.size(); y++)
    {
        ImageRow row(info.GetWidth(), info.GetPixelFormat(), const_cast<uint8_t*>(rows[y].data()));
        ok = encoder->WriteNextRow(row);
    }
    encoder->Close(true);
    DeleteFormat(&encoder);
    return ok;
}

Bytes WritePng(const PngSpec& s, const std::vector<Bytes>& rows)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, which ends in an empty result instead
    // of a partial file.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n)
        {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, s.width, s.height, s.depth, s.colourType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(static_cast<size_t>(s.paletteSize));
    // Entry 2 is {6, 102, 248}. The three components follow different rules, so swapped channels
    // show up.
    for (int i = 0; i < s.paletteSize; i++)
        palette[i] = {static_cast<png_byte>(i * 3), static_cast<png_byte>(100 + i),
                      static_cast<png_byte>(250 - i)};
    if (s.paletteSize) png_set_PLTE(png, info, palette.data(), s.paletteSize);
    std::vector<png_byte> alpha(static_cast<size_t>(s.transparentEntries));
    // Entry 3 gets alpha 30. The list may be shorter than the palette; PNG treats the remaining
    // entries as opaque.
    for (int i = 0; i < s.transparentEntries; i++)
        alpha[i] = static_cast<png_byte>(10 * i);
    if (s.transparentEntries) png_set_tRNS(png, info, alpha.data(), s.transparentEntries, nullptr);
    if (s.phys) png_set_pHYs(png, info, s.ppu, s.ppu, s.physUnit);
    // Writes the chunks set so far, so palette, transparency and density have to be set before it.
    png_write_info(png, info);
    int passes = png_set_interlace_handling(png);
    // Interlacing gives 7 passes, otherwise there is 1. libpng wants every full row in each pass
    // and picks the pixels it needs.
    for (int pass = 0; pass < passes; pass++)
        for (const Bytes& r : rows)
            png_write_row(png, r.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<Bytes> PatternRows(int width, int height, const PixelFormat& format, uint32_t seed)
{
    std::vector<Bytes> rows;
    // The same seed gives the same bytes on every run, and the state carries on from row to row.
    // With seed 0 the state starts at 1 and the first byte is 198.
    uint32_t s = seed * 2654435761u + 1;
    for (int y = 0; y < height; y++)
    {
        Bytes row(ImageRow::ByteCount(width, format));
        for (uint8_t& b : row)
        {
            s = s * 1103515245u + 12345u;
            // Takes bits 16 to 23, because the lowest bits of such a generator repeat after a few
            // steps.
            b = static_cast<uint8_t>(s >> 16);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Bytes> SolidRows(int width, int height, const Bytes& pixel)
{
    Bytes row;
    // The pixel may have any number of bytes: width 2 with {1, 2, 3} gives 1, 2, 3, 1, 2, 3.
    for (int x = 0; x < width; x++)
        row.insert(row.end(), pixel.begin(), pixel.end());
    return std::vector<Bytes>(static_cast<size_t>(height), row);
}

tc::ImageInfo MakeInfo(int width, int height, const PixelFormat& format, double xdpi, double ydpi)
{
    tc::ImageInfo info;
    info.SetSizeAndFormat(width, height, format);
    info.SetXResolution(8, xdpi);
    info.SetYResolution(8, ydpi);
    return info;
}

} // namespace codectest
