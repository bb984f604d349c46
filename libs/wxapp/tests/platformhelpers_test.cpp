/*
 * Checks the interface helpers: letter marks on controls, revealing a file's folder, message
 * boxes, standard folders and images embedded as bytes. Where a helper needs the toolkit, a test
 * makes a TestApp, sets a hook (inLoop while the event loop runs, atInit during initialisation)
 * and hands it to RunTestApp. Hooks mostly copy what they saw into locals captured by reference,
 * and the expectations follow once the run is over. Language, working folder and command launcher
 * are changed by some tests and set back before those tests end.
 */
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <vector>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "libs/i18n/translate.h"
#include "libs/settings/bundlepath.h"
#include "libs/wxapp/assignmnemonics.h"
#include "libs/wxapp/platformhelpers.h"
#include "libs/wxapp/tests/testapp.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"

namespace
{
namespace fs = std::filesystem;
namespace gui = testsupport::gui;

enum Kind
{
    Button,
    Check,
    Box,
    Radio,
    Label,
};
// One control to build and the label it should end with. A parent must stand earlier in the list
// than its children, because its window is looked up by index while the list is being built.
struct Control
{
    Kind kind;
    int id;
    const char* label;
    // Index of the control it lies in; -1 for the panel.
    int parent;
    // The label after the call, with "&" before the chosen letter. Text equal to the given label
    // means that the control was passed over or already had its mark.
    const char* expected;
};
// One window's worth of controls. The returned letters are the used ones, unchanged, followed by
// the newly assigned ones in capitals and in order of assignment: "se" with Save and Send gives
// "seAN". A letter marked by hand blocks others but is not returned.
struct MnemonicCase
{
    const char* what;
    const char* used;
    std::vector<Control> controls;
    const char* returned;
    bool japanese;
};

// Labels are read as UTF-8 because one case starts with a non-ASCII letter. The static box gets a
// fixed size so that a child placed inside it has room.
wxWindow* Make(const Control& c, wxWindow* parent)
{
    const wxString label = wxString::FromUTF8(c.label);
    switch (c.kind)
    {
    case Button:
        return new wxButton(parent, c.id, label);
    case Check:
        return new wxCheckBox(parent, c.id, label);
    case Box:
        return new wxStaticBox(parent, c.id, label, wxDefaultPosition, wxSize(240, 70));
    case Radio:
        return new wxRadioButton(parent, c.id, label);
    case Label:
        return new wxStaticText(parent, c.id, label);
    }
    return nullptr;
}

TEST(AssignMnemonics, EveryControlGetsAFreeLetter)
{
    const int any = wxID_ANY;
    // The search order shows in the expectations. With Save and Save As, the first takes S; the
    // second finds S taken and tries the first letter of "As" before the "a" in "Save". A
    // hand-made mark counts even when its control comes later: Options gets P because Open, after
    // it, already holds O. OK and Cancel reserve nothing, so Close and Open still get C and O.
    const MnemonicCase cases[] = {
        {"the second word's first letter comes before the first word's second letter",
         "",
         {{Button, any, "Save", -1, "&Save"}, {Button, any, "Save As", -1, "Save &As"}},
         "SA",
         false},
        {"an accelerator after a tab is kept",
         "",
         {{Button, any, "Print\tCtrl+P", -1, "&Print\tCtrl+P"}},
         "P",
         false},
        {"a mark set by hand stays and takes its letter",
         "",
         {{Button, any, "Options", -1, "O&ptions"}, {Check, any, "&Open", -1, "&Open"}},
         "P",
         false},
        {"OK and Cancel keep their labels and letters",
         "",
         {{Button, wxID_OK, "OK", -1, "OK"},
          {Button, wxID_CANCEL, "Cancel", -1, "Cancel"},
          {Button, any, "Close", -1, "&Close"},
          {Button, any, "Open", -1, "&Open"}},
         "CO",
         false},
        {"used letters are taken, in either case",
         "se",
         {{Button, any, "Save", -1, "S&ave"}, {Check, any, "Send", -1, "Se&nd"}},
         "seAN",
         false},
        {"first letters of all words before second letters",
         "K",
         {{Check, any, "Keep as is", -1, "Keep &as is"}},
         "KA",
         false},
        {"no free letter leaves the label",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         {{Button, any, "Zoom", -1, "Zoom"}},
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         false},
        {"digits and other characters are passed over",
         "",
         {{Button, any, "3D View", -1, "3D &View"}, {Button, any, "Über", -1, "Ü&ber"}},
         "VB",
         false},
        {"controls inside a static box come before the box",
         "",
         {{Box, any, "Size", -1, "S&ize"}, {Check, any, "Sharpen", 0, "&Sharpen"}},
         "SI",
         false},
        {"of adjacent static boxes only the last one",
         "",
         {{Box, any, "Alpha", -1, "Alpha"},
          {Box, any, "Beta", -1, "&Beta"},
          {Button, any, "Apply", -1, "&Apply"}},
         "BA",
         false},
        {"radio buttons and texts are left alone",
         "",
         {{Radio, any, "Round", -1, "Round"},
          {Label, any, "Rate", -1, "Rate"},
          {Button, any, "Run", -1, "&Run"}},
         "R",
         false},
        {"nothing is assigned in Japanese", "X", {{Button, any, "Save", -1, "Save"}}, "X", true},
    };
    // Labels are kept as copies, since each case's windows are destroyed before the comparison.
    struct Result
    {
        std::vector<wxString> labels;
        wxString returned;
    };
    std::vector<Result> results;
    wxString screenshot;
    auto* app = new TestApp;
    app->inLoop = [&](TestApp&)
    {
        for (const MnemonicCase& c : cases)
        {
            auto* frame =
                new wxFrame(nullptr, wxID_ANY, wxS("Mnemonics"), wxDefaultPosition, wxSize(420, 300));
            auto* panel = new wxPanel(frame);
            // Runs parallel to the case's controls, so a parent index and later a label index mean
            // the same control in both.
            std::vector<wxWindow*> made;
            int y = 8;
            for (const Control& control : c.controls)
            {
                wxWindow* w = Make(control, control.parent < 0 ? panel : made[control.parent]);
                // Positions are relative to the parent: a child sits at (12, 24), below the box's
                // caption, while controls on the panel are stacked downwards by y.
                w->Move(control.parent < 0 ? 8 : 12, control.parent < 0 ? y : 24);
                y += control.kind == Box ? 80 : 36;
                made.push_back(w);
            }
            // Japanese is on only around the call, so the following cases and tests run in
            // language 0 again.
            if (c.japanese) SetLanguage(FindLanguageIndex(wxS("ja_JP")));
            Result r;
            r.returned = AssignMnemonics(frame, wxString::FromUTF8(c.used));
            if (c.japanese) SetLanguage(0);
            // GetLabel keeps the "&" marks, which GetLabelText would strip.
            for (wxWindow* w : made)
                r.labels.push_back(w->GetLabel());
            results.push_back(r);
            // Takes a single picture, of the first case whose second control lies inside its
            // first: the Size box with Sharpen in it.
            if (screenshot.empty() && c.controls.size() > 1 && c.controls[1].parent == 0)
            {
                // GTK underlines the marked letters only on request (as while Alt is held).
                gui::ShowAndWait(frame);
                gtk_window_set_mnemonics_visible(GTK_WINDOW(frame->GetHandle()), TRUE);
                screenshot = gui::SaveScreenshot(frame);
            }
            // Destroying a frame only schedules its deletion, so events are flushed before the
            // next case builds its window.
            frame->Destroy();
            gui::FlushEvents();
        }
    };
    RunTestApp(app);
    EXPECT_FALSE(screenshot.empty());
    // Stops here if the hook did not get through all cases, because results and cases are paired
    // by index below.
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < results.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(results[i].returned, wxString::FromUTF8(cases[i].returned));
        ASSERT_EQ(results[i].labels.size(), cases[i].controls.size());
        for (size_t j = 0; j < results[i].labels.size(); ++j)
            EXPECT_EQ(results[i].labels[j], wxString::FromUTF8(cases[i].controls[j].expected)) << j;
    }
}

// At namespace scope so that the launcher lambda can fill it without capturing anything.
std::vector<wxArrayString> launched;

// Quotes, "$(x)", ";" and spaces in the names must arrive unaltered, which holds only if the path
// is passed as an argument of its own and not through a shell line. A file yields the folder it
// lies in, a directory name yields itself, and "./x/../y/photo.jpg" comes out as the working
// folder plus "/y".
TEST(RevealInFinder, TheFolderGoesOverAbsoluteAsOneArgument)
{
    testsupport::TempFolder folder("ovreveal");
    const fs::path previous = fs::current_path();
    fs::current_path(folder.Root());
    // Read back after the change instead of taken from the temporary folder, since the system may
    // report the same place under a path with symbolic links resolved.
    const std::string cwd = fs::current_path().string();
    const std::string home = std::getenv("HOME");
    struct Case
    {
        wxFileName item;
        std::string folder;
    };
    const Case cases[] = {
        {wxFileName(wxS("a b/it's \"q\" $(x).txt")), cwd + "/a b"},
        {wxFileName::DirName(wxS("a b/c \"d\" 'e'; rm x")), cwd + "/a b/c \"d\" 'e'; rm x"},
        {wxFileName(wxS("./x/../y/photo.jpg")), cwd + "/y"},
        {wxFileName(wxS("~/Pictures/photo.jpg")), home + "/Pictures"},
        {wxFileName(wxS("/srv/images/")), "/srv/images"},
    };
    launched.clear();
    // Records the arguments in place of starting a program.
    SetCommandLauncher([](const wxArrayString& arguments) { launched.push_back(arguments); });
    for (const Case& c : cases)
        RevealInFinder(c.item);
    // Launcher and working folder are put back before the first ASSERT, whose early return would
    // otherwise skip this.
    SetCommandLauncher(nullptr);
    fs::current_path(previous);
    ASSERT_EQ(launched.size(), std::size(cases));
    for (size_t i = 0; i < launched.size(); ++i)
    {
        ASSERT_EQ(launched[i].size(), 2u) << i;
        EXPECT_EQ(launched[i][0], wxS("xdg-open"));
        EXPECT_EQ(launched[i][1], wxString::FromUTF8(cases[i].folder)) << i;
    }
}

// Each box is opened in its own block, so its answerer is gone before the next one is made. The
// answerer closes the box with the given response and records what was shown.
TEST(MessageBoxes, QuestionsAndWarnings)
{
    struct Seen
    {
        bool answer = false;
        std::vector<MessageBoxAnswerer::Seen> boxes;
    };
    Seen yes, no, named, warned, captioned, wide, german;
    wxString appName;
    auto* app = new TestApp;
    app->inLoop = [&](TestApp& a)
    {
        // Read while the application is alive; the expected titles are built from it after the
        // run.
        appName = a.GetAppDisplayName();
        {
            MessageBoxAnswerer answer(GTK_RESPONSE_YES);
            yes.answer = AskYesNo(wxS("Replace the file?"));
            yes.boxes = answer.seen;
        }
        {
            MessageBoxAnswerer answer(GTK_RESPONSE_NO);
            no.answer = AskYesNo(wxS("Replace the file?"));
            no.boxes = answer.seen;
        }
        {
            MessageBoxAnswerer answer(GTK_RESPONSE_YES);
            named.answer = AskYesNo(wxS("Keep going?"), nullptr, wxS("Batch"));
            named.boxes = answer.seen;
        }
        {
            // The second argument asks for a screenshot, which is checked below.
            MessageBoxAnswerer answer(GTK_RESPONSE_OK, true);
            ShowWarning(wxS("The disk is full."));
            warned.boxes = answer.seen;
        }
        {
            MessageBoxAnswerer answer(GTK_RESPONSE_OK);
            ShowWarning(wxS("The disk is full."), nullptr, wxS("Saving"));
            captioned.boxes = answer.seen;
        }
        {
            MessageBoxAnswerer answer(GTK_RESPONSE_OK);
            ShowWarning(L"Wide text.", nullptr, L"");
            wide.boxes = answer.seen;
        }
        {
            // Declared before the answerer, so German stays in force until the answerer is gone.
            gui::LanguageScope scope(gui::Language::German);
            MessageBoxAnswerer answer(GTK_RESPONSE_OK);
            ShowWarning(wxS("x"));
            german.boxes = answer.seen;
        }
    };
    RunTestApp(app);
    // Exactly one box per call; the checks below index the first without looking.
    for (Seen* s : {&yes, &no, &named, &warned, &captioned, &wide, &german})
        ASSERT_EQ(s->boxes.size(), 1u);
    EXPECT_TRUE(yes.answer);
    EXPECT_FALSE(no.answer);
    EXPECT_TRUE(named.answer);
    EXPECT_EQ(yes.boxes[0].caption, appName);
    EXPECT_EQ(yes.boxes[0].message, wxS("Replace the file?"));
    // Compared with the whole mask, because a plain non-zero test would pass with just one of the
    // bits set. Further style bits are allowed.
    EXPECT_EQ(yes.boxes[0].style & (wxYES_NO | wxICON_QUESTION), wxYES_NO | wxICON_QUESTION);
    EXPECT_EQ(named.boxes[0].caption, wxS("Batch"));

    EXPECT_EQ(warned.boxes[0].caption, appName + wxS(" - Warning"));
    EXPECT_EQ(warned.boxes[0].message, wxS("The disk is full."));
    EXPECT_TRUE(warned.boxes[0].style & wxICON_EXCLAMATION);
    EXPECT_FALSE(warned.boxes[0].screenshot.empty());
    EXPECT_EQ(captioned.boxes[0].caption, wxS("Saving"));
    // A caption of the caller's own replaces the whole title and also drops the warning icon.
    EXPECT_FALSE(captioned.boxes[0].style & wxICON_EXCLAMATION);
    EXPECT_TRUE(captioned.boxes[0].style & wxOK);
    EXPECT_EQ(wide.boxes[0].caption, appName + wxS(" - Warning"));
    EXPECT_EQ(wide.boxes[0].message, wxS("Wide text."));
    EXPECT_EQ(german.boxes[0].caption, appName + wxS(" - Warnung"));
}

TEST(StandardFolders, ByKind)
{
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    // Done before the cases, which expect the bundle folder to be the running executable's own
    // path.
    RegisterModuleImage(nullptr);
    struct Case
    {
        int kind;
        wxString path;
    };
    // Folder paths end in a slash, so the temporary folder is passed through DirName to get the
    // same form. The kinds given as bare numbers, and the applications folder, yield an empty
    // path.
    const Case cases[] = {
        {kTemporaryFolder, wxFileName::DirName(wxFileName::GetTempDir()).GetFullPath()},
        {kApplicationsFolder, wxString()},
        {kBundleFolder, wxString::FromUTF8(fs::canonical("/proc/self/exe").string())},
        {kProcessNamedFolder, wxS("wxapp_tests/")},
        {kUserConfigFolder, wxString::FromUTF8(config) + wxS("/")},
        {1, wxString()},
        {3, wxString()},
        {4, wxString()},
        {9, wxString()},
    };
    auto* app = new TestApp;
    app->atInit = [&](TestApp&)
    {
        // EXPECT only: an ASSERT returns without a value, which does not compile in a lambda
        // returning bool.
        for (const Case& c : cases)
            EXPECT_EQ(GetStandardFolder(c.kind).GetFullPath(), c.path) << c.kind;
        EXPECT_FALSE(GetStandardFolder(kProcessNamedFolder).IsAbsolute());
        // Where the documents folder lies depends on the user's setup, so only its being absolute
        // is checked.
        EXPECT_TRUE(GetStandardFolder(kDocumentsFolder).IsAbsolute());
        EXPECT_EQ(GetSuiteVersion(), wxS("1.2.0"));
        return false;
    };
    RunTestApp(app);
}

// Builds the embedded form: a four-byte length in the machine's byte order, then the bytes. The
// length is given separately so that it can disagree with the data; 40 bytes make a blob of 44.
std::vector<unsigned char> Blob(const std::vector<unsigned char>& bytes, uint32_t length)
{
    std::vector<unsigned char> blob(4 + bytes.size());
    std::memcpy(blob.data(), &length, 4);
    std::memcpy(blob.data() + 4, bytes.data(), bytes.size());
    return blob;
}

TEST(LoadEmbeddedImage, DecodesTheBytesTheLengthCovers)
{
    // All start as failures, so a hook that never runs fails the test.
    bool same = false, garbageInvalid = false, truncatedInvalid = false, trailingOk = false;
    auto* app = new TestApp;
    app->atInit = [&](TestApp&)
    {
        // Six pixels of different colours, the largest component being 200, so a swapped row,
        // column or channel shows up. PNG is lossless, which allows the exact comparison of 18
        // bytes.
        wxImage original(3, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                original.SetRGB(x, y, (unsigned char)(x * 80), (unsigned char)(y * 200),
                                (unsigned char)(x + y));
        wxMemoryOutputStream out;
        original.SaveFile(out, wxBITMAP_TYPE_PNG);
        std::vector<unsigned char> png(out.GetSize());
        out.CopyTo(png.data(), png.size());

        // The temporary blob lives until the end of this statement, so the image must not depend
        // on its bytes afterwards.
        const wxImage loaded = LoadEmbeddedImage(Blob(png, uint32_t(png.size())).data(), wxBITMAP_TYPE_PNG);
        same = loaded.IsOk() && loaded.GetWidth() == 3 && loaded.GetHeight() == 2 &&
               std::memcmp(loaded.GetData(), original.GetData(), 3 * 2 * 3) == 0;
        // The 64 extra bytes lie beyond the stated length and must not disturb the decoding.
        std::vector<unsigned char> longer = png;
        longer.insert(longer.end(), 64, 0xEE);
        trailingOk = LoadEmbeddedImage(Blob(longer, uint32_t(png.size())).data(), wxBITMAP_TYPE_PNG).IsOk();
        // The blob still holds the complete PNG and only the length is halved, so a loader that
        // read past the length would succeed and fail this check.
        truncatedInvalid =
            !LoadEmbeddedImage(Blob(png, uint32_t(png.size() / 2)).data(), wxBITMAP_TYPE_PNG).IsOk();
        const std::vector<unsigned char> garbage(40, 0x5A);
        garbageInvalid = !LoadEmbeddedImage(Blob(garbage, 40).data(), wxBITMAP_TYPE_PNG).IsOk();
        return false;
    };
    RunTestApp(app);
    EXPECT_TRUE(same);
    EXPECT_TRUE(trailingOk);
    EXPECT_TRUE(truncatedInvalid);
    EXPECT_TRUE(garbageInvalid);
}

} // namespace
