#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/frame.h>

#include "libs/settings/settingsstore.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"
#include "vell/mainframe.h"
#include "vell/openpaths.h"
#include "vell/tests/velltestapp.h"
#include "vell/windowgeometry.h"

namespace
{
namespace fs = std::filesystem;
namespace gui = testsupport::gui;

// A window that notes what it was asked to do: without a window manager on the virtual
// display no window ever becomes maximised, so the request itself is what shows.
class GeometryWindow : public wxFrame
{
public:
    GeometryWindow() : wxFrame(nullptr, wxID_ANY, wxS("geometry"), wxPoint(7, 9), wxSize(111, 77)) {}
    void Maximize(bool on) override
    {
        maximiseAsked = on;
        wxFrame::Maximize(on);
    }
    void DoMoveWindow(int x, int y, int w, int h) override
    {
        ++moves;
        wxFrame::DoMoveWindow(x, y, w, h);
    }
    bool maximiseAsked = false;
    int moves = 0;
};

wxRect Area()
{
    return wxDisplay().GetClientArea();
}

wxRect Expected(double l, double t, double w, double h)
{
    const wxRect a = Area();
    return wxRect(int(l * a.width + a.x), int(t * a.height + a.y), int(a.width * w), int(a.height * h));
}
} // namespace

TEST(WindowGeometry, StoredValuesPlaceTheWindowAndDamagedOnesGiveTheDefault)
{
    struct Case
    {
        const char* stored; // null: nothing stored
        wxRect expected;    // empty: the window keeps its place
        bool maximise;
    };
    const wxRect firstStart = Expected(0.05, 0.05, 0.9, 0.9);
    const Case cases[] = {
        {nullptr, firstStart, true},
        {"0.1;0.2;0.5;0.25", Expected(0.1, 0.2, 0.5, 0.25), false},
        {"0.1;0.2;0.5;0.25;Maximize", Expected(0.1, 0.2, 0.5, 0.25), true},
        {"0.1;0.2;0.5;0.25;anything", Expected(0.1, 0.2, 0.5, 0.25), true},
        {"0.1;0.2;0.5", firstStart, true},
        {"", firstStart, true},
        {"nan;0.2;0.5;0.25", firstStart, true},
        {"0.1;inf;0.5;0.25", firstStart, true},
        {"0.1;0.2;1e39;0.25", firstStart, true},
        {"0.1;0.2;0.5;1e30", firstStart, true},
        // Both top corners off every display: only maximised.
        {"5;5;0.5;0.5", wxRect(), true},
        {"-3;0.1;0.5;0.5", wxRect(), true},
        // The right corner still on a display: placed.
        {"-0.25;0.1;0.5;0.5", Expected(-0.25, 0.1, 0.5, 0.5), false},
    };
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp&)
        {
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.stored ? c.stored : "(none)");
                ConfigDeleteEntry(WindowGeometryKey(wxS("Test")));
                if (c.stored) ConfigWriteString(kConfigProduct, WindowGeometryKey(wxS("Test")), c.stored);
                auto* window = new GeometryWindow;
                const wxRect before = window->GetRect();
                window->moves = 0;
                RestoreWindowGeometry(window, false, wxS("Test"));
                EXPECT_EQ(window->maximiseAsked, c.maximise);
                if (c.expected.IsEmpty())
                {
                    EXPECT_EQ(window->GetRect(), before);
                    EXPECT_EQ(window->moves, 0);
                }
                else
                    EXPECT_EQ(window->GetRect(), c.expected);
                EXPECT_FALSE(window->IsShown());
                window->Destroy();
            }
            auto* shown = new GeometryWindow;
            RestoreWindowGeometry(shown, true, wxS("Test"));
            EXPECT_TRUE(shown->IsShown());
            shown->Destroy();
        }));
}

TEST(WindowGeometry, SavedAsFractionsOfTheClientAreaWithFourDecimalsInEveryLanguage)
{
    EXPECT_EQ(WindowGeometryKey(wxString()), "WindowSettings/Main");
    EXPECT_EQ(WindowGeometryKey(wxS("Export")), "WindowSettings/Export/Main");
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp&)
        {
            for (const gui::Language language : {gui::Language::English, gui::Language::German})
            {
                gui::LanguageScope scope(language);
                auto* window = new GeometryWindow;
                const wxRect a = Area();
                window->SetSize(a.x + a.width / 8, a.y + a.height / 3, a.width / 2, a.height / 4);
                const wxRect r = window->GetScreenRect();
                SaveWindowGeometry(window, wxS("Saved"));
                wxString text;
                ASSERT_TRUE(ConfigReadString(kConfigProduct, WindowGeometryKey(wxS("Saved")), &text, wxString()));
                const auto fraction = [](int v, int whole) { return float(v) / float(whole); };
                const wxString expected = wxString::Format(
                    "%s;%s;%s;%s", wxString::FromCDouble(fraction(r.x - a.x, a.width), 4),
                    wxString::FromCDouble(fraction(r.y - a.y, a.height), 4),
                    wxString::FromCDouble(fraction(r.width, a.width), 4),
                    wxString::FromCDouble(fraction(r.height, a.height), 4));
                EXPECT_EQ(text, expected);
                EXPECT_TRUE(text.Contains(".")) << text;
                EXPECT_FALSE(text.Contains(",")) << text;
                // Read back, it gives the same place.
                auto* again = new GeometryWindow;
                RestoreWindowGeometry(again, false, wxS("Saved"));
                EXPECT_NEAR(again->GetRect().x, r.x, 1);
                EXPECT_NEAR(again->GetRect().width, r.width, 1);
                EXPECT_FALSE(again->maximiseAsked);
                again->Destroy();
                window->Destroy();
            }
        }));
}

// On a display smaller than 800 x 700 the main window starts at the display's client size. The
// suite runs this on a 640 x 480 display of its own; on a larger one it has nothing to show.
TEST(SmallDisplay, TheMainWindowStartsAtTheClientSize)
{
    bool small = false;
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            const wxRect area = Area();
            small = area.width < 800 && area.height < 700;
            if (!small) return;
            // A stored place off every display leaves the window at its first size.
            ConfigWriteString(kConfigProduct, WindowGeometryKey(MainFrame::GeometryName()), wxS("9;9;0.5;0.5"));
            auto* frame = new MainFrame(nullptr, wxDefaultPosition, wxDefaultSize);
            app.SetMainWindow(frame);
            EXPECT_EQ(frame->GetSize(), area.GetSize());
            app.SetMainWindow(nullptr);
            frame->Destroy();
        }));
    if (!small) GTEST_SKIP() << "the display is not small";
}

TEST(FolderScan, LinksBackUpTheTreeAreEnteredOnce)
{
    testsupport::TempFolder folder("vellscan");
    const fs::path root = folder.Root() / "photos";
    fs::create_directories(root / "a" / "b");
    ASSERT_TRUE(WriteTestImage((root / "a" / "b" / "x.png").string(), 4, 4));
    ASSERT_TRUE(WriteTestImage((root / "y.png").string(), 4, 4));
    fs::create_directory_symlink(root, root / "a" / "b" / "up");
    fs::create_directory_symlink(root / "a", root / "again");
    std::vector<FolderScanEntry> entries;
    bool complete = false;
    ASSERT_TRUE(RunInApp([&](VellTestApp&) { complete = ScanFolder(wxString::FromUTF8(root.string()), true, entries); }));
    EXPECT_TRUE(complete);
    std::vector<wxString> names;
    for (const FolderScanEntry& e : entries)
    {
        names.push_back(e.file.GetFullName());
        EXPECT_EQ(e.root.GetPath(), wxString::FromUTF8(root.string()));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<wxString>{"x.png", "y.png"}));
    // A folder that cannot be read ends the scan.
    entries.clear();
    ASSERT_TRUE(RunInApp([&](VellTestApp&) { complete = ScanFolder(wxString::FromUTF8((root / "none").string()), true, entries); }));
    EXPECT_FALSE(complete);
    EXPECT_TRUE(entries.empty());
}
