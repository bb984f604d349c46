// Hostile files: a corpus of valid BMP, TGA and TIFF files and a few thousand deterministic
// mutations of them are detected, opened and read to the end. Under AddressSanitizer any
// over-read, overflow or leak fails the run; every refusal must come with a codec message.
#include <gtest/gtest.h>

#include <set>

#include <exiv2/error.hpp>

#include "mutationrun.h"
#include "testimages.h"
#include "tifftestfiles.h"
#include "zel/zelfile.h"
#include "zel/zelimage.h"

namespace
{

// Damages small BMP, TGA and TIFF files built in memory and checks that refusals carry a message;
// a separate test pins the exact edge of the pixel limit. BMP and TGA samples carry a flag that
// selects fixed header offsets for Mutations, while TiffMutations reads the directory of its
// sample to find the entries to damage. Each mutation test decodes the intact sample first, so
// that later refusals are due to the damage. The mutations are the same in every run. The pixel
// limit is shared state, set before decoding in each test.
struct Sample
{
    const char* name;
    Bytes bytes;
    bool bmp;
};

// Gives h rows of exactly rowBytes bytes, without padding. The pattern wraps at 256: byte 10 of
// row 7 is 217 + 70 = 287, stored as 31.
std::vector<Bytes> Rows(int h, int rowBytes)
{
    std::vector<Bytes> rows;
    for (int y = 0; y < h; ++y)
    {
        Bytes r(static_cast<size_t>(rowBytes));
        for (size_t i = 0; i < r.size(); ++i)
            r[i] = uint8_t(y * 31 + i * 7);
        rows.push_back(r);
    }
    return rows;
}

std::vector<Sample> Corpus()
{
    std::vector<Sample> corpus;
    auto bmp = [&](const char* name, int bits, int w, int h, auto tweak)
    {
        // A negative height marks a top-down file, so -4 still needs four rows. Bits are rounded
        // up to bytes: 7 pixels of 4 bits take (28 + 7) / 8 = 4.
        BmpSpec s = MakeBmpSpec(bits, w, h, Rows(h < 0 ? -h : h, (w * bits + 7) / 8));
        // The tweak must run between the spec and MakeBmp, so that it can replace palette, masks
        // or header size before the bytes are laid out.
        tweak(s);
        corpus.push_back({name, MakeBmp(s), true});
    };
    bmp("bmp24", 24, 7, 5, [](BmpSpec&) {});
    bmp("bmp24 top-down", 24, 5, -4, [](BmpSpec&) {});
    bmp("bmp32", 32, 6, 4, [](BmpSpec&) {});
    bmp("bmp8", 8, 9, 3,
        [](BmpSpec& s)
        {
            // Four bytes per entry, 1024 in all; i * 3 wraps above 85.
            for (int i = 0; i < 256; ++i)
                s.palette.insert(s.palette.end(), {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), 0});
        });
    bmp("bmp4", 4, 7, 3,
        [](BmpSpec& s)
        {
            s.palette = GrayRamp(16, 17);
            s.coloursUsed = 16;
        });
    bmp("bmp1", 1, 13, 3, [](BmpSpec& s) { s.palette = {0, 0, 0, 0, 255, 255, 255, 0}; });
    bmp("bmp565", 16, 5, 3,
        [](BmpSpec& s)
        {
            // Compression 3 means the channels are given by bit masks, here 5, 6 and 5 bits wide.
            s.compression = 3;
            s.writeMasks = true;
            s.masks[0] = 0xF800, s.masks[1] = 0x07E0, s.masks[2] = 0x001F;
        });
    bmp("bmp4444", 16, 4, 3,
        [](BmpSpec& s)
        {
            // A 56-byte header is the 40-byte one plus four 4-byte masks, so the masks, alpha
            // included, are part of it.
            s.headerSize = 56;
            s.compression = 3;
            s.masks[0] = 0x0F00, s.masks[1] = 0x00F0, s.masks[2] = 0x000F, s.masks[3] = 0xF000;
        });
    bmp("bmp32 fields", 32, 3, 3,
        [](BmpSpec& s)
        {
            s.headerSize = 56;
            s.compression = 3;
            s.masks[0] = 0xFF000000, s.masks[1] = 0xFF0000, s.masks[2] = 0xFF00, s.masks[3] = 0xFF;
        });
    bmp("bmp core", 8, 4, 2,
        [](BmpSpec& s)
        {
            // The core header has 16-bit sizes, so the 4-byte write at offset 18 in Mutations hits
            // width and height together, and the one at 22 hits planes and bit depth.
            s.headerSize = 12;
            s.palette = GrayRamp(256, 1);
            s.palette[4] = 9;
        });
    bmp("bmp rle8", 8, 8, 4,
        [](BmpSpec& s)
        {
            s.compression = 1;
            s.palette = GrayRamp(256);
            // Three pixels of 7, then three literal ones (1, 2, 3) with a pad byte, and end of
            // line. The delta moves 2 right and 1 down, where a run of 9 starts at column 2 and so
            // passes the 8-pixel row. After another end of line come four literals and the end
            // mark. The intact sample must still decode.
            s.rle = {3, 7, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 9, 200, 0, 0, 0, 4, 5, 6, 7, 8, 0, 1};
        });

    auto tga = [&](const char* name, uint8_t type, uint8_t depth, uint16_t w, uint16_t h, uint8_t desc,
                   Bytes pixels, auto tweak)
    {
        TgaSpec s = MakeTgaSpec(type, depth, w, h, desc, std::move(pixels));
        tweak(s);
        corpus.push_back({name, MakeTga(s), false});
    };
    auto flat = [](int n, int start)
    {
        Bytes b(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            b[size_t(i)] = uint8_t(start + i * 13);
        return b;
    };
    tga("tga24", 2, 24, 5, 4, 0x00, flat(60, 1), [](TgaSpec&) {});
    // Descriptor 0x38 is 0x20 for top, 0x10 for right and 8 alpha bits.
    tga("tga32 top-right", 2, 32, 4, 3, 0x38, flat(48, 2), [](TgaSpec&) {});
    tga("tga16", 2, 16, 6, 2, 0x21, flat(24, 3), [](TgaSpec&) {});
    tga("tga gray", 3, 8, 7, 3, 0x20, flat(21, 4), [](TgaSpec& s) { s.id = Bytes(5, 'i'); });
    // A packet byte with the high bit set repeats one pixel, otherwise literal pixels follow; the
    // count is the low seven bits plus one. So 0x85 fills the first row with 6 pixels, and 0x02
    // with 0x82 gives 3 + 3 for each of the other two, 18 in all.
    tga("tga rle24", 10, 24, 6, 3, 0x00, {0x85, 1, 2,    3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11,   12, 0x82, 9,
                                          9,    9, 0x02, 1, 1,    1, 2, 2, 2, 3, 3, 3,  0x82, 4,  4,    4},
        [](TgaSpec&) {});
    tga("tga rle gray", 11, 8, 5, 2, 0x20, {0x84, 7, 0x04, 1, 2, 3, 4, 5}, [](TgaSpec&) {});
    tga("tga mapped", 1, 8, 4, 2, 0x20, {0, 1, 2, 3, 3, 2, 1, 0},
        [](TgaSpec& s)
        {
            s.colourMapType = 1;
            s.mapLength = 4;
            s.mapFirst = 0;
            s.mapEntrySize = 24;
            s.colourMap = Bytes(12, 0x5A);
            s.id = {1, 2, 3};
        });
    // The map starts at index 1 and has three entries, so 1 to 3 are valid and the pixels use 2
    // and 1. Three entries of 32 bits make the 12 map bytes.
    tga("tga mapped rle", 9, 8, 4, 2, 0x20, {0x83, 2, 0x83, 1},
        [](TgaSpec& s)
        {
            s.colourMapType = 1;
            s.mapLength = 3;
            s.mapFirst = 1;
            s.mapEntrySize = 32;
            s.colourMap = Bytes(12, 0x33);
        });
    return corpus;
}

std::vector<Bytes> Mutations(const Sample& sample)
{
    std::vector<Bytes> out;
    const Bytes& base = sample.bytes;
    AddPrefixes(out, base, [](size_t n) -> size_t { return n < 96 ? 1 : 9; });
    const size_t header = std::min<size_t>(base.size(), 72);
    AddByteSubstitutions(
        out, base, header,
        [](uint8_t b)
        { return std::vector<uint8_t>{uint8_t(b ^ 0xFF), 0, 0xFF, 0x7F, 0x80, uint8_t(b + 1)}; });
    struct Field
    {
        size_t offset;
        int bytes;
    };
    // For BMP these include the file size, data offset, header size, width, height and bit depth;
    // 54 and 58 lie behind a 40-byte header, in masks or palette. For TGA they are the ID length,
    // the colour map's start, length and entry size, then width, height and depth.
    const std::vector<Field> fields =
        sample.bmp ? std::vector<Field>{{2, 4},  {10, 4}, {14, 4}, {18, 4}, {22, 4},
                                        {28, 2}, {34, 4}, {46, 4}, {54, 4}, {58, 4}}
                   : std::vector<Field>{{0, 1}, {3, 2}, {5, 2}, {7, 1}, {12, 2}, {14, 2}, {16, 1}};
    // Values around the signed and unsigned limits. 0x40000000 is one that becomes 0 when
    // multiplied by 4 in 32 bits.
    const uint32_t huge[] = {0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10000, 0x40000000,
                             0xFFFF,     0x8000,     0x101,      0x3FFF};
    for (const Field& f : fields)
        for (uint32_t v : huge)
        {
            Bytes m = base;
            PutField(m, f.offset, v, f.bytes, false);
            out.push_back(m);
            // Also with the tail cut, so the huge value meets a short file.
            m.resize(m.size() / 2);
            out.push_back(m);
        }
    // Sizes grown together with a truncation right behind the header.
    Bytes both = base;
    // The height field ends at byte 26, so the size check keeps both writes inside the file. 40000
    // * 40000 is 1.6 billion pixels, over 4 GB at 3 bytes each.
    if (sample.bmp && both.size() > 26)
    {
        PutField(both, 18, 40000, 4, false);
        PutField(both, 22, 40000, 4, false);
    }
    else if (!sample.bmp && both.size() > 16)
    {
        // 65535 * 65535 = 4294836225 pixels still fits 32 bits, but any size of two or more bytes
        // per pixel does not.
        PutField(both, 12, 65535, 2, false);
        PutField(both, 14, 65535, 2, false);
    }
    out.push_back(both);
    return out;
}

const std::set<std::string> kVocabulary = {"Unknown header",    "Unknown image type", "File truncated",
                                           "File seek failure", "File read error",    "Unknown error"};

// The fixed words, or the refusal of a size the file cannot hold, which names the size.
bool InVocabulary(const std::string& message)
{
    // Compared as a prefix, since the rest of the text varies. A message shorter than the prefix
    // does not match.
    const std::string tooShort = "The file is too short for the ";
    return kVocabulary.count(message) || message.compare(0, tooShort.size(), tooShort) == 0;
}

} // namespace

TEST(Robustness, MutatedBmpAndTgaFilesFailCleanlyWithAMessage)
{
    StandardRegistry registry;
    // Keeps the whole-image buffers of this test small; the limit itself is what is tested.
    const uint64_t oldLimit = FormatDecoder::GetPixelLimit();
    FormatDecoder::SetPixelLimit(uint64_t(1) << 20);

    MutationRun run;
    for (const Sample& sample : Corpus())
    {
        {
            DecodedImage image = Decode(sample.bytes);
            ASSERT_TRUE(image.ok) << sample.name; // the corpus itself is valid
        }
        run.whenUndetected = [](const MessageRecorder& messages) { EXPECT_TRUE(messages.errors.empty()); };
        run.whenRefused = [&](const MessageRecorder& messages, const Bytes& bytes)
        {
            ASSERT_FALSE(messages.errors.empty()) << sample.name << " size " << bytes.size();
            // Only the first error has to be in the vocabulary; later ones are not looked at.
            EXPECT_TRUE(InVocabulary(messages.errors.front())) << messages.errors.front();
        };
        run.whenRowFails = [&](const MessageRecorder& messages)
        { EXPECT_FALSE(messages.errors.empty()) << sample.name; };
        for (const Bytes& bytes : Mutations(sample))
        {
            run.Run(bytes);
            // Needed because the ASSERT in whenRefused returns from the callback, not from the
            // test.
            if (HasFatalFailure()) return;
        }
    }
    FormatDecoder::SetPixelLimit(oldLimit);
    const size_t files = run.files, opened = run.opened, refused = run.refused, undetected = run.undetected;
    EXPECT_GT(files, 3000u);
    EXPECT_GT(opened, 100u);
    EXPECT_GT(refused, 100u);
    std::printf("mutations %zu: opened %zu, refused %zu, not detected %zu\n", files, opened, refused,
                undetected);
}

TEST(Robustness, PixelLimitRefusesWholeImageBuffers)
{
    StandardRegistry registry;
    // 100 x 100 gray pixels, exactly 10000, to stand right on the limit.
    const Bytes file = MakeTga(MakeTgaSpec(3, 8, 100, 100, 0x20, Bytes(10000, 7)));
    const uint64_t oldLimit = FormatDecoder::GetPixelLimit();
    struct Case
    {
        uint64_t limit;
        // The limit is inclusive: 10000 pixels open at a limit of 10000 and are refused at 9999.
        bool opens;
    } cases[] = {{10000, true}, {9999, false}};
    for (const Case& c : cases)
    {
        FormatDecoder::SetPixelLimit(c.limit);
        MessageRecorder messages;
        DecodedImage image = Decode(file);
        EXPECT_EQ(image.ok, c.opens) << c.limit;
        if (!c.opens)
        {
            EXPECT_EQ(messages.LastError(), "Unknown image type");
        }
    }
    FormatDecoder::SetPixelLimit(oldLimit);
}

namespace
{

std::vector<Bytes> TiffCorpus()
{
    using namespace tifftest;
    std::vector<Bytes> corpus;
    // Takes the spec by value and fills pixels that are already sized, so the size has to be set
    // before the call. The pattern is raw bytes, whatever the sample format.
    auto add = [&](TiffSpec s)
    {
        for (size_t i = 0; i < s.pixels.size(); ++i)
            s.pixels[i] = uint8_t(i * 37 + 11);
        corpus.push_back(MakeTiff(s));
    };
    auto spec = [](uint32_t w, uint32_t h, uint16_t bits, uint16_t samples, uint16_t photometric)
    {
        TiffSpec s;
        s.width = w;
        s.height = h;
        s.bits = bits;
        s.samples = samples;
        s.photometric = photometric;
        // Each row is rounded up before multiplying by the height: 13 pixels of 1 bit take 2
        // bytes, three rows 6.
        s.pixels = Bytes((size_t(w) * samples * bits + 7) / 8 * h, 0);
        return s;
    };
    add(spec(9, 5, 8, 1, PHOTOMETRIC_MINISBLACK));
    {
        TiffSpec s = spec(7, 6, 16, 3, PHOTOMETRIC_RGB);
        s.bigEndian = true;
        s.compression = COMPRESSION_LZW;
        add(s);
    }
    {
        TiffSpec s = spec(5, 4, 8, 4, PHOTOMETRIC_RGB);
        // RGB uses three of the four samples, so the fourth is declared as unassociated alpha.
        s.extraSamples = {EXTRASAMPLE_UNASSALPHA};
        s.compression = COMPRESSION_ADOBE_DEFLATE;
        add(s);
    }
    {
        TiffSpec s = spec(18, 17, 8, 4, PHOTOMETRIC_SEPARATED);
        // 18 x 17 pixels need 2 x 2 tiles of 16, so those at the right and bottom are only partly
        // used.
        s.tile = 16;
        add(s);
    }
    {
        TiffSpec s = spec(6, 3, 8, 1, PHOTOMETRIC_PALETTE);
        s.tags = [](TIFF* tif)
        {
            // 8-bit indices need 256 entries per channel. Static arrays start as zero, so all
            // colours are black.
            static uint16_t r[256], g[256], b[256];
            TIFFSetField(tif, TIFFTAG_COLORMAP, r, g, b);
        };
        add(s);
    }
    add(spec(13, 3, 1, 1, PHOTOMETRIC_MINISWHITE));
    add(spec(4, 4, 8, 3, PHOTOMETRIC_CIELAB));
    {
        TiffSpec s = spec(3, 3, 32, 1, PHOTOMETRIC_MINISBLACK);
        s.sampleFormat = SAMPLEFORMAT_IEEEFP;
        add(s);
    }
    {
        TiffSpec s = spec(5, 4, 8, 3, PHOTOMETRIC_RGB);
        s.planar = PLANARCONFIG_SEPARATE;
        add(s);
    }
    return corpus;
}

std::vector<Bytes> TiffMutations(const Bytes& base)
{
    using namespace tifftest;
    std::vector<Bytes> out;
    AddPrefixes(out, base, [](size_t) -> size_t { return 5; });
    // The first 8 bytes are the TIFF header: byte order, version and the offset of the first
    // directory.
    AddByteSubstitutions(out, base, 8,
                         [](uint8_t b) {
                             return std::vector<uint8_t>{0, 0xFF, uint8_t(b ^ 0x40)};
                         });
    // Read once from the intact file. The offsets fit every copy, because each starts from base
    // and keeps its length.
    const Directory d = ReadDirectory(base);
    // size - 2 puts a directory on the last two bytes, with room for its entry count but for no
    // entry.
    const uint32_t huge[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 0x10000, uint32_t(base.size() - 2), 0x40000000};
    for (uint32_t v : huge)
    {
        Bytes m = base;
        Put32(m, 4, v, d.big); // the first directory's offset
        out.push_back(m);
    }
    for (const Entry& e : d.entries)
    {
        for (uint32_t v : huge)
        {
            Bytes m = base;
            Put32(m, e.fieldOffset, v, d.big); // values, strip offsets and byte counts
            out.push_back(m);
            m = base;
            // A directory entry is tag (2 bytes), type (2), count (4) and value (4). With
            // fieldOffset at the value, the count lies 4 bytes before it and the type 6.
            Put32(m, e.fieldOffset - 4, v, d.big); // counts
            out.push_back(m);
        }
        // 0 and 99 are no TIFF types; 2 is text and 12 an 8-byte double, which change the size
        // computed from an unchanged count.
        for (uint16_t type : {0, 2, 12, 99})
        {
            Bytes m = base;
            Put16(m, e.fieldOffset - 6, type, d.big);
            out.push_back(m);
        }
    }
    // A fixed seed and unsigned wrap-around repeat the same 150 copies in every run. Each has up
    // to three bytes changed; position and value come from the upper bits of the state.
    uint32_t seed = 12345;
    for (int i = 0; i < 150; ++i)
    {
        Bytes m = base;
        for (int k = 0; k < 3; ++k)
        {
            seed = seed * 1103515245u + 12345u;
            m[(seed >> 8) % m.size()] = uint8_t(seed >> 24);
        }
        out.push_back(m);
    }
    return out;
}

} // namespace

TEST(Robustness, MutatedTiffFilesFailCleanlyWithAMessage)
{
    StandardRegistry registry;
    // The metadata library's own notes about damaged directories would flood the log.
    const Exiv2::LogMsg::Level oldLevel = Exiv2::LogMsg::level();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    const uint64_t oldLimit = FormatDecoder::GetPixelLimit();
    FormatDecoder::SetPixelLimit(uint64_t(1) << 20);
    MutationRun run;
    // Asks for a message but does not hold it to the fixed vocabulary, unlike the BMP and TGA
    // test.
    run.whenRefused = [](const MessageRecorder& messages, const Bytes& bytes)
    { EXPECT_FALSE(messages.errors.empty()) << "size " << bytes.size(); };
    for (const Bytes& sample : TiffCorpus())
    {
        ASSERT_FALSE(sample.empty());
        ASSERT_TRUE(Decode(sample).ok);
        for (const Bytes& bytes : TiffMutations(sample))
        {
            run.Run(bytes);
            if (HasFatalFailure()) return;
        }
    }
    FormatDecoder::SetPixelLimit(oldLimit);
    Exiv2::LogMsg::setLevel(oldLevel);
    const size_t files = run.files, opened = run.opened, refused = run.refused;
    // Floors for each outcome, so that the test cannot pass with mutations that are all refused or
    // all harmless.
    EXPECT_GT(files, 1500u);
    EXPECT_GT(opened, 200u);
    EXPECT_GT(refused, 200u);
    std::printf("TIFF mutations %zu: opened %zu, refused %zu\n", files, opened, refused);
}
