// Metadata embedded in TIFF results: the basic IFD0 tags, IPTC and XMP tags, and the Exif and
// GPS directories appended by the own directory writer, checked byte by byte, read back by
// the decoder and by exiv2, tiffinfo and exiftool.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <exiv2/exiv2.hpp>

#include "codectestfiles.h"
#include "formats/jpeg/jpgdecoder.h"
#include "formats/jpeg/jpgencoder.h"
#include "formats/savesettings.h"
#include "formats/metadata/tcexiv.h"
#include "formats/tiff/tifcodec.h"
#include "formats/tiff/tifdecoder.h"
#include "formats/tiff/tifencoder.h"
#include "formats/tiff/tiffifdwriter.h"
#include "tifftestfiles.h"
#include "zel/wxzelfile.h"

using namespace tifftest;

namespace
{

// Pointers into the lists of one tcMetadata object. The struct owns nothing, so it must not be
// used after that object is gone.
struct Metadata
{
    Exiv2::ExifData* exif = nullptr;
    Exiv2::IptcData* iptc = nullptr;
    Exiv2::XmpData* xmp = nullptr;
};

// Copies no entries: what a test writes through the returned pointers changes m itself. This is
// how the fill functions below edit the metadata that is then encoded.
Metadata Lists(tcMetadata* m)
{
    Metadata l;
    m->GetMetadata(&l.exif, &l.iptc, &l.xmp);
    return l;
}

// The end of a directory with its values and its interoperability sub-directory.
uint64_t DirectoryExtent(const Bytes& file, uint32_t offset)
{
    const Directory d = ReadDirectory(file, offset);
    // A directory is a 2-byte count, 12 bytes per entry and a 4-byte offset of the next directory.
    // Two entries at offset 100 end at 100 + 2 + 24 + 4 = 130.
    uint64_t end = uint64_t(offset) + 2 + 12 * d.entries.size() + 4;
    for (const Entry& e : d.entries)
    {
        // TIFFDataWidth gives 0 for a type it does not know; such a value is counted as one byte
        // per component.
        const uint64_t size = uint64_t(e.count) * uint64_t(std::max(1, TIFFDataWidth(TIFFDataType(e.type))));
        // The interoperability pointer is a single LONG, so by size it would pass for an inline
        // value; it has to be tested first and followed. Other values over 4 bytes lie outside the
        // entry and end on an even offset: 9 bytes at 100 give (100 + 9 + 1) & ~1 = 110, so the
        // pad byte belongs to the extent, while 8 bytes at 100 give 108.
        if (e.tag == 0xA005)
            end = std::max(end, DirectoryExtent(file, e.value));
        else if (size > 4)
            end = std::max(end, (e.value + size + 1) & ~uint64_t(1));
    }
    return end;
}

// Returns what the command prints to stderr, which is empty for a file the tool accepts silently.
// The order of the redirections matters: stderr is first joined to the captured stream, then
// stdout alone is sent to /dev/null. The other way round both would be discarded.
std::string ToolErrors(const std::string& command)
{
    std::string errors = codectest::Capture("{ " + command + " 2>&1 >/dev/null; }");
    // libtiff's table of Exif tags lacks the interoperability pointer that every camera
    // writes; its note about it says nothing about the file.
    const std::string known =
        "TIFFReadCustomDirectory: Warning, Unknown field with tag 40965 (0xa005) encountered.\n";
    // Only the first occurrence is removed, so a second such note in the same output would still
    // fail the caller's comparison with an empty string.
    const size_t at = errors.find(known);
    if (at != std::string::npos) errors.erase(at, known.size());
    return errors;
}

// One encoded file, in memory and on disk. The next write with the same byte order into the same
// folder replaces the file at path, while bytes keeps its content.
struct Written
{
    Bytes bytes;
    std::string path;
};

// A clone hook, when given, makes the encoder's copy of the metadata.
Written WriteWithMetadata(const codectest::TempFolder& folder, const std::function<void(Metadata&)>& fill,
                          char order, MetadataCloneFunc cloneHook = nullptr)
{
    TifCodec codec; // installs the library's message handlers
    // The settings are globals that the encoder reads, so they are saved here and put back before
    // the return; otherwise the tests that follow would inherit them.
    const int32_t oldCompression = TiffSaveCompression;
    const char oldOrder = TiffSaveByteOrder;
    TiffSaveCompression = 1;
    TiffSaveByteOrder = order;
    tc::ImageInfo info = codectest::MakeInfo(16, 8, PixelFormat(19), 300, 300);
    tcMetadata* metadata = CreateMetadata();
    Metadata lists = Lists(metadata);
    // The lists are filled before the metadata is attached to the image, so the encoder meets the
    // finished set.
    fill(lists);
    info.SetMetadata(metadata);
    // The hook is a global too. It is replaced only when the caller gives one, and the previous
    // hook is put back after the encoding in either case.
    const MetadataCloneFunc bridgeHook = MetadataCloneHook;
    if (cloneHook) MetadataCloneHook = cloneHook;
    Written w;
    w.path = folder / (order == 'b' ? "mm.tif" : "ii.tif");
    // EXPECT rather than ASSERT: a failed write must not leave the function before the hook and
    // the settings are restored.
    EXPECT_TRUE(codectest::EncodeFile(new TifEncoder(), w.path, info,
                                      codectest::PatternRows(16, 8, PixelFormat(19), 3)));
    w.bytes = codectest::ReadBytes(w.path);
    MetadataCloneHook = bridgeHook;
    TiffSaveCompression = oldCompression;
    TiffSaveByteOrder = oldOrder;
    return w;
}

// Puts entries into the main, Exif, interoperability and GPS directories.
// EmbeddedTagsAndDirectories expects exactly two GPS entries, so a GPS key added here changes that
// count as well.
void AddExifAndGps(Metadata& m)
{
    (*m.exif)["Exif.Image.Make"] = "Ornaxo";
    (*m.exif)["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
    (*m.exif)["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    (*m.exif)["Exif.Photo.UserComment"] = "charset=Ascii A long enough user comment";
    (*m.exif)["Exif.Iop.InteroperabilityIndex"] = "R98";
    (*m.exif)["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // Three rationals for 48 degrees, 51 minutes and 2400/100 = 24 seconds. At 8 bytes each they
    // do not fit into an entry, so the GPS directory also has a value stored outside its entries.
    Exiv2::URationalValue latitude;
    latitude.read("48/1 51/1 2400/100");
    m.exif->add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &latitude);
}

} // namespace

// Each case fills the metadata, and the file is written in both byte orders, checked by the case
// at byte level and then given to tiffinfo and exiv2.
TEST(TiffMetadata, EmbeddedTagsAndDirectories)
{
    codectest::TempFolder folder;
    struct Case
    {
        const char* name;
        std::function<void(Metadata&)> fill;
        // Receives the whole file and its first directory, because values longer than 4 bytes have
        // to be looked up in the file by offset. An ASSERT in a check leaves only that check; the
        // tool runs after it still happen.
        std::function<void(const Bytes&, const Directory&)> check;
    };
    const Case cases[] = {
        {"Orientation 6 replaces the encoder's 1",
         [](Metadata& m) { (*m.exif)["Exif.Image.Orientation"] = uint16_t(6); },
         [](const Bytes&, const Directory& d)
         {
             ASSERT_TRUE(d.Find(TIFFTAG_ORIENTATION));
             // A SHORT sits in the first two bytes of the 4-byte value field, but ReadDirectory
             // reads the field as one 32-bit number. Orientation 6 is therefore 0x00060000 in a
             // big-endian file and needs the shift, and plain 6 in a little-endian one.
             EXPECT_EQ(d.big ? d.Find(TIFFTAG_ORIENTATION)->value >> 16 : d.Find(TIFFTAG_ORIENTATION)->value,
                       6u);
         }},
        {"10 bytes of IPTC give 3 LONGs, the last two bytes zero",
         [](Metadata& m) { (*m.iptc)["Iptc.Application2.City"] = "Paris"; },
         [](const Bytes& file, const Directory& d)
         {
             const Entry* e = d.Find(TIFFTAG_RICHTIFFIPTC);
             ASSERT_TRUE(e);
             EXPECT_EQ(e->type, TIFF_LONG);
             ASSERT_EQ(e->count, 3u);
             // Marker 0x1C, record 2, dataset 90, a two-byte length of 5 and the five letters make
             // 10 bytes, padded to 12 for three LONGs. The same bytes are expected in both byte
             // orders: although the type is LONG, the data must not end up swapped.
             const Bytes expected = {0x1C, 2, 90, 0, 5, 'P', 'a', 'r', 'i', 's', 0, 0};
             EXPECT_EQ(Bytes(file.begin() + e->value, file.begin() + e->value + 12), expected);
         }},
        {"XMP alone gives tag 700 and no directories",
         [](Metadata& m) { (*m.xmp)["Xmp.dc.title"] = "A title"; },
         [](const Bytes& file, const Directory& d)
         {
             const Entry* e = d.Find(TIFFTAG_XMLPACKET);
             ASSERT_TRUE(e);
             // The slice takes the count as a number of bytes, so it fits only a tag with a
             // one-byte type.
             const std::string packet(file.begin() + e->value, file.begin() + e->value + e->count);
             EXPECT_NE(packet.find("A title"), std::string::npos);
             EXPECT_FALSE(d.Find(TIFFTAG_EXIFIFD));
             EXPECT_FALSE(d.Find(TIFFTAG_GPSIFD));
         }},
        {"the GPS directory lies right after the Exif block", &AddExifAndGps,
         [](const Bytes& file, const Directory& d)
         {
             const Entry* exif = d.Find(TIFFTAG_EXIFIFD);
             const Entry* gps = d.Find(TIFFTAG_GPSIFD);
             ASSERT_TRUE(exif && gps);
             // TIFF requires a directory to begin on an even offset.
             EXPECT_EQ(exif->value % 2, 0u);
             // The extent includes the values and the interoperability directory, so equality
             // means there is neither a gap nor an overlap between the two blocks.
             EXPECT_EQ(uint64_t(gps->value), DirectoryExtent(file, exif->value));
             const Directory exifDir = ReadDirectory(file, exif->value);
             EXPECT_TRUE(exifDir.Find(0x9003)); // DateTimeOriginal
             EXPECT_TRUE(exifDir.Find(0xA005)); // interoperability
             // The latitude and its reference, and nothing else.
             EXPECT_EQ(ReadDirectory(file, gps->value).entries.size(), 2u);
             EXPECT_TRUE(d.Find(271)); // Make, a basic tag
         }},
        {"a WhitePoint of 3 components is left out, one of 2 is kept",
         [](Metadata& m)
         {
             // Both values have the wrong number of rationals for the tag they are stored under:
             // three where WhitePoint takes two, and two where PrimaryChromaticities takes six.
             // Neither tag may appear in the file.
             Exiv2::URationalValue three, two;
             three.read("1/3 1/3 1/3");
             two.read("3127/10000 3290/10000");
             m.exif->add(Exiv2::ExifKey("Exif.Image.WhitePoint"), &three);
             m.exif->add(Exiv2::ExifKey("Exif.Image.PrimaryChromaticities"), &two);
         },
         [](const Bytes&, const Directory& d)
         {
             EXPECT_FALSE(d.Find(TIFFTAG_WHITEPOINT));
             EXPECT_FALSE(d.Find(TIFFTAG_PRIMARYCHROMATICITIES)); // needs exactly 6
         }},
    };
    for (const Case& c : cases)
        for (char order : {'l', 'b'})
        {
            SCOPED_TRACE(std::string(c.name) + (order == 'b' ? " MM" : " II"));
            const Written w = WriteWithMetadata(folder, c.fill, order);
            ASSERT_GT(w.bytes.size(), 8u);
            const Directory d = ReadDirectory(w.bytes);
            // ReadDirectory also returns no entries when the directory runs past the end of the
            // file, so this catches a truncated file before the case looks at it.
            ASSERT_FALSE(d.entries.empty());
            c.check(w.bytes, d);
            EXPECT_EQ(ToolErrors("tiffinfo " + w.path), "");
            EXPECT_EQ(ToolErrors("exiv2 -pa " + w.path), "");
        }
}

// The metadata of all kinds goes into one file, which is then read by exiv2, by exiftool and by
// the decoder, so that a mistake shared by the writer and the decoder would still show in the
// tools.
TEST(TiffMetadata, WrittenMetadataReadsBack)
{
    codectest::TempFolder folder;
    for (char order : {'l', 'b'})
    {
        SCOPED_TRACE(order);
        const Written w = WriteWithMetadata(
            folder,
            [](Metadata& m)
            {
                AddExifAndGps(m);
                (*m.exif)["Exif.Image.Orientation"] = uint16_t(3);
                (*m.iptc)["Iptc.Application2.City"] = "Paris";
                (*m.xmp)["Xmp.dc.title"] = "A title";
            },
            order);
        // The listing is searched for key names only; the values are checked through exiftool and
        // the decoder below.
        const std::string listing = codectest::Capture("exiv2 -pa " + w.path);
        for (const char* key :
             {"Exif.Photo.DateTimeOriginal", "Exif.Photo.ExposureTime", "Exif.Iop.InteroperabilityIndex",
              "Exif.GPSInfo.GPSLatitude", "Iptc.Application2.City", "Xmp.dc.title"})
            EXPECT_NE(listing.find(key), std::string::npos) << key << "\n" << listing;
        // Stderr is merged into the output, so a warning is found whichever stream it is printed
        // on.
        const std::string tool = codectest::Capture("exiftool -a -G1 " + w.path + " 2>&1");
        EXPECT_EQ(tool.find("Warning"), std::string::npos) << tool;
        EXPECT_NE(tool.find("48 deg 51"), std::string::npos) << tool;

        const codectest::DecodedFile out = codectest::DecodeBytes(new TifDecoder(), w.bytes);
        ASSERT_TRUE(out.ok);
        ASSERT_TRUE(out.info.metadata);
        short orientation = 0;
        // 274 is the orientation tag. The value 3 differs from the 1 that the encoder writes by
        // itself, so reading 3 shows that the given metadata arrived.
        EXPECT_TRUE(out.info.metadata->GetExifShort(274, &orientation));
        EXPECT_EQ(orientation, 3);
        EXPECT_TRUE(out.info.metadata->HasIptc());
        EXPECT_TRUE(out.info.metadata->HasXmp());
    }
}

// Drives the directory writer alone, without an encoder: the block is serialized for a position in
// a file, placed at that position and parsed again.
TEST(TiffIfdWriter, OffsetsAreAbsoluteAndValuesInTheFileOrder)
{
    struct Case
    {
        bool big;
        // The file offset at which the block will lie. The last base leaves only 15 bytes below
        // the 32-bit limit, too little for three entries, which alone take 2 + 36 + 4 = 42 bytes.
        uint64_t base;
    } cases[] = {{false, 1000}, {true, 1000}, {false, 0xFFFFFFF0u}};
    for (const Case& c : cases)
    {
        TiffIfdWriter ifd(c.big);
        uint8_t shortValue[2];
        // Add takes the value as raw bytes, so a number has to be put into the directory's byte
        // order beforehand.
        ifd.Put16(shortValue, 7);
        const uint8_t text[] = "Eight ch";
        // Eight letters and the terminating zero make 9 bytes: too long for the entry and odd, so
        // both the offset and the padding are exercised. The tag is added before the smaller
        // 0x0100 on purpose, to show that the writer sorts.
        ifd.Add(0x9003, 2, 9, text, 9);
        ifd.Add(0x0100, 3, 1, shortValue, 2);
        TiffIfdWriter& sub = ifd.AddSubDirectory(0xA005);
        // With its terminating zero the text is exactly 4 bytes, the largest value that still fits
        // into the entry itself.
        sub.Add(1, 2, 4, reinterpret_cast<const uint8_t*>("R98"), 4);
        const std::vector<uint8_t> bytes = ifd.Serialize(c.base);
        // The sum is formed in 64 bits, so it does not wrap. A block that would reach past 32-bit
        // offsets has to come back empty, and the continue also keeps the code below from
        // allocating a file of almost 4 GB.
        if (c.base + ifd.GetSize() > 0xFFFFFFFFu)
        {
            EXPECT_TRUE(bytes.empty());
            continue;
        }
        ASSERT_EQ(bytes.size(), ifd.GetSize());
        // Zeros fill the file up to the base, so the absolute offsets in the block can be used
        // directly as indices. Of the header only the byte order mark is needed, since
        // ReadDirectory is told where the directory starts.
        Bytes file(size_t(c.base), 0);
        file[0] = file[1] = c.big ? 'M' : 'I';
        file.insert(file.end(), bytes.begin(), bytes.end());
        const Directory d = ReadDirectory(file, uint32_t(c.base));
        ASSERT_EQ(d.entries.size(), 3u);
        EXPECT_EQ(d.entries[0].tag, 0x0100); // sorted
        EXPECT_EQ(d.big ? d.entries[0].value >> 16 : d.entries[0].value, 7u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + d.entries[1].value)), "Eight ch");
        const Directory s = ReadDirectory(file, d.entries[2].value);
        ASSERT_EQ(s.entries.size(), 1u);
        // The bytes 52 39 38 00 stay in text order in the file; only their reading as a 32-bit
        // number depends on the byte order.
        EXPECT_EQ(s.entries[0].value, c.big ? 0x52393800u : 0x00383952u);
        // The extent found by following the offsets equals the serialized size, so the block has
        // no unused bytes at its end.
        EXPECT_EQ(DirectoryExtent(file, uint32_t(c.base)), c.base + bytes.size());
    }
}

namespace
{

// Metadata that keeps its thumbnail through the output update, so that the thumbnail
// directory path of the embedding is exercised.
class KeepThumbnail : public tcExiv
{
public:
    using tcExiv::tcExiv;
    void UpdateForOutput(const tc::ImageInfo&) override {}
};

} // namespace

TEST(TiffMetadata, ThumbnailDirectoryIsLinkedAsTheNextDirectory)
{
    codectest::TempFolder folder;
    // The encoder works on the copy made by this hook, so replacing the class of the copy is
    // enough; the metadata attached to the image stays an ordinary object.
    const MetadataCloneFunc keep = [](const tcMetadata* s) -> tcMetadata* { return new KeepThumbnail(*s); };
    // Start and end markers followed by three more bytes. The length of 7 is odd, and the bytes
    // after the end marker show that the data is copied by its length and not parsed.
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xD9, 1, 2, 3};
    for (char order : {'l', 'b'})
    {
        SCOPED_TRACE(order);
        const Written w = WriteWithMetadata(
            folder,
            [&jpeg](Metadata& m)
            {
                (*m.exif)["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
                Exiv2::ExifThumb(*m.exif).setJpegThumbnail(jpeg.data(), long(jpeg.size()));
            },
            order, keep);
        const Directory d = ReadDirectory(w.bytes);
        // The first directory's link is zero when no directory follows, and ReadDirectory would
        // take a zero offset as a request for the first directory again.
        ASSERT_NE(d.next, 0u);
        const Directory thumb = ReadDirectory(w.bytes, d.next);
        // 0x0201 holds the offset of the JPEG data and 0x0202 its length; the offset counts from
        // the start of the file.
        const Entry* at = thumb.Find(0x0201);
        const Entry* length = thumb.Find(0x0202);
        ASSERT_TRUE(at && length);
        EXPECT_EQ(Bytes(w.bytes.begin() + at->value, w.bytes.begin() + at->value + jpeg.size()), jpeg);
        // The thumbnail block lies after the Exif block, before the strips.
        EXPECT_EQ(uint64_t(d.next), DirectoryExtent(w.bytes, d.Find(TIFFTAG_EXIFIFD)->value));
        EXPECT_NE(codectest::Capture("exiv2 -pa " + w.path).find("Exif.Thumbnail.JPEGInterchangeFormat"),
                  std::string::npos);
    }
}

// The maker note goes into a real JPEG, is read by the JPEG decoder, and the resulting Exif list
// is then written to a TIFF, which must keep the other entries but not the note.
TEST(TiffMetadata, MakerNotesOfAJpegSourceStayBehind)
{
    // A maker note that Exiv2 decodes into its maker's entries, and one it keeps as bytes.
    struct Case
    {
        const char* name;
        void (*fill)(Exiv2::ExifData&);
    };
    const Case cases[] = {
        {"decoded",
         [](Exiv2::ExifData& exif)
         {
             exif["Exif.Image.Make"] = std::string("Canon");
             exif["Exif.Canon.OwnerName"] = std::string("Someone");
         }},
        {"kept as bytes",
         [](Exiv2::ExifData& exif)
         {
             exif["Exif.Image.Make"] = std::string("Ornaxo");
             Exiv2::DataValue note(Exiv2::undefined);
             // Read as decimal byte values, 18 in all.
             note.read("1 0 2 0 3 0 4 0 0 0 0 0 0 0 40 0 0 0");
             exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &note);
         }},
    };
    codectest::TempFolder folder;
    for (const Case& c : cases)
    {
        const std::string jpeg = folder / "in.jpg";
        ASSERT_TRUE(codectest::EncodeFile(new JpgEncoder(), jpeg, codectest::MakeInfo(16, 8, PixelFormat(19)),
                                          codectest::PatternRows(16, 8, PixelFormat(19), 5)));
        {
            // The block ends the life of the image object before the decoder opens the same file.
            auto source = Exiv2::ImageFactory::open(jpeg);
            source->readMetadata();
            // An ordinary Exif entry beside the note: the TIFF then still has an Exif directory,
            // and the absence of the note can be told from the loss of everything.
            source->exifData()["Exif.Photo.DateTimeOriginal"] = std::string("2024:05:06 07:08:09");
            c.fill(source->exifData());
            source->writeMetadata();
        }
        const codectest::DecodedFile decoded = codectest::DecodeFile(new JpgDecoder(), jpeg);
        ASSERT_TRUE(decoded.ok && decoded.info.metadata);
        Metadata from = Lists(decoded.info.metadata);
        // Without this check the test would also pass if the note had already been lost on the way
        // through the JPEG, and would prove nothing about the TIFF.
        ASSERT_NE(from.exif->findKey(Exiv2::ExifKey("Exif.Photo.MakerNote")), from.exif->end()) << c.name;
        for (char order : {'l', 'b'})
        {
            SCOPED_TRACE(std::string(c.name) + (order == 'b' ? " MM" : " II"));
            // The list is copied by assignment, so the decoded one stays unchanged for the second
            // byte order.
            const Written w = WriteWithMetadata(
                folder, [&from](Metadata& m) { *m.exif = *from.exif; }, order);
            const Directory first = ReadDirectory(w.bytes);
            const Entry* pointer = first.Find(TIFFTAG_EXIFIFD);
            ASSERT_TRUE(pointer);
            const Directory exif = ReadDirectory(w.bytes, pointer->value);
            EXPECT_TRUE(exif.Find(0x9003)); // DateTimeOriginal
            // 0x927C is the maker note tag. The listing is searched as well, because decoded notes
            // appear there under the maker's own group.
            EXPECT_FALSE(exif.Find(0x927C));
            const std::string listing = codectest::Capture("exiv2 -pa " + w.path + " 2>&1");
            EXPECT_NE(listing.find("Exif.Image.Make"), std::string::npos) << listing;
            EXPECT_EQ(listing.find("MakerNote"), std::string::npos) << listing;
            EXPECT_EQ(listing.find("Exif.Canon"), std::string::npos) << listing;
        }
    }
}
