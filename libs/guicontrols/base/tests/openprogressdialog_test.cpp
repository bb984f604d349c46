/*
 * Opens an artificially slow image in English and then in German and inspects the progress dialog
 * while the read is still running. SlowCodec hands out SlowDecoder, whose rows call the shared
 * onRow hook; the hook finds the dialog, records its texts and, in the German pass, clicks Cancel.
 * The two recordings are then compared text by text. The codec, the dialog factory and the top
 * window are global state, which the first test resets at its end. The second test drives a
 * ToolkitOpenProgressDialog directly, without an image.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>

#include "formats/codecregistry.h"
#include "formats/formatcodec.h"
#include "formats/formatdecoder.h"
#include "formats/imagerow.h"
#include "libs/guicontrols/base/openprogressdialog.h"
#include "src/cache/openimage.h"
#include "testsupport/gui/guitest.h"
#include "zel/memfile.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

namespace
{

namespace gui = testsupport::gui;

// Each row takes a while, so a read of the whole image lasts well past the dialog's first
// second; the test looks at the dialog from inside the read, on the GUI thread.
std::function<void()> onRow;

class SlowDecoder : public FormatDecoder
{
public:
    bool ReadHeader(int mode) override
    {
        if (mode > 0) SetSizeFormatAndDpi(8, 40, PixelFormat(20), 72, 72);
        return true;
    }
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t, ImageRow& row) override
    {
        // 40 rows of 60 ms make about 2.4 seconds for the whole image.
        ZelThread::Sleep(60);
        // One row is 8 pixels of 3 bytes, 24 bytes in all; the width must agree with the one given
        // in ReadHeader().
        std::memset(row.GetData(), 0x80, 8 * 3);
        // The hook is empty outside the open call, and calling an empty std::function would throw.
        if (onRow) onRow();
        return true;
    }
};

class SlowCodec : public FormatCodec
{
public:
    String GetDescription() const override { return String("Slow"); }
    FormatDecoder* CreateDecoder() const override { return new SlowDecoder(); }
    FormatEncoder* CreateEncoder() const override { return nullptr; }
    String GetExtensions() const override { return String("slow"); }
    static FormatCodec* Create() { return new SlowCodec(); }
};

// Gives null as long as no progress dialog exists, which is the normal case during the first rows.
wxGenericProgressDialog* FindProgressDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = wxDynamicCast(w, wxGenericProgressDialog)) return d;
    return nullptr;
}

TEST(OpenProgressDialog, ShownForSlowReadsInBothLanguagesAndCancelFailsTheOpen)
{
    RegisterCodec(&SlowCodec::Create);
    InstallOpenProgressDialog();
    auto* top = new wxFrame(nullptr, wxID_ANY, wxS("top"));
    wxTheApp->SetTopWindow(top);
    // Kept outside the loop because the comparison needs both languages after their scopes have
    // ended.
    std::vector<gui::ShownText> texts[2];
    const gui::Language languages[] = {gui::Language::English, gui::Language::German};
    const char* titles[] = {"Progress", "Fortschritt"};
    const char* messages[] = {"Opening image...", "Bild wird geöffnet..."};
    for (int i = 0; i < 2; ++i)
    {
        gui::LanguageScope language(languages[i]);
        const bool cancel = i == 1;
        wxGenericProgressDialog* seen = nullptr;
        onRow = [&]
        {
            wxGenericProgressDialog* d = FindProgressDialog();
            // The inspection runs once per pass, at the first row that finds the dialog; later
            // rows return here.
            if (!d || seen) return;
            seen = d;
            // The dialog can exist before it is on the screen, and its texts are collected from
            // what is shown.
            gui::PumpUntil([&] { return d->IsShownOnScreen(); });
            texts[i] = gui::CollectShownTexts(d);
            EXPECT_EQ(d->GetParent(), top);
            EXPECT_NE(d->FindWindow(wxID_CANCEL), nullptr); // the read can be aborted
            gui::SaveScreenshot(d);
            if (cancel)
                if (wxWindow* button = d->FindWindow(wxID_CANCEL)) gui::Click(button);
        };
        // Nothing is written to the file, since SlowDecoder makes up its header and rows.
        ZelFile* file = MemFile::Create();
        ZelImage* image = OpenImageFile(file, wxS("slow"));
        // The hook refers to locals of this loop pass, so it is cleared before they go away, and
        // before an ASSERT can leave the test early.
        onRow = nullptr;
        file->Close();
        // From here on the pointer only tells whether the dialog was seen; it is not followed
        // again.
        ASSERT_NE(seen, nullptr) << gui::LanguageName(languages[i]);
        // The English pass runs to the end and yields an image; the cancelled German pass yields
        // null.
        EXPECT_EQ(image != nullptr, !cancel);
        delete image;
        ASSERT_FALSE(texts[i].empty());
        // The first collected text is expected to be the window title; the message may be at any
        // place in the list.
        EXPECT_EQ(texts[i][0].text, wxString::FromUTF8(titles[i]));
        bool message = false;
        for (const gui::ShownText& t : texts[i])
            message = message || t.text == wxString::FromUTF8(messages[i]);
        EXPECT_TRUE(message) << messages[i];
        gui::FlushEvents();
    }
    // The German check of this window: every text differs from the English one.
    ASSERT_EQ(texts[0].size(), texts[1].size());
    for (size_t k = 0; k < texts[0].size(); ++k)
    {
        // Empty texts are the same in both languages and say nothing about translation.
        if (!texts[0][k].text.empty())
        {
            EXPECT_NE(texts[0][k].text, texts[1][k].text) << texts[0][k].where;
        }
    }
    wxTheApp->SetTopWindow(nullptr);
    top->Destroy();
    SetOpenProgressDialogFactory(nullptr);
    UnregisterAllCodecs();
}

TEST(OpenProgressDialog, AnswersFalseForeverAfterCancel)
{
    ToolkitOpenProgressDialog dialog(wxS("Progress"), wxS("Opening image..."), 100, wxPD_CAN_ABORT | 0x26);
    EXPECT_TRUE(dialog.Update(10, wxS("Opening image...")));
    EXPECT_TRUE(dialog.Pulse(wxS("Opening image...")));
    // The dialog must be on the screen before its button can be clicked.
    gui::ShowAndWait(dialog.GetDialog());
    gui::Click(dialog.GetDialog()->FindWindow(wxID_CANCEL));
    EXPECT_FALSE(dialog.Update(20, wxS("Opening image...")));
    EXPECT_FALSE(dialog.Pulse(wxS("Opening image...")));
    // A second Update() shows that the cancelled state lasts and is not used up by the first
    // answer.
    EXPECT_FALSE(dialog.Update(30, wxS("Opening image...")));
}

} // namespace
