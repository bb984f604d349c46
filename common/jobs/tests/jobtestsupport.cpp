/*
 * Puts the toolkit and job services in place for the whole test binary, makes the BMP sources, and
 * supplies a codec that can be told to fail. A global environment registers the codec's factory
 * once the services are up. The encoders read one shared control record as they work, so a test
 * fills it in before starting a job and resets it afterwards. Sources are built in memory as
 * strings and written in one go, while images are read back through the toolkit's own loader.
 */
#include "common/jobs/tests/jobtestsupport.h"

#include <cstdio>

#include <gtest/gtest.h>
#include <wx/log.h>

#include "common/jobs/cmdlinesetup.h"
#include "common/jobs/jobservices.h"
#include "formats/bmp/bmpencoder.h"
#include "formats/codecregistry.h"
#include "testsupport/toolkitenvironment.h"
#include "zel/wxzelfilesys.h"
#include "zel/zelfile.h"
#include "zel/zelimage.h"

namespace jobtest
{

namespace
{

FailingCodecControl control;

class FailingEncoder : public BmpEncoder
{
public:
    bool WriteRow(const ImageRow& row) override
    {
        const int32_t r = int32_t(rowCounter);
        // The callback runs before the failure check, so a test also sees the row that is then
        // refused.
        if (control.onRow) control.onRow(r);
        if (r == control.failRow) return false;
        return BmpEncoder::WriteRow(row);
    }
    void CloseFormat(bool finish) override
    {
        if (finish && control.onClose) control.onClose();
        if (finish && control.failClose)
        {
            ReportError("File write error (disk full?)");
            // Set before the base class closes the format, so that it runs with the failure
            // already recorded.
            state = kFailed;
        }
        BmpEncoder::CloseFormat(finish);
    }
};

class FailingCodec : public FormatCodec
{
public:
    String GetDescription() const override { return String("Failing test format"); }
    FormatDecoder* CreateDecoder() const override { return nullptr; }
    FormatEncoder* CreateEncoder() const override { return new FailingEncoder(); }
    String GetExtensions() const override { return String("failk"); }
    static FormatCodec* Create() { return new FailingCodec(); }
};

class JobEnvironment : public testsupport::ToolkitEnvironment
{
public:
    void SetUp() override
    {
        ToolkitEnvironment::SetUp();
        wxLog::SetLogLevel(wxLOG_Error);
        InitJobServices();
        RegisterCodec(&FailingCodec::Create);
    }
    void TearDown() override
    {
        ShutdownJobServices();
        ToolkitEnvironment::TearDown();
    }
};

// The initialiser registers the environment during static initialisation, before the tests run.
// googletest owns the object and deletes it.
const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new JobEnvironment);

void Put16(std::string& s, uint32_t v)
{
    // Low byte first, whatever the byte order of the host: Put32 writes 54 as 36 00 00 00 in hex.
    s += char(v & 255);
    s += char((v >> 8) & 255);
}

void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

} // namespace

FailingCodecControl& FailingCodec()
{
    return control;
}

uint8_t PatternValue(int x, int y, int c)
{
    // Wraps at 256: (10, 5) in channel 2 gives 70 + 65 + 120 + 10 = 265, stored as 9.
    return uint8_t((x * 7 + y * 13 + c * 60 + (x * y) / 5) & 255);
}

bool WriteBmp(const wxString& path, int width, int height)
{
    // BMP rows are padded to a multiple of four bytes: a width of 37 has 111 bytes of pixels and
    // rowBytes of 112.
    const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
    std::string s = "BM";
    Put32(s, 54 + rowBytes * uint32_t(height));
    Put32(s, 0);
    Put32(s, 54);
    Put32(s, 40);
    Put32(s, uint32_t(width));
    Put32(s, uint32_t(height));
    Put16(s, 1);
    Put16(s, 24);
    Put32(s, 0);
    Put32(s, rowBytes * uint32_t(height));
    Put32(s, 3780);
    Put32(s, 3780);
    Put32(s, 0);
    Put32(s, 0);
    // A positive height in the header means that rows are stored bottom up, so the last one goes
    // first.
    for (int y = height - 1; y >= 0; --y)
    {
        std::string row;
        for (int x = 0; x < width; ++x)
            for (int c = 2; c >= 0; --c) // blue, green, red
                row += char(PatternValue(x, y, c));
        row.resize(rowBytes, '\0');
        s += row;
    }
    return WriteFileBytes(path, s);
}

ZelImage* LoadImage(const wxString& path)
{
    FileSys* fs = wxZelFileSys::Create();
    ZelFile* file = fs->OpenRead(path);
    delete fs;
    if (!file) return nullptr;
    ZelImage* image = LoadImageFromFile(file, PixelFormat(0));
    file->Close();
    return image;
}

std::string ReadFileBytes(const wxString& path)
{
    std::string bytes;
    FILE* f = std::fopen(path.utf8_str(), "rb");
    // A file that cannot be opened reads as empty, just like an empty one.
    if (!f) return bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

bool WriteFileBytes(const wxString& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.utf8_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose writes out what is still buffered, so its result counts too. It stands first in the
    // condition so that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

int32_t Configure(FilterDoc& doc, const wxString& commandLine)
{
    return ConfigureDocFromString(commandLine, &doc, 0);
}

} // namespace jobtest
