/*
 * Builds BMP and TGA images as byte vectors, row by row from a pixel function, and writes each to
 * disk in one call. The two BMP writers append the palette and rows that BmpHeader has already
 * counted in its sizes. The global environment creates the temporary folder before the first test
 * and drops it after the last, so TempPath works only in between. LogRecorder stands in for the
 * active log target while it lives.
 */
#include "src/cache/tests/sourcetestfiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "formats/standardcodecs.h"
#include "src/cache/memcache.h"
#include "src/cache/openprogress.h"
#include "testsupport/tempfolder.h"
#include "testsupport/toolkitenvironment.h"

namespace
{

void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// Low half first, so the bytes come out little-endian on any host: 0x11223344 is stored as 44 33
// 22 11.
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failed close counts as a failure too:
    // buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> BmpHeader(int width, int height, int bits, uint32_t paletteEntries, uint32_t rowBytes)
{
    // The pixel offset includes a palette that the caller still has to append: 54 bytes without
    // one, 1078 with 256 entries (54 + 1024).
    const uint32_t offset = 14 + 40 + paletteEntries * 4;
    const uint32_t imageBytes = rowBytes * uint32_t(height);
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, offset + imageBytes);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, uint32_t(width));
    Put32(b, uint32_t(height));
    Put16(b, 1);
    Put16(b, uint32_t(bits));
    Put32(b, 0);
    Put32(b, imageBytes);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, paletteEntries);
    Put32(b, 0);
    return b;
}

// The folder of this run's files; it goes with the run.
std::unique_ptr<testsupport::TempFolder> s_folder;

// Sets the toolkit up once for the whole binary and registers the codecs.
class SourceEnvironment : public testsupport::ToolkitEnvironment
{
public:
    void SetUp() override
    {
        ToolkitEnvironment::SetUp();
        RegisterStandardCodecs();
        s_folder = std::make_unique<testsupport::TempFolder>("ovsource_");
    }
    void TearDown() override
    {
        // As the program does when its services shut down: decodes still running are stopped,
        // and the threads of those let go (which are joined only where no lock is held) are
        // joined here, before the toolkit and the process's statics go. A decode thread left
        // unjoined is still in the toolkit's thread exit while the statics it uses are destroyed.
        ResetImageCaches();
        s_folder.reset();
        UnregisterAllCodecs();
        ToolkitEnvironment::TearDown();
    }
};

const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new SourceEnvironment);

} // namespace

uint32_t PatternPixel(int x, int y)
{
    // Red depends on x alone and green on y alone, and both repeat every 256 pixels. (0, 0) gives
    // 0x0B0700 and (256, 0) gives 0x0B0765: only blue moves, through the x >> 8 term.
    return (uint32_t(x * 37 + 11) & 0xFF) << 16 | (uint32_t(y * 53 + 7) & 0xFF) << 8 |
           (uint32_t(x * 5 + y * 3 + (x >> 8) * 101 + (y >> 8) * 29) & 0xFF);
}

bool WriteBmp24(const std::string& path, int width, int height, const PixelFn& pixel)
{
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, rounded up to 16, so
    // one zero follows them.
    const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
    std::vector<uint8_t> b = BmpHeader(width, height, 24, 0, rowBytes);
    b.reserve(b.size() + size_t(rowBytes) * height);
    for (int y = height - 1; y >= 0; --y)
    {
        for (int x = 0; x < width; ++x)
        {
            const uint32_t c = pixel(x, y);
            b.push_back(uint8_t(c));
            b.push_back(uint8_t(c >> 8));
            b.push_back(uint8_t(c >> 16));
        }
        for (uint32_t pad = uint32_t(width) * 3; pad < rowBytes; ++pad)
            b.push_back(0);
    }
    return WriteAll(path, b);
}

bool WriteBmp8(const std::string& path, int width, int height, const std::vector<uint32_t>& palette,
               const std::function<uint8_t(int x, int y)>& index)
{
    const uint32_t rowBytes = (uint32_t(width) + 3) & ~3u;
    std::vector<uint8_t> b = BmpHeader(width, height, 8, uint32_t(palette.size()), rowBytes);
    for (uint32_t c : palette)
        Put32(b, c & 0xFFFFFF);
    for (int y = height - 1; y >= 0; --y)
    {
        for (int x = 0; x < width; ++x)
            b.push_back(index(x, y));
        for (uint32_t pad = uint32_t(width); pad < rowBytes; ++pad)
            b.push_back(0);
    }
    return WriteAll(path, b);
}

bool WriteTga32(const std::string& path, int width, int height, const PixelFn& pixel)
{
    std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, uint32_t(width));
    Put16(b, uint32_t(height));
    b.push_back(32);
    b.push_back(0x28); // top-down, 8 alpha bits
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
            Put32(b, pixel(x, y));
    }
    return WriteAll(path, b);
}

std::string TempPath(const std::string& name)
{
    static std::atomic<int> counter{0};
    // The running number keeps two calls with the same name apart ("0_a.bmp", "1_a.bmp"). No file
    // is created here.
    return *s_folder / (std::to_string(counter++) + "_" + name);
}

void ShiftFileTime(const std::string& path, int seconds)
{
    std::error_code ec;
    // Errors go to ec and are dropped, so nothing is thrown and the caller is not told when the
    // file is missing. Negative seconds move the time into the past.
    const auto t = std::filesystem::last_write_time(path, ec);
    std::filesystem::last_write_time(path, t + std::chrono::seconds(seconds), ec);
}

LogRecorder::LogRecorder()
{
    previous = wxLog::SetActiveTarget(this);
}

LogRecorder::~LogRecorder()
{
    // Recorders may be nested, but have to be destroyed in reverse order, or a dead one becomes
    // the active target again.
    wxLog::SetActiveTarget(previous);
}

bool LogRecorder::Contains(const wxString& part) const
{
    for (const wxString& m : messages)
    {
        if (m.Contains(part)) return true;
    }
    return false;
}

void LogRecorder::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& /*info*/)
{
    // A lower level is more severe, so this keeps errors and fatal errors and drops warnings;
    // nothing is passed on to the previous target.
    if (level <= wxLOG_Error) messages.push_back(msg);
}
