// Hostile GIF, WebP, OpenEXR, Photoshop and camera raw files: valid files made by the formats'
// tools and libraries and deterministic truncations and mutations of them are detected,
// opened and read to the end. Under AddressSanitizer any over-read, overflow or leak fails the
// run. The library-backed codecs may refuse a damaged file silently (their libraries' texts
// are not the user's concern); a message, when there is one, is from the codecs' vocabulary.
#include <gtest/gtest.h>

#include <set>

#include <Imath/half.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <exiv2/error.hpp>

#include "codectestfiles.h"
#include "mutationrun.h"
#include "testimages.h"
#include "tifftestfiles.h"

namespace
{

std::vector<Bytes> Corpus(const codectest::TempFolder& tmp)
{
    std::vector<Bytes> corpus;
    auto tool = [&](const std::string& command, const char* name)
    {
        if (codectest::RunTool(command)) corpus.push_back(codectest::ReadBytes(tmp / name));
    };
    const std::string png = tmp / "s.png";
    codectest::RunTool("convert -size 24x16 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel " +
                       png);
    tool("cwebp -quiet -lossless " + png + " -o " + (tmp / "l.webp"), "l.webp");
    tool("cwebp -quiet -q 70 " + png + " -o " + (tmp / "q.webp"), "q.webp");
    tool("convert " + png + " -colors 16 " + (tmp / "s.gif"), "s.gif");
    tool("convert " + png + " -interlace GIF -colors 32 " + (tmp / "i.gif"), "i.gif");
    tool("convert " + png + " " + (tmp / "s.psd"), "s.psd");
    tool("convert -size 24x16 gradient:red-blue -colorspace cmyk -depth 16 " + (tmp / "c.psd"), "c.psd");
    {
        const Imath::Box2i window(Imath::V2i(3, 5), Imath::V2i(18, 14));
        const std::string path = tmp / "s.exr";
        {
            Imf::RgbaOutputFile out(path.c_str(), Imf::Header(window, window), Imf::WRITE_RGBA);
            std::vector<Imf::Rgba> pixels(16 * 10,
                                          Imf::Rgba(half(0.25f), half(0.5f), half(1.0f), half(1.0f)));
            out.setFrameBuffer(pixels.data() - 3 - 5 * 16, 1, 16);
            out.writePixels(10);
        }
        corpus.push_back(codectest::ReadBytes(path));
    }
    {
        tifftest::TiffSpec s;
        s.width = 24;
        s.height = 23;
        s.bits = 16;
        s.samples = 3;
        s.photometric = 34892;
        s.pixels.assign(size_t(24) * 23 * 6, 0x5A);
        s.tags = [](TIFF* tif)
        {
            static const uint8_t version[4] = {1, 4, 0, 0};
            TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
            TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Ornaxo");
            TIFFSetField(tif, TIFFTAG_ORIENTATION, 6);
        };
        corpus.push_back(tifftest::MakeTiff(s));
    }
    return corpus;
}

std::vector<Bytes> Mutations(const Bytes& base)
{
    std::vector<Bytes> out;
    AddPrefixes(out, base,
                [&](size_t n) -> size_t { return n < 64 ? 3 : std::max<size_t>(base.size() / 40, 1); });
    AddByteSubstitutions(out, base, std::min<size_t>(base.size(), 40),
                         [](uint8_t b) {
                             return std::vector<uint8_t>{uint8_t(b ^ 0xFF), 0, 0xFF, 0x7F};
                         });
    uint32_t seed = 777;
    for (int i = 0; i < 120; ++i)
    {
        Bytes m = base;
        for (int k = 0; k < 4; ++k)
        {
            seed = seed * 1103515245u + 12345u;
            m[(seed >> 8) % m.size()] = uint8_t(seed >> 24);
        }
        out.push_back(m);
    }
    return out;
}

const std::set<std::string> kVocabulary = {"Unknown header",    "Unknown image type", "File truncated",
                                           "File seek failure", "File read error",    "Unknown error"};

bool InVocabulary(const std::string& message)
{
    const std::string tooShort = "The file is too short for the ", memory = "The image needs ";
    return kVocabulary.count(message) || message.compare(0, tooShort.size(), tooShort) == 0 ||
           message.compare(0, memory.size(), memory) == 0;
}

} // namespace

// Two libraries leak on damaged files, inside their own code: the toolkit's GIF decoder drops a
// half-read frame on some error returns, and MagickCore 6.9.11 loses the image information it
// clones for a coder that fails. Valid files leak nothing (the other tests check that); only
// these two allocation sites are excused.
// The sanitizer runtime looks the hook up by name, so it must stay visible.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    // Without full unwinding the leaking frames are all a report names, hence AcquireImageInfo.
    return "leak:wxGIFDecoder::LoadGIF\nleak:CloneImageInfo\nleak:AcquireImageInfo\n";
}

TEST(Robustness, MutatedReadOnlyFormatsFailCleanly)
{
    StandardRegistry registry;
    codectest::TempFolder tmp;
    const Exiv2::LogMsg::Level oldLevel = Exiv2::LogMsg::level();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    const uint64_t oldLimit = FormatDecoder::GetPixelLimit();
    FormatDecoder::SetPixelLimit(uint64_t(1) << 20);
    const std::vector<Bytes> corpus = Corpus(tmp);
    ASSERT_EQ(corpus.size(), 8u) << "a tool is missing";
    MutationRun run;
    auto known = [](const MessageRecorder& messages)
    {
        for (const std::string& e : messages.errors)
            EXPECT_TRUE(InVocabulary(e)) << e;
    };
    run.whenUndetected = [](const MessageRecorder& messages) { EXPECT_TRUE(messages.errors.empty()); };
    run.whenRefused = [&](const MessageRecorder& messages, const Bytes&) { known(messages); };
    run.whenRowFails = known;
    for (const Bytes& sample : corpus)
    {
        // The DNG is last: in a memory file (no name) the TIFF codec wins it, and the raw codec
        // meets each mutation in the probe only.
        if (&sample != &corpus.back())
        {
            ASSERT_TRUE(Decode(sample).ok) << sample.size();
        }
        for (const Bytes& bytes : Mutations(sample))
        {
            // A crash inside a library leaves the file that caused it here, to be replayed.
            if (getenv("OV_DUMP_MUTATION")) codectest::WriteBytes(getenv("OV_DUMP_MUTATION"), bytes);
            run.Run(bytes);
            if (HasFatalFailure()) return;
        }
    }
    FormatDecoder::SetPixelLimit(oldLimit);
    Exiv2::LogMsg::setLevel(oldLevel);
    EXPECT_GT(run.files, 2000u);
    EXPECT_GT(run.opened, 100u);
    EXPECT_GT(run.refused, 100u);
    std::printf("mutations %zu: opened %zu, refused %zu, not detected %zu\n", run.files, run.opened,
                run.refused, run.undetected);
}
