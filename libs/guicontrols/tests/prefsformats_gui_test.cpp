// The format option pages and the save-options dialog: the stored settings read back as the
// encoders use them, what each page writes on confirmation, the TIFF page for an image with
// alpha, the slider, the gate that decides when the dialog shows, and a confirmed quality
// reaching the next JPEG file.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include <wx/choicebk.h>
#include <wx/fileconf.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "formats/basicimageinfo.h"
#include "formats/formatbase.h"
#include "formats/imageinfo.h"
#include "formats/imagerow.h"
#include "formats/jpeg/jpgencoder.h"
#include "formats/savesettings.h"
#include "formats/tiff/tifcodec.h"
#include "libs/guicontrols/prefsformats.h"
#include "libs/guicontrols/prefssaveoptions.h"
#include "libs/guicontrols/tests/prefstestsupport.h"
#include "testsupport/tempfolder.h"
#include "zel/wxzelfile.h"

namespace
{
using namespace prefstest;

// Checks how the save settings travel between the stored configuration, the global variables the
// encoders use, and the option pages. A page starts from the globals and, when applied, writes
// both the globals and the shared configuration, while the load functions go from the
// configuration to the globals. Since the globals, the remembered sub-page and the hidden flag
// outlive a test, the fixture resets them before each one. The helpers send the wx events that a
// user's click would cause, and the dialog tests answer the modal dialog from a handler.
void ResetSettings()
{
    JpegSaveQuality = 100;
    PngSaveCompression = 1;
    TiffSaveCompression = -1;
    TiffSaveJpegQuality = 100;
    TiffSaveByteOrder = 'l';
}

// The first pixel format that JPEG inside TIFF can (or cannot) hold.
PixelFormat FormatWhereTiffJpeg(bool allowed)
{
    // Tries the format values 0 to 28 in order, so the result follows from the codec's own rule
    // and no format is named here.
    for (int t = 0; t < 29; ++t)
        if (TifCanUseJpegCompression(PixelFormat(t)) == allowed) return PixelFormat(t);
    return PixelFormat(0);
}

// The keyboard state that FakeShift reports. A test sets it before opening the dialog, so the real
// Shift key has no influence.
bool shiftDown = false;
bool FakeShift()
{
    return shiftDown;
}

class FormatPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetSettings();
        // With -1 no sub-page counts as confirmed, and the formats page then opens on TIFF.
        oxFormatPrefsPanel::SetLastSubPage(-1);
        // Drops the remembered flag, so the next query reads the configuration again.
        prefs::ForgetSaveOptionsHiddenFlag();
        shiftDown = false;
        SetShiftStateFunction(&FakeShift);
    }
    void TearDown() override
    {
        SetShiftStateFunction(nullptr);
        prefs::ForgetSaveOptionsHiddenFlag();
        ResetSettings();
    }
    // Writes the text as it stands, which lets a test store values outside the accepted range,
    // such as "150" or "good".
    static void Store(const char* key, const wxString& value)
    {
        SharedConfigWriteString(key, value);
    }
    // SetValue changes the button but sends no event, so the event is sent by hand; the pages
    // enable or disable the quality slider in response to it.
    static void ClickRadio(wxRadioButton* b)
    {
        b->SetValue(true);
        wxCommandEvent e(wxEVT_RADIOBUTTON, b->GetId());
        e.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(e);
    }
    // Like ClickRadio, this sets the value and then sends the event, which is what updates the
    // number shown beside the slider.
    static void MoveSlider(tcSlider* s, int value)
    {
        s->GetSlider()->SetValue(value);
        wxCommandEvent e(wxEVT_SLIDER, s->GetSlider()->GetId());
        e.SetEventObject(s->GetSlider());
        e.SetInt(value);
        s->GetSlider()->GetEventHandler()->ProcessEvent(e);
    }
    // A null info builds the page without an image, so no compression is ruled out by a pixel
    // format.
    std::unique_ptr<PageFrame<tcTiffPrefsPanel>> Tiff(const tc::BasicImageInfo* info = nullptr)
    {
        return std::make_unique<PageFrame<tcTiffPrefsPanel>>(
            [info](wxWindow* p) { return static_cast<tcTiffPrefsPanel*>(CreateTiffPrefsPanel(p, info)); });
    }
};

TEST_F(FormatPages, WithoutEntriesTheTiffPageShowsTheDefaults)
{
    LoadSaveFormatSettings();
    EXPECT_EQ(JpegSaveQuality, 100);
    EXPECT_EQ(PngSaveCompression, 1);
    // -1 means that no compression has been chosen yet. The page shows it as "None", and applying
    // the page turns it into 0.
    EXPECT_EQ(TiffSaveCompression, -1);
    EXPECT_EQ(TiffSaveByteOrder, 'l');
    auto f = Tiff();
    EXPECT_TRUE(f->page->GetCompressionButton(0)->GetValue());
    EXPECT_EQ(f->page->GetCompressionButton(0)->GetLabel(), "None");
    // The quality belongs to JPEG compression, so with "None" selected the slider is disabled but
    // still shows its value.
    EXPECT_FALSE(f->page->GetSlider()->IsEnabled());
    EXPECT_EQ(f->page->GetSlider()->GetValue(), 100);
    EXPECT_TRUE(f->page->GetByteOrderButton(0)->GetValue());
    EXPECT_EQ(f->page->GetByteOrderButton(0)->GetLabel(), "IBM PC (Intel)");
    EXPECT_EQ(f->page->GetByteOrderButton(1)->GetLabel(), "Macintosh (PowerPC)");
}

TEST_F(FormatPages, StoredEntriesAreReadOnlyWhenUsable)
{
    // Each row stores one text and names the global it should end up in. Quality accepts 0 to 100
    // including both ends, so "150" and "-5" give the default 100; PNG accepts 9 but turns "10"
    // into its default 1. Compression names match in any case, and an unknown one such as
    // "deflate" gives 0, not the -1 of a missing entry.
    const struct
    {
        const char* key;
        const char* text;
        int32_t* value;
        int32_t expected;
    } ints[] = {
        {kJpegQualityKey, "150", &JpegSaveQuality, 100}, {kJpegQualityKey, "-5", &JpegSaveQuality, 100},
        {kJpegQualityKey, "good", &JpegSaveQuality, 100}, {kJpegQualityKey, "0", &JpegSaveQuality, 0},
        {kJpegQualityKey, "100", &JpegSaveQuality, 100},  {kJpegQualityKey, "42", &JpegSaveQuality, 42},
        {kPngCompressionKey, "10", &PngSaveCompression, 1}, {kPngCompressionKey, "9", &PngSaveCompression, 9},
        {kTiffJpegQualityKey, "101", &TiffSaveJpegQuality, 100}, {kTiffJpegQualityKey, "7", &TiffSaveJpegQuality, 7},
        {kTiffCompressionKey, "LZW", &TiffSaveCompression, 1}, {kTiffCompressionKey, "lZw", &TiffSaveCompression, 1},
        {kTiffCompressionKey, "ZIP", &TiffSaveCompression, 2}, {kTiffCompressionKey, "jpeg", &TiffSaveCompression, 3},
        {kTiffCompressionKey, "deflate", &TiffSaveCompression, 0}, {kTiffCompressionKey, "none", &TiffSaveCompression, 0},
    };
    for (const auto& c : ints)
    {
        // Starts each row from the defaults, so a value accepted in an earlier row cannot pass for
        // this one's result.
        ResetSettings();
        // Removes what the previous row stored, because the load below reads the other settings
        // too.
        if (wxFileConfig* config = OpenSharedConfig()) config->DeleteAll();
        CloseSharedConfig();
        Store(c.key, c.text);
        LoadSaveFormatSettings();
        EXPECT_EQ(*c.value, c.expected) << c.key << " " << c.text;
    }
    const struct
    {
        const char* text;
        char expected;
    } orders[] = {{"be", 'b'}, {"BE", 'b'}, {"le", 'l'}, {"big", 'l'}};
    for (const auto& c : orders)
    {
        // 'x' is neither valid order, so an 'l' afterwards shows that loading set the default for
        // a text like "big" and did not just leave the variable alone.
        TiffSaveByteOrder = 'x';
        Store(kTiffByteOrderKey, c.text);
        LoadTiffSaveSettings();
        EXPECT_EQ(TiffSaveByteOrder, c.expected) << c.text;
    }
}

// JPEG and PNG compare with the value they started from and skip the write if it is the same. TIFF
// stores its compression regardless, so -1 becomes 0 and the entry "none", while its unchanged
// quality and byte order leave no entry.
TEST_F(FormatPages, UnchangedJpegAndPngWriteNothingTiffAlwaysWritesItsCompression)
{
    {
        auto jpeg = std::make_unique<PageFrame<tcPrefsPanel>>([](wxWindow* p) { return CreateJpegPrefsPanel(p); });
        auto png = std::make_unique<PageFrame<tcPrefsPanel>>([](wxWindow* p) { return CreatePngPrefsPanel(p); });
        auto tiff = Tiff();
        jpeg->page->Apply();
        png->page->Apply();
        tiff->page->Apply();
    }
    EXPECT_FALSE(HasSharedEntry(kJpegQualityKey));
    EXPECT_FALSE(HasSharedEntry(kPngCompressionKey));
    EXPECT_EQ(SharedText(kTiffCompressionKey), "none");
    EXPECT_FALSE(HasSharedEntry(kTiffJpegQualityKey));
    EXPECT_FALSE(HasSharedEntry(kTiffByteOrderKey));
    EXPECT_EQ(TiffSaveCompression, 0);

    auto png = std::make_unique<PageFrame<tcPngPrefsPanel>>(
        [](wxWindow* p) { return static_cast<tcPngPrefsPanel*>(CreatePngPrefsPanel(p)); });
    // The setting is still 1 from SetUp, so 6 is a real change and gets written.
    MoveSlider(png->page->GetSlider(), 6);
    png->page->Apply();
    EXPECT_EQ(SharedText(kPngCompressionKey), "6");
    EXPECT_EQ(PngSaveCompression, 6);
}

TEST_F(FormatPages, TiffByteOrderAndJpegQuality)
{
    {
        auto f = Tiff();
        // The buttons run 0 none, 1 LZW, 2 ZIP, 3 JPEG, the same numbers that TiffSaveCompression
        // holds.
        ClickRadio(f->page->GetCompressionButton(3));
        EXPECT_TRUE(f->page->GetSlider()->IsEnabled());
        // The byte order does not touch the slider.
        ClickRadio(f->page->GetByteOrderButton(1));
        EXPECT_TRUE(f->page->GetSlider()->IsEnabled());
        MoveSlider(f->page->GetSlider(), 60);
        f->page->Apply();
    }
    EXPECT_EQ(SharedText(kTiffCompressionKey), "jpeg");
    EXPECT_EQ(SharedText(kTiffJpegQualityKey), "60");
    EXPECT_EQ(SharedText(kTiffByteOrderKey), "BE");
    EXPECT_EQ(TiffSaveByteOrder, 'b');
    {
        // A second page built from the globals the first one wrote, so it has to show the
        // Macintosh order.
        auto f = Tiff();
        EXPECT_TRUE(f->page->GetByteOrderButton(1)->GetValue());
        ClickRadio(f->page->GetCompressionButton(1));
        EXPECT_FALSE(f->page->GetSlider()->IsEnabled());
        ClickRadio(f->page->GetByteOrderButton(0));
        f->page->Apply();
    }
    // The Intel order removes the entry instead of naming itself.
    EXPECT_FALSE(HasSharedEntry(kTiffByteOrderKey));
    EXPECT_EQ(TiffSaveByteOrder, 'l');
    EXPECT_EQ(SharedText(kTiffCompressionKey), "lzw");
    // Switching to LZW disables the slider but leaves the quality stored earlier in place.
    EXPECT_EQ(SharedText(kTiffJpegQualityKey), "60");
}

TEST_F(FormatPages, AlphaImageOffersZipInsteadOfJpeg)
{
    // Starts with JPEG as the saved choice, which this image's pixel format cannot use.
    TiffSaveCompression = 3;
    tc::BasicImageInfo alpha;
    alpha.Set(4, 4, FormatWhereTiffJpeg(false), 72, 72);
    {
        auto f = Tiff(&alpha);
        EXPECT_FALSE(f->page->GetCompressionButton(3)->IsEnabled());
        // The page moves the selection from 3 to 2 while it is being built, without any click.
        EXPECT_TRUE(f->page->GetCompressionButton(2)->GetValue());
        EXPECT_FALSE(f->page->GetSlider()->IsEnabled());
        f->page->Apply();
    }
    // Applying stores the replacement, so the saved choice itself changes from JPEG to ZIP.
    EXPECT_EQ(SharedText(kTiffCompressionKey), "zip");
    EXPECT_EQ(TiffSaveCompression, 2);

    // Set again because the Apply above left 2 here.
    TiffSaveCompression = 3;
    tc::BasicImageInfo plain;
    plain.Set(4, 4, FormatWhereTiffJpeg(true), 72, 72);
    auto f = Tiff(&plain);
    EXPECT_TRUE(f->page->GetCompressionButton(3)->IsEnabled());
    EXPECT_TRUE(f->page->GetCompressionButton(3)->GetValue());
}

TEST_F(FormatPages, FormatsPageOpensOnTiffThenOnTheConfirmedSubPage)
{
    // Each panel lives in its own scope and is gone before the next is built, so the sub-page can
    // only carry over through the remembered index. Turning to 1 without Apply is forgotten;
    // turning to 0 with Apply is kept.
    auto make = [](wxWindow* p) { return new oxFormatPrefsPanel(p); };
    {
        PageFrame<oxFormatPrefsPanel> f(make);
        wxChoicebook* book = f.page->GetChoicebook();
        ASSERT_EQ(book->GetPageCount(), 3u);
        EXPECT_EQ(book->GetPageText(0), "JPEG");
        EXPECT_EQ(book->GetPageText(1), "PNG");
        EXPECT_EQ(book->GetPageText(2), "TIFF");
        EXPECT_EQ(book->GetSelection(), 2);
        book->SetSelection(1);
    }
    {
        // Not confirmed: still TIFF.
        PageFrame<oxFormatPrefsPanel> f(make);
        EXPECT_EQ(f.page->GetChoicebook()->GetSelection(), 2);
        f.page->GetChoicebook()->SetSelection(0);
        f.page->Apply();
    }
    PageFrame<oxFormatPrefsPanel> f(make);
    EXPECT_EQ(f.page->GetChoicebook()->GetSelection(), 0);
}

TEST_F(FormatPages, SlidersTickAndShowTheirNumber)
{
    auto frame = std::make_unique<PageFrame<tcSliderImpl>>([](wxWindow* p) { return CreateQualitySlider(p, 75, true); });
    tcSliderImpl* quality = frame->page;
    EXPECT_EQ(quality->GetSlider()->GetTickFreq(), 5);
    EXPECT_EQ(quality->GetSlider()->GetMin(), 0);
    EXPECT_EQ(quality->GetSlider()->GetMax(), 100);
    EXPECT_EQ(quality->GetValueText()->GetLabel(), "75");
    // The label starts at 75 and follows the slider's event, not just the value it was built with.
    MoveSlider(quality, 33);
    EXPECT_EQ(quality->GetValueText()->GetLabel(), "33");
    EXPECT_EQ(quality->GetValue(), 33);

    auto frame2 = std::make_unique<PageFrame<tcSliderImpl>>([](wxWindow* p) { return CreateCompressionSlider(p, 4); });
    EXPECT_EQ(frame2->page->GetSlider()->GetTickFreq(), 1);
    EXPECT_EQ(frame2->page->GetSlider()->GetMax(), 9);
    EXPECT_EQ(frame2->page->GetValueText()->GetLabel(), "4");
}

TEST_F(FormatPages, SaveOptionsGate)
{
    EXPECT_TRUE(HasSaveOptions("jpg"));
    EXPECT_TRUE(HasSaveOptions("png"));
    EXPECT_TRUE(HasSaveOptions("tif"));
    // The lookup is exact and case-sensitive, yet the dialog call below accepts "JPG" as well.
    EXPECT_FALSE(HasSaveOptions("JPG"));
    EXPECT_FALSE(HasSaveOptions("tiff"));

    int shown = 0;
    wxString title;
    int answerWith = wxID_OK;
    gui::ModalAnswerer answer([&](wxDialog* d) {
        ++shown;
        title = d->GetTitle();
        Press(d, answerWith);
    });
    // A format without options never shows the dialog, not even with Shift and the forced flag
    // ("tga"). For the others the hidden flag suppresses it, and either Shift or the forced flag
    // brings it back. The call returns true in each row, since a skipped dialog counts as consent
    // to save.
    const struct
    {
        const char* key;
        bool hidden;
        bool shift;
        bool forced;
        int shows;
    } cases[] = {
        {"bmp", false, false, false, 0}, {"tga", false, true, true, 0},  {"jpg", false, false, false, 1},
        {"JPG", false, false, false, 1}, {"png", true, false, false, 0}, {"png", true, true, false, 1},
        {"tif", true, false, true, 1},
    };
    for (const auto& c : cases)
    {
        prefs::SetSaveOptionsDialogHidden(c.hidden);
        shiftDown = c.shift;
        // Reset for each row, so the count belongs to this call alone.
        shown = 0;
        EXPECT_TRUE(prefs::ShowSaveOptionsDialog(nullptr, c.key, c.forced, nullptr)) << c.key;
        EXPECT_EQ(shown, c.shows) << c.key << " hidden " << c.hidden << " shift " << c.shift;
    }
    // The last row left the flag hidden and the title of the TIFF dialog behind; this makes sure
    // the JPEG dialog appears and sets the title anew.
    prefs::SetSaveOptionsDialogHidden(false);
    shiftDown = false;
    EXPECT_TRUE(prefs::ShowSaveOptionsDialog(nullptr, "JPG", false, nullptr));
    EXPECT_EQ(title, "JPEG Options");
}

TEST_F(FormatPages, CancelChangesNothingOkApplies)
{
    // The handler captures this by reference, so changing it later turns the same answerer from
    // Cancel to OK.
    int answerWith = wxID_CANCEL;
    gui::ModalAnswerer answer([&](wxDialog* d) {
        auto* page = static_cast<tcJpegPrefsPanel*>(static_cast<tcSavePrefsDialog*>(d)->GetPage());
        MoveSlider(page->GetSlider(), 50);
        Press(d, answerWith);
    });
    // False tells the caller that the user backed out, unlike the true returned when the dialog is
    // skipped.
    EXPECT_FALSE(prefs::ShowSaveOptionsDialog(nullptr, "jpg", false, nullptr));
    EXPECT_EQ(JpegSaveQuality, 100);
    EXPECT_FALSE(HasSharedEntry(kJpegQualityKey));

    answerWith = wxID_OK;
    EXPECT_TRUE(prefs::ShowSaveOptionsDialog(nullptr, "jpg", false, nullptr));
    EXPECT_EQ(JpegSaveQuality, 50);
    EXPECT_EQ(SharedText(kJpegQualityKey), "50");

    // The next JPEG written carries that quality.
    testsupport::TempFolder folder{"ovprefs"};
    const std::string path = folder / "q.jpg";
    const int w = 32, h = 16;
    tc::ImageInfo info;
    info.Set(w, h, PixelFormat(19), 72, 72);
    // One row of three bytes per pixel, 96 bytes for a width of 32, filled again for each line.
    std::vector<uint8_t> pixels(size_t(w) * 3);
    FormatEncoder* encoder = new JpgEncoder();
    bool ok = encoder->Open(new wxZelFile(wxString::FromUTF8(path), 0), info, 1, 1);
    // Stops at the first row that fails; ok keeps that result until the check after the clean-up.
    for (int y = 0; ok && y < h; ++y)
    {
        for (int x = 0; x < w * 3; ++x)
            pixels[size_t(x)] = uint8_t((x * 7 + y * 13) & 0xff);
        ImageRow row(w, info.GetPixelFormat(), pixels.data());
        ok = encoder->WriteNextRow(row);
    }
    // The encoder has to be closed before the file is read back below.
    encoder->Close(true);
    DeleteFormat(&encoder);
    // Checked after the encoder is deleted, because a failing ASSERT leaves the test at once.
    ASSERT_TRUE(ok);
    // ImageMagick's identify prints the JPEG quality for %Q. If the tool is not installed, popen
    // still returns a stream, but the output is empty and the comparison at the end fails.
    FILE* p = popen(("identify -format %Q '" + path + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[64] = {};
    const size_t n = fread(buffer, 1, sizeof buffer - 1, p);
    pclose(p);
    EXPECT_EQ(std::string(buffer, n), "50");
}

// Setting false on a flag that is already false stores nothing, true stores "1", and going back to
// false removes the entry.
TEST_F(FormatPages, HiddenFlagWritesOnlyChanges)
{
    prefs::SetSaveOptionsDialogHidden(false);
    EXPECT_FALSE(HasSharedEntry("/HiddenDialogs/SaveOptions"));
    prefs::SetSaveOptionsDialogHidden(true);
    EXPECT_EQ(SharedText("/HiddenDialogs/SaveOptions"), "1");
    // Without this the next query could be answered from memory; now it has to come from the
    // stored entry.
    prefs::ForgetSaveOptionsHiddenFlag();
    EXPECT_TRUE(prefs::IsSaveOptionsDialogHidden());
    prefs::SetSaveOptionsDialogHidden(false);
    EXPECT_FALSE(HasSharedEntry("/HiddenDialogs/SaveOptions"));
    prefs::ForgetSaveOptionsHiddenFlag();
    EXPECT_FALSE(prefs::IsSaveOptionsDialogHidden());
}
} // namespace
