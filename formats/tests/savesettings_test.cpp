/*
 * Stores one text value at a time in the shared configuration, runs LoadSaveFormatSettings and
 * compares all five global save settings with the expected ones. Checking the four other settings
 * too shows when an entry changes a setting it does not belong to. The fixture first points the
 * configuration paths into a temporary folder, and each row then starts from an empty store and
 * known globals.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "codectestfiles.h"
#include "formats/savesettings.h"
#include "libs/settings/settingsstore.h"
#include "testsupport/toolkitenvironment.h"

using namespace codectest;

namespace
{

// Runs at static initialisation, before the tests start; googletest takes ownership of the
// environment. The pointer exists only to hold the result of that call.
[[maybe_unused]] auto* const wxEnvironment =
    ::testing::AddGlobalTestEnvironment(new testsupport::ToolkitEnvironment);

// The defaults equal the values the test assigns before each load, so a row with only a key and a
// text expects no change. Rows fill the fields by position: to expect tiffJpeg 55, a row must
// first repeat 42, 4 and -1.
struct LoadCase
{
    const char* key;
    const char* stored; // null: no entry
    // Expected values after loading from the starting values below.
    int32_t jpeg = 42, png = 4, tiff = -1, tiffJpeg = 33;
    char byteOrder = 'b';
};

class SaveSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = tmp / "home";
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
    }
    TempFolder tmp;
    std::string home;
};

TEST_F(SaveSettings, LoadersTakeOnlyUsableEntries)
{
    // 0 and 100 are accepted as quality, 150 and -5 are not; PNG compression stops at 9. TIFF
    // compression names match in any case, and an unknown name such as "deflate" gives 0 instead
    // of keeping -1.
    const LoadCase cases[] = {
        {"/Image Formats/JPEG/Quality", nullptr},
        {"/Image Formats/JPEG/Quality", "150"},
        {"/Image Formats/JPEG/Quality", "-5"},
        {"/Image Formats/JPEG/Quality", "good"},
        {"/Image Formats/JPEG/Quality", "0", 0},
        {"/Image Formats/JPEG/Quality", "100", 100},
        {"/Image Formats/PNG/Compression", "9", 42, 9},
        {"/Image Formats/PNG/Compression", "0", 42, 0},
        {"/Image Formats/PNG/Compression", "10"},
        {"/Image Formats/TIFF/Compression", "LZW", 42, 4, 1},
        {"/Image Formats/TIFF/Compression", "lZw", 42, 4, 1},
        {"/Image Formats/TIFF/Compression", "zip", 42, 4, 2},
        {"/Image Formats/TIFF/Compression", "JPEG", 42, 4, 3},
        {"/Image Formats/TIFF/Compression", "none", 42, 4, 0},
        {"/Image Formats/TIFF/Compression", "deflate", 42, 4, 0},
        {"/Image Formats/TIFF/JpegQuality", "55", 42, 4, -1, 55},
        {"/Image Formats/TIFF/JpegQuality", "101"},
        {"/Image Formats/TIFF/ByteOrder", "be", 42, 4, -1, 33, 'b'},
        {"/Image Formats/TIFF/ByteOrder", "BE", 42, 4, -1, 33, 'b'},
        {"/Image Formats/TIFF/ByteOrder", "le", 42, 4, -1, 33, 'l'},
        {"/Image Formats/TIFF/ByteOrder", "", 42, 4, -1, 33, 'l'},
    };
    for (const LoadCase& c : cases)
    {
        // Without this the entry of the previous row would still be stored and be loaded again.
        std::filesystem::remove_all(tmp / "config");
        if (c.stored) SharedConfigWriteString(wxString(c.key), wxString(c.stored));
        // An unusable entry leaves a global as it was, so the starting values must be set again
        // for each row; otherwise the 100 loaded by one JPEG row would show up in the PNG rows.
        JpegSaveQuality = 42;
        PngSaveCompression = 4;
        TiffSaveCompression = -1;
        TiffSaveJpegQuality = 33;
        TiffSaveByteOrder = 'b';
        LoadSaveFormatSettings();
        const std::string what = std::string(c.key) + " = " + (c.stored ? c.stored : "(none)");
        EXPECT_EQ(JpegSaveQuality, c.jpeg) << what;
        EXPECT_EQ(PngSaveCompression, c.png) << what;
        EXPECT_EQ(TiffSaveCompression, c.tiff) << what;
        EXPECT_EQ(TiffSaveJpegQuality, c.tiffJpeg) << what;
        EXPECT_EQ(TiffSaveByteOrder, c.byteOrder) << what;
    }
    // The settings are global to the process, so later tests would otherwise see the values of the
    // last row.
    JpegSaveQuality = 100;
    PngSaveCompression = 1;
    TiffSaveCompression = -1;
    TiffSaveJpegQuality = 100;
    TiffSaveByteOrder = 'l';
}

} // namespace
