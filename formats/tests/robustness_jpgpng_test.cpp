// Hostile JPEG and PNG files: valid files of every kind the two codecs read (with ICC
// profiles and Exif, IPTC and XMP for the metadata library to parse) and thousands of
// deterministic truncations and mutations of them are detected, opened and read. Under
// AddressSanitizer any over-read, overflow or leak fails the run; every refusal must come
// with a codec message.
#include <gtest/gtest.h>

#include <zlib.h>

#include <exiv2/exiv2.hpp>

#include "codectestfiles.h"
#include "formats/jpeg/jpgencoder.h"
#include "formats/png/pngencoder.h"
#include "mutationrun.h"
#include "testimages.h"
#include "zel/pixelformat.h"
#include "zel/zelfile.h"
#include "zel/zelimage.h"

namespace
{

// Damages valid JPEG and PNG files in memory and checks how the decoder reports each failure.
// Corpus encodes the samples in a temporary folder and reads them back as bytes, and Mutations
// turns each one into a list of damaged copies, taking those with altered sizes from
// FieldMutations. The jpeg flag of a sample decides which header layout is edited there. The test
// first decodes the intact sample, then passes its copies to a single MutationRun, whose counters
// add up over the whole corpus. The pixel limit is shared by all decoders, so it is lowered before
// the first decode.
struct Sample
{
    std::string name;
    Bytes bytes;
    bool jpeg;
};

// Rewrites the file at path in place, so the bytes of a sample have to be read after this call. It
// leaves Exif, IPTC, XMP and comment data in the file for later mutations to hit.
void AddMetadata(const std::string& path)
{
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    image->exifData()["Exif.Image.Make"] = std::string("Ornaxo");
    image->exifData()["Exif.Image.ResolutionUnit"] = uint16_t(3);
    // Unit 3 means centimetres, so 118/1 is 118 pixels per centimetre, about 300 per inch.
    image->exifData()["Exif.Image.XResolution"] = Exiv2::URational(118, 1);
    image->exifData()["Exif.Photo.PixelXDimension"] = uint32_t(16);
    image->iptcData()["Iptc.Application2.Caption"] = std::string("A caption");
    image->xmpData()["Xmp.dc.title"] = "A title";
    image->setComment("A comment");
    image->writeMetadata();
}

std::vector<Sample> Corpus(const codectest::TempFolder& tmp)
{
    std::vector<Sample> corpus;
    const Bytes profile = codectest::ReadBytes("/usr/share/color/icc/sRGB.icc");
    auto jpeg = [&](const char* name, int w, int h, const PixelFormat& format, bool icc, bool metadata)
    {
        const std::string path = tmp / (std::string(name) + ".jpg");
        tc::ImageInfo info = codectest::MakeInfo(w, h, format);
        // An empty profile is not set, so the sample then simply goes without one.
        if (icc && !profile.empty())
            info.SetIccProfile(profile.data(), static_cast<uint32_t>(profile.size()), "sRGB");
        // A failed assertion returns from this lambda only: the sample is not added, and Corpus
        // goes on with the next one.
        ASSERT_TRUE(
            codectest::EncodeFile(new JpgEncoder(), path, info, codectest::PatternRows(w, h, format, w)));
        if (metadata) AddMetadata(path);
        corpus.push_back({name, codectest::ReadBytes(path), true});
    };
    jpeg("jpeg gray", 13, 7, PixelFormat(10), false, false);
    jpeg("jpeg rgb icc exif", 17, 9, PixelFormat(19), true, true);
    jpeg("jpeg cmyk", 8, 8, PixelFormatCmyk8, false, true);
    if (codectest::HaveTool("convert"))
    {
        const std::string path = tmp / "progressive.jpg";
        if (codectest::RunTool("convert -size 24x16 gradient:red-blue -interlace JPEG " + path))
            corpus.push_back({"jpeg progressive", codectest::ReadBytes(path), true});
    }

    auto png = [&](const char* name, const codectest::PngSpec& spec)
    {
        std::vector<Bytes> rows;
        // PNG colour types: 2 is RGB, 6 RGBA, 4 gray with alpha; gray (0) and palette (3) have one
        // channel.
        int channels = spec.colourType == 2 ? 3 : spec.colourType == 6 ? 4 : spec.colourType == 4 ? 2 : 1;
        for (int y = 0; y < spec.height; y++)
        {
            // Rows are rounded up to whole bytes: 11 pixels of 1 bit give (11 + 7) / 8 = 2 bytes.
            Bytes r((size_t(spec.width) * channels * spec.depth + 7) / 8);
            for (size_t i = 0; i < r.size(); i++)
                r[i] = uint8_t(y * 29 + i * 13);
            rows.push_back(r);
        }
        corpus.push_back({name, codectest::WritePng(spec, rows), false});
    };
    png("png gray 1", {0, 1, 11, 5});
    png("png gray 16 phys", {0, 16, 5, 4, false, 0, 0, true, 3780});
    png("png palette trns", {3, 4, 9, 5, false, 16, 5});
    png("png rgba 16", {6, 16, 4, 3});
    png("png rgb interlaced", {2, 8, 10, 9, true});
    png("png gray alpha interlaced", {4, 8, 7, 6, true});
    {
        const std::string path = tmp / "icc.png";
        tc::ImageInfo info = codectest::MakeInfo(6, 5, PixelFormat(22));
        if (!profile.empty())
            info.SetIccProfile(profile.data(), static_cast<uint32_t>(profile.size()), "sRGB");
        // EXPECT_TRUE is needed here, because ASSERT_TRUE returns without a value and Corpus must
        // return one.
        EXPECT_TRUE(codectest::EncodeFile(new PngEncoder(), path, info, codectest::PatternRows(6, 5, 22, 3)));
        corpus.push_back({"png rgba icc", codectest::ReadBytes(path), false});
    }
    return corpus;
}

// Offsets of the size fields: the JPEG frame header, or the PNG image header (whose CRC is
// recomputed so that the library reads the values instead of rejecting the chunk).
std::vector<Bytes> FieldMutations(const Sample& sample)
{
    std::vector<Bytes> out;
    const uint32_t values[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF};
    const Bytes& base = sample.bytes;
    if (sample.jpeg)
    {
        // Walks the segments from behind the two-byte start marker. A segment is 0xFF, a marker
        // byte and a big-endian length that counts itself but not the marker, hence the step of 2
        // + len: a length of 16 moves p by 18. The bound on p + 9 keeps the component count
        // written below inside the file.
        for (size_t p = 2; p + 9 < base.size() && base[p] == 0xFF;)
        {
            int marker = base[p + 1];
            size_t len = size_t(base[p + 2]) << 8 | base[p + 3];
            // Baseline and progressive frame headers share one layout. Other segments are skipped.
            if (marker == 0xC0 || marker == 0xC2)
            {
                // Behind marker, length and the precision byte come the height at p + 5 and the
                // width at p + 7; eight values in two fields give 16 copies.
                for (uint32_t v : values)
                    for (size_t field : {p + 5, p + 7})
                    {
                        Bytes m = base;
                        PutField(m, field, v, 2, true);
                        out.push_back(m);
                    }
                Bytes components = base;
                components[p + 9] = 2; // two components, with the frame left as it was
                out.push_back(components);
                break;
            }
            p += 2 + len;
        }
    }
    else
    {
        // The 8-byte signature and the chunk's length and type put the width at offset 16 and the
        // height at 20.
        for (uint32_t v : values)
            for (size_t field : {16, 20})
            {
                Bytes m = base;
                PutField(m, field, v, 4, true);
                // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset
                // 12, and is stored right behind them at 29. It must be computed after the field
                // is changed.
                PutField(m, 29, static_cast<uint32_t>(crc32(0, &m[12], 17)), 4, true);
                out.push_back(m);
            }
    }
    return out;
}

std::vector<Bytes> Mutations(const Sample& sample)
{
    std::vector<Bytes> out;
    const Bytes& base = sample.bytes;
    // Dense near the start, then about 97 steps over the file. The added 1 keeps the step above
    // zero for files under 97 bytes.
    AddPrefixes(out, base, [&](size_t n) -> size_t { return n < 128 ? 1 : 1 + base.size() / 97; });
    const size_t head = std::min<size_t>(base.size(), 400);
    AddByteSubstitutions(out, base, head,
                         [](uint8_t b) {
                             return std::vector<uint8_t>{uint8_t(b ^ 0xFF), 0, 0xFF, 0x80, uint8_t(b + 1)};
                         });
    // Damage deep in the compressed data.
    for (size_t i = head; i < base.size(); i += 1 + base.size() / 61)
    {
        Bytes m = base;
        m[i] ^= 0x5A;
        out.push_back(m);
    }
    for (Bytes& m : FieldMutations(sample))
    {
        // The full-length copy has to be stored before m is cut to two thirds for the second one.
        out.push_back(m);
        m.resize(m.size() * 2 / 3);
        out.push_back(m);
    }
    return out;
}

} // namespace

TEST(Robustness, MutatedJpegAndPngFilesFailCleanlyWithAMessage)
{
    StandardRegistry registry;
    const uint64_t oldLimit = FormatDecoder::GetPixelLimit();
    FormatDecoder::SetPixelLimit(uint64_t(1) << 20);
    codectest::TempFolder tmp;

    MutationRun run;
    // Files that claim tens of thousands of rows are read far enough to reach their damage.
    run.maxRows = 4096;
    for (const Sample& sample : Corpus(tmp))
    {
        {
            MessageRecorder messages;
            DecodedImage image = Decode(sample.bytes);
            ASSERT_TRUE(image.ok) << sample.name; // the corpus itself is valid
            EXPECT_TRUE(messages.errors.empty()) << sample.name;
        }
        run.whenUndetected = [](const MessageRecorder& messages) { EXPECT_TRUE(messages.errors.empty()); };
        // Set anew for each sample, because this callback and the next hold a reference to the
        // loop variable.
        run.whenRefused = [&](const MessageRecorder& messages, const Bytes& bytes)
        {
            ASSERT_FALSE(messages.errors.empty()) << sample.name << " size " << bytes.size();
            EXPECT_FALSE(messages.errors.front().empty());
        };
        run.whenRowFails = [&](const MessageRecorder& messages)
        { EXPECT_FALSE(messages.errors.empty()) << sample.name; };
        for (const Bytes& bytes : Mutations(sample))
        {
            run.Run(bytes);
            // An ASSERT in a callback only leaves that callback, so the loop has to ask for the
            // failure itself to stop at the first bad file.
            if (HasFatalFailure()) return;
        }
    }
    FormatDecoder::SetPixelLimit(oldLimit);
    const size_t files = run.files, opened = run.opened, refused = run.refused, undetected = run.undetected,
                 warned = run.warned;
    // These floors catch a run that passes because it tested little, for instance if most
    // mutations were no longer detected as images.
    EXPECT_GT(files, 10000u);
    EXPECT_GT(opened, 1000u);
    EXPECT_GT(refused, 1000u);
    EXPECT_GT(warned, 50u);
    std::printf("mutations %zu: opened %zu (%zu with warnings), refused %zu, not detected %zu\n", files,
                opened, warned, refused, undetected);
}
