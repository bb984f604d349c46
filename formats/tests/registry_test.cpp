// Registration order, detection by content and by name, lookups, the save filter, the
// pixel-format choice and whole-image loading.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/bmp/bmpcodec.h"
#include "formats/standins/pluginstandincodec.h"
#include "formats/standins/printerstandincodec.h"
#include "formats/tga/tgacodec.h"
#include "formats/zelimagecodec.h"
#include "testimages.h"
#include "zel/memfile.h"
#include "zel/zelimage.h"

namespace
{

// Stands in for a codec of a later build: it accepts files that start with one of its
// signatures and writes nothing of interest.
class FakeDecoder : public FormatDecoder
{
public:
    // The pointers are kept without copying, so the strings must outlive the decoder. The second
    // signature may be null.
    FakeDecoder(const char* a, const char* b) : m_a(a), m_b(b) {}
    bool ReadHeader(int mode) override
    {
        char head[4] = {};
        // A file shorter than four bytes matches nothing, which covers the empty file in the
        // detection test.
        if (file->Read(head, 4) != 4) return false;
        // Four bytes are always compared. For the three-character "II*" the fourth is the string's
        // own terminating zero, which matches the zero that follows the signature in a
        // little-endian TIFF.
        bool match = std::memcmp(head, m_a, 4) == 0 || (m_b && std::memcmp(head, m_b, 4) == 0);
        // Mode 0 only answers whether the signature fits; the fixed 5 by 7 size is set for the
        // higher modes.
        if (match && mode > 0) SetSizeFormatAndDpi(5, 7, PixelFormat(20), 72, 72);
        return match;
    }
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t, ImageRow&) override { return true; }

private:
    const char* m_a;
    const char* m_b;
};

class FakeEncoder : public FormatEncoder
{
public:
    uint32_t GetFormatCount() override { return 1; }
    const PixelFormat* GetFormats() override
    {
        // A single entry of type 0 stands for any format. The array is static because the caller
        // receives a pointer to it.
        static const PixelFormat formats[1] = {PixelFormat(0)};
        return formats;
    }
    bool BeginWrite() override { return true; }
    bool WriteRow(const ImageRow&) override { return true; }
};

// The texts are template arguments so that each fake is a type of its own with a Create that takes
// no parameters, the form RegisterCodec is given. String literals cannot be template arguments,
// hence the named arrays below.
template <const char* Desc, const char* Exts, const char* Sig, const char* Sig2, bool Writes>
class FakeCodec : public FormatCodec
{
public:
    String GetDescription() const override { return String(Desc); }
    FormatDecoder* CreateDecoder() const override { return new FakeDecoder(Sig, Sig2); }
    // A null encoder is how a codec says that it cannot write.
    FormatEncoder* CreateEncoder() const override { return Writes ? new FakeEncoder() : nullptr; }
    String GetExtensions() const override { return String(Exts); }
    static FormatCodec* Create() { return new FakeCodec(); }
};

// The tif and tiff extensions are absent from this list, and the raw and TIFF name rule is tested
// on that basis.
constexpr char kRaw[] = "Raw",
               kRawExt[] = "arw;cr2;crw;dcr;dcs;dng;drf;erf;kdc;mos;mrw;nef;nrw;orf;pef;ptx;raf;raw;rw2";
constexpr char kTif[] = "TIFF - Tagged Image File Format", kTifExt[] = "tif;tiff";
constexpr char kPng[] = "PNG - Portable Network Graphics", kPngExt[] = "png;ping";
constexpr char kJpg[] = "JPEG - JFIF Compliant", kJpgExt[] = "jpg;jpeg;jpe;jfif;jif";
constexpr char kPsd[] = "PSD - Adobe Photoshop Document", kPsdExt[] = "psd;psb";
constexpr char kWebp[] = "WebP", kWebpExt[] = "webp";
constexpr char kExr[] = "EXR - EXR Documents", kExrExt[] = "exr";
constexpr char kGif[] = "GIF - Graphics Interchange Format", kGifExt[] = "gif";
// The raw and TIFF fakes share "II*", and the PNG and GIF fakes both accept "DUAL". These overlaps
// are what make registration order and file name matter in the detection test.
constexpr char kTiffSig[] = "II*", kPngSig[] = "\x89PNG", kJpgSig[] = "\xFF\xD8\xFF\xE0", kPsdSig[] = "8BPS",
               kWebpSig[] = "RIFF", kExrSig[] = "v/1\x01", kGifSig[] = "GIF8", kDual[] = "DUAL";

// The full registration order, with fakes where this build has no codec yet.
class FullRegistry : public ::testing::Test
{
protected:
    // The order of the calls is itself under test: raw comes before TIFF, PNG before GIF, and the
    // save filter lists its entries in this sequence.
    void SetUp() override
    {
        RegisterCodec(&PluginStandInCodec::Create);
        RegisterCodec(&FakeCodec<kRaw, kRawExt, kTiffSig, nullptr, false>::Create);
        RegisterCodec(&FakeCodec<kTif, kTifExt, kTiffSig, nullptr, true>::Create);
        RegisterCodec(&FakeCodec<kPng, kPngExt, kPngSig, kDual, true>::Create);
        RegisterCodec(&FakeCodec<kJpg, kJpgExt, kJpgSig, nullptr, true>::Create);
        RegisterCodec(&FakeCodec<kPsd, kPsdExt, kPsdSig, nullptr, false>::Create);
        RegisterCodec(&FakeCodec<kWebp, kWebpExt, kWebpSig, nullptr, false>::Create);
        RegisterCodec(&FakeCodec<kExr, kExrExt, kExrSig, nullptr, false>::Create);
        RegisterCodec(&BmpCodec::Create);
        RegisterCodec(&TgaCodec::Create);
        RegisterCodec(&FakeCodec<kGif, kGifExt, kGifSig, kDual, false>::Create);
        RegisterCodec(&PrinterStandInCodec::Create);
        RegisterCodec(&ZelImageCodec::Create);
    }
    // The codec list is global, so without this the next test would add a second set to it.
    void TearDown() override { UnregisterAllCodecs(); }
};

// A memory file that carries a name, as a disk file would.
class NamedFile : public ZelFile
{
public:
    // The memory file is opened here and closed in DoClose, so this object owns it for its whole
    // life.
    NamedFile(const Bytes& bytes, const char* name) : m_inner(OpenMemory(bytes)), m_name(name) {}
    uint32_t Read(void* dst, uint32_t n) override { return m_inner->Read(dst, n); }
    uint32_t Write(const void* src, uint32_t n) override { return m_inner->Write(src, n); }
    int64_t Tell() override { return m_inner->Tell(); }
    int64_t Length() override { return m_inner->Length(); }
    int64_t Seek(int64_t offset, int whence) override { return m_inner->Seek(offset, whence); }

protected:
    void DoClose() override
    {
        // The inner file is closed while the member can still be reached, then the object frees
        // itself. Instances must therefore come from new, and nothing may touch them after Close.
        m_inner->Close();
        delete this;
    }
    uint8_t* DoMap(int) override { return nullptr; }
    void DoUnmap() override {}
    wxString Name() override { return m_name; }

private:
    ZelFile* m_inner;
    wxString m_name;
};

Bytes Signed(const char* signature)
{
    // The rest of the 32 bytes stays zero. The signature is measured with strlen, so it must
    // contain no zero byte and must fit into the buffer.
    Bytes b(32, 0);
    std::memcpy(b.data(), signature, std::strlen(signature));
    return b;
}

String DescriptionOf(FormatCodec* codec)
{
    return codec ? codec->GetDescription() : String("(none)");
}

Bytes SmallBmp()
{
    BmpSpec spec;
    // Rows are given in stored order, and all twelve bytes differ, so one byte is enough to tell
    // which row and pixel was read.
    spec.rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    return MakeBmp(spec);
}

} // namespace

TEST_F(FullRegistry, DetectionFollowsRegistrationOrderAndTheRawTiffNameRule)
{
    // The "II*" cases show the name rule: tif, tiff, no extension or no name at all lead to TIFF,
    // while nef and dng lead to raw. For the GIF and the BMP the content wins over a misleading
    // name.
    struct Case
    {
        Bytes bytes;
        const char* name; // null: a memory file without name
        const char* expected;
    } cases[] = {
        {Signed("II*"), "photo.TIF", kTif},  {Signed("II*"), "photo.nef", kRaw},
        {Signed("II*"), nullptr, kTif},      {Signed("II*"), "photo.tiff", kTif},
        {Signed("II*"), "photo.dng", kRaw},  {Signed("II*"), "photo", kTif},
        {Signed("GIF8"), "a.png", kGif},     {Signed("DUAL"), nullptr, kPng}, // two others: the earlier
        {Signed("8BPS"), nullptr, kPsd},     {SmallBmp(), "x.tga", "BMP - Windows Bitmap"},
        {Signed("ZZZZ"), nullptr, "(none)"}, {Bytes(), nullptr, "(none)"},
    };
    for (const Case& c : cases)
    {
        ZelFile* file = c.name ? new NamedFile(c.bytes, c.name) : OpenMemory(c.bytes);
        EXPECT_EQ(DescriptionOf(DetectCodec(file)), c.expected) << (c.name ? c.name : "(memory)");
        // Detection reads from the file but must leave the position where it found it, so that a
        // decoder can start there.
        EXPECT_EQ(file->Tell(), 0);
        file->Close();
    }
}

TEST_F(FullRegistry, UnknownFilesGiveNullEverywhere)
{
    MessageRecorder messages;
    const Bytes unknown(64, 'Z');
    ZelFile* file = OpenMemory(unknown);
    // Starting at 5 tells a restored position from one that was merely rewound to 0.
    file->Seek(5, 0);
    EXPECT_EQ(DetectCodec(file), nullptr);
    EXPECT_EQ(file->Tell(), 5);
    EXPECT_EQ(DetectDecoder(file), nullptr);
    EXPECT_EQ(LoadImageFromFile(file, PixelFormat(0)), nullptr);
    tc::ImageInfo info;
    // The empty extension leaves the choice of codec to detection, which finds none.
    EXPECT_FALSE(ReadImageInfo(file, info, 1, String()));
    EXPECT_EQ(LoadImageFromMemory(unknown.data(), int(unknown.size()), PixelFormat(0)), nullptr);
    file->Close();
    EXPECT_TRUE(messages.errors.empty()); // detection is silent
}

TEST_F(FullRegistry, LookupsByExtension)
{
    // Upper-case extensions and secondary ones such as dib and vst must be found too. The last
    // field says whether the codec can write: the printer and plugin codecs are found but give no
    // encoder.
    struct Case
    {
        const char* text;
        const char* codec;
        bool encoder;
    } cases[] = {
        {"JPEG", kJpg, true},
        {"bmp", "BMP - Windows Bitmap", true},
        {"DIB", "BMP - Windows Bitmap", true},
        {"vst", "TGA - Truevision Targa", true},
        {"printer", "Printer", false},
        {"plugin", "Plugin", false},
        {"zelimage", "ZelImage", true},
        {"gif", kGif, false},
        {"xyz", "(none)", false},
        {"", "(none)", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(DescriptionOf(FindCodecByExtension(c.text)), c.codec) << c.text;
        FormatEncoder* encoder = CreateEncoderForExtension(c.text);
        EXPECT_EQ(encoder != nullptr, c.encoder) << c.text;
        DeleteFormat(&encoder);
    }
    EXPECT_TRUE(FormatSupportsLargeImages(String("bmp")));
    EXPECT_FALSE(FormatSupportsLargeImages(String("tga")));
    EXPECT_FALSE(FormatSupportsLargeImages(String("gif")));
}

// The filter keeps registration order but leaves out codecs that cannot write, and also ZelImage,
// which has an encoder. Positions in it are therefore not registry positions.
TEST_F(FullRegistry, SaveFilterListsWritableFileFormatsInOrder)
{
    const wxString filter = BuildSaveFileFilter(true);
    // Each entry is a label and a pattern list separated by a bar, and the list repeats the first
    // extension at its end. TIFF opens the string although two codecs are registered before it.
    EXPECT_TRUE(filter.StartsWith("TIFF - Tagged Image File Format (*.tif;*.tiff)|*.tif;*.tiff;*.tif|PNG"));
    EXPECT_TRUE(
        filter.Contains("|BMP - Windows Bitmap (*.bmp;*.dib)|*.bmp;*.dib;*.bmp|TGA - Truevision Targa"));
    EXPECT_FALSE(filter.Contains("GIF"));
    EXPECT_FALSE(filter.Contains("Printer"));
    EXPECT_FALSE(filter.Contains("ZelImage"));
    // Without the flag the patterns disappear from the label but stay in the part the dialog
    // matches with.
    const wxString plain = BuildSaveFileFilter(false);
    EXPECT_TRUE(plain.Contains("|BMP - Windows Bitmap|*.bmp;*.dib;*.bmp|"));
    EXPECT_TRUE(plain.EndsWith("|WebP") == false);

    // These are positions among the five filter entries: bmp is at 3 here but at 8 in the
    // registry, counted from zero.
    const char* order[] = {"tif", "png", "jpg", "bmp", "tga"};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(GetSaveFilterExtension(i), order[i]);
        EXPECT_EQ(GetSaveFilterIndex(String(order[i])), i);
    }
    // An index past the end or below zero gives the extension of the first registered codec.
    EXPECT_EQ(GetSaveFilterExtension(7), "plugin");
    EXPECT_EQ(GetSaveFilterExtension(-1), "plugin");
    // The lookup ignores case and accepts any extension of an entry, so jpe finds the JPEG entry
    // at 2.
    EXPECT_EQ(GetSaveFilterIndex(String("TIFF")), 0);
    EXPECT_EQ(GetSaveFilterIndex(String("jpe")), 2);
    EXPECT_EQ(GetSaveFilterIndex(String("gif")), -1);
    EXPECT_EQ(GetSaveFilterIndex(String("zelimage")), -1);
}

TEST(CodecExtensions, SplitAtSemicolons)
{
    // Static storage is required here, because the addresses of these arrays are used as template
    // arguments.
    constexpr static char kDesc[] = "x";
    constexpr static char kOne[] = "gif", kGap[] = "a;;b", kTrail[] = "a;b;", kEmpty[] = "";
    struct Case
    {
        FormatCodec* codec;
        // An empty part in the middle is kept, a final semicolon adds nothing, and an empty text
        // still yields one empty part.
        std::vector<std::string> parts;
    } cases[] = {
        {new FakeCodec<kDesc, kOne, kOne, nullptr, false>(), {"gif"}},
        {new FakeCodec<kDesc, kGap, kOne, nullptr, false>(), {"a", "", "b"}},
        {new FakeCodec<kDesc, kTrail, kOne, nullptr, false>(), {"a", "b"}},
        {new FakeCodec<kDesc, kEmpty, kOne, nullptr, false>(), {""}},
    };
    for (Case& c : cases)
    {
        Strings list = GetCodecExtensions(*c.codec);
        ASSERT_EQ(list.Count(), c.parts.size());
        for (size_t i = 0; i < c.parts.size(); ++i)
            EXPECT_EQ(std::string(list[i].c_str()), c.parts[i]);
        // These codecs were never registered, so the test has to delete them itself.
        delete c.codec;
    }
}

TEST(PixelFormatChoice, ExactMatchThenLowestCostThenEarliest)
{
    // The order within each list matters, because the earliest entry wins when costs are equal.
    const PixelFormat bmp[] = {PixelFormat(10), PixelFormat(20), PixelFormat(21), PixelFormat(22)};
    const PixelFormat any[] = {PixelFormat(0)};
    const PixelFormat bgr[] = {PixelFormat(19), PixelFormat(20), PixelFormat(21), PixelFormat(22)};
    struct Case
    {
        const PixelFormat* list;
        uint32_t count;
        int source;
        int expected;
    } cases[] = {
        {bmp, 4, 22, 22}, // exact match
        {bmp, 4, 25, 20}, // 48 bit RGB: depth loss 248 ties with type 21, the earlier wins
        {bmp, 4, 12, 22}, // gray + alpha keeps its alpha in ARGB rather than losing it in gray
        {bmp, 4, 5, 20},  // paletted goes to RGB at no model cost
        {bmp, 4, 11, 10}, // 16-bit gray narrows to 8-bit gray
        {bmp, 4, 27, 22}, // 64 bit ARGB narrows to 32 bit ARGB
        {bmp, 4, 17, 22}, // ARGB 1555 keeps alpha
        {bmp, 4, 23, 20}, // CMYK prefers RGB
        {any, 1, 28, 28}, // a list of one type-0 entry accepts anything
        {bgr, 4, 20, 20}, {bgr, 4, 25, 19}, // RGB to BGR costs nothing either: the earlier entry
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindBestPixelFormat(c.list, c.count, PixelFormat(c.source)).GetTypeCode(), c.expected)
            << c.source;
    // Dropping alpha costs 2 * 65536 + 65280 = 196352, whereas widening 8-bit gray to 16 bits
    // costs 8. A match that keeps the alpha channel therefore beats one that merely has a closer
    // depth.
    EXPECT_EQ(PixelFormatCost(PixelFormat(12), PixelFormat(10)), 2u * 65536 + 65280);
    EXPECT_EQ(PixelFormatCost(PixelFormat(10), PixelFormat(11)), 8u);
}

// The job picks its output format before the encoder opens, and Open picks again from what
// it is given: the second pick must keep the first, or the encoder would convert the rows
// the job made for it.
TEST_F(FullRegistry, EveryEncoderKeepsTheFormatChosenForIt)
{
    // In this fixture tif, png and jpg are fakes whose list accepts anything; bmp, tga and
    // zelimage bring their own codecs' lists.
    for (const char* ext : {"tif", "png", "jpg", "bmp", "tga", "zelimage"})
    {
        FormatEncoder* encoder = CreateEncoderForExtension(ext);
        ASSERT_NE(encoder, nullptr) << ext;
        const PixelFormat* list = encoder->GetFormats();
        const bool any = encoder->GetFormatCount() == 1 && list[0] == 0;
        // Type 0 is left out because it is the entry for any format, not the format of a picture.
        for (int type = 1; type < kPixelFormatTypeCount; ++type)
        {
            const PixelFormat chosen = encoder->ChoosePixelFormat(PixelFormat(type));
            // Choosing again from the chosen format must return it unchanged.
            EXPECT_TRUE(encoder->ChoosePixelFormat(chosen) == chosen) << ext << " from " << type;
            bool listed = any;
            for (uint32_t i = 0; i < encoder->GetFormatCount() && !listed; ++i)
                listed = list[i] == chosen;
            EXPECT_TRUE(listed) << ext << " from " << type << " chose " << chosen.GetTypeCode();
        }
        DeleteFormat(&encoder);
    }
}

TEST(Registry, StandardOrderAndUnregisterEmpties)
{
    {
        // The inner scope ends the registry's life before the checks below, which need the state
        // after its destructor has run.
        StandardRegistry registry;
        std::vector<std::string> names;
        for (uint32_t i = 0; i < GetCodecCount(); ++i)
            names.push_back(GetCodec(i)->GetDescription().c_str());
        EXPECT_EQ(names, (std::vector<std::string>{
                             "Plugin", "Raw", "TIFF - Tagged Image File Format", "PNG - Portable Network Graphics",
                             "JPEG - JFIF Compliant", "PSD - Adobe Photoshop Document", "WebP", "EXR - EXR Documents",
                             "BMP - Windows Bitmap", "TGA - Truevision Targa", "GIF - Graphics Interchange Format",
                             "Printer", "ZelImage"}));
        // Position 0 is the plugin codec and position 11 the printer codec in the list above.
        EXPECT_TRUE(GetCodec(0)->IsInternal());
        EXPECT_FALSE(CodecCanRead(*GetCodec(0)));
        EXPECT_FALSE(CodecCanWrite(*GetCodec(11)));
    }
    EXPECT_EQ(GetCodecCount(), 0u);
    EXPECT_EQ(FindCodecByExtension("bmp"), nullptr);
}

TEST(ZelImageCodecTest, EncoderSwallowsRowsAndDecoderNeverOpens)
{
    StandardRegistry registry;
    // One memory file serves the encoder and then the decoder, so it is closed only at the very
    // end.
    ZelFile* file = MemFile::Create();
    FormatEncoder* encoder = CreateEncoderForExtension("zelimage");
    ASSERT_NE(encoder, nullptr);
    tc::ImageInfo info;
    info.Set(3, 2, PixelFormat(25), 96, 96);
    ASSERT_TRUE(encoder->Open(file, info, 1, 1));
    EXPECT_TRUE(encoder->GetImageInfo()->GetPixelFormat() ==
                19); // BGR costs no more than RGB and comes first
    // This row has the 48-bit source format and the next one 24-bit RGB, while the encoder settled
    // on type 19. Both are accepted, so a row need not have the encoder's own format.
    ImageRow wide(3, PixelFormat(25));
    std::memset(wide.GetData(), 0x40, wide.GetByteCount());
    ImageRow rgb(3, PixelFormat(20));
    EXPECT_TRUE(encoder->WriteNextRow(wide));
    EXPECT_TRUE(encoder->WriteNextRow(rgb));
    // The picture was opened with a height of 2, so a third row is refused.
    EXPECT_FALSE(encoder->WriteNextRow(rgb));
    // The rows were accepted, yet not a single byte reached the file.
    EXPECT_EQ(file->Length(), 0);
    encoder->Close(false);
    DeleteFormat(&encoder);

    FormatDecoder* decoder = CreateDecoderForFile(FindCodecByExtension("zelimage"), file);
    ASSERT_NE(decoder, nullptr);
    EXPECT_FALSE(decoder->Open());
    EXPECT_EQ(decoder->GetState(), FormatBase::kFailed);
    DeleteFormat(&decoder);
    file->Close();
}

TEST(WholeImage, LoadFromMemoryAndHeaderOnly)
{
    StandardRegistry registry;
    const Bytes bmp = SmallBmp();
    // Type 0 asks for no conversion, so the image keeps the 24-bit format of the file.
    ZelImage* image = LoadImageFromMemory(bmp.data(), int(bmp.size()), PixelFormat(0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 2u);
    EXPECT_TRUE(image->format == 20);
    // Bottom-up file: the second stored row is the top image row.
    EXPECT_EQ(static_cast<uint8_t*>(image->data)[0], 7);
    delete image;

    image = LoadImageFromMemory(bmp.data(), int(bmp.size()), PixelFormat(22));
    ASSERT_NE(image, nullptr);
    const uint8_t* p = static_cast<uint8_t*>(image->data);
    // The top row's first pixel keeps its three bytes and gains an alpha of 255, since the file
    // has none.
    EXPECT_EQ(Bytes(p, p + 4), (Bytes{7, 8, 9, 255}));
    // The loaded image belongs to the caller, who deletes it after use.
    delete image;

    ZelFile* file = OpenMemory(bmp);
    tc::ImageInfo info;
    EXPECT_TRUE(ReadImageInfo(file, info, 1, String("bmp")));
    // The position is back at the start, which is why the same file can be read again on the next
    // line.
    EXPECT_EQ(file->Tell(), 0);
    EXPECT_TRUE(ReadImageInfo(file, info, 1, String()));
    EXPECT_EQ(info.width, 2);
    EXPECT_TRUE(info.GetPixelFormat() == 20);
    EXPECT_FALSE(ReadImageInfo(file, info, 1, String("nosuch")));
    // A named codec is used as asked: the BMP content makes the TGA codec fail, and detection does
    // not step in to find the right one.
    EXPECT_FALSE(ReadImageInfo(file, info, 1, String("tga")));
    file->Close();
}
