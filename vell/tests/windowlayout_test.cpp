// The main window with the application's real views (not the stand-ins the other window tests
// use): once the photo's job is attached and the method page shows its settings, the left column
// must be wide enough for everything it scrolls.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>

#include "libs/guicontrols/methodview.h"
#include "libs/guicontrols/methodviewservice.h"
#include "libs/guicontrols/oxresizemethodpanel.h"
#include "libs/guicontrols/sizeviews.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"
#include "vell/batchdoc.h"
#include "vell/mainframe.h"
#include "vell/services/uiservices.h"
#include "vell/tests/productrun.h"
#include "vell/tests/velltestapp.h"

namespace
{
namespace gui = testsupport::gui;

// The real views for one test; the stand-ins come back afterwards for the other tests.
class RealViews
{
public:
    RealViews() : saved(GetUiServices())
    {
        InstallSizeViews();
        InstallMethodView();
    }
    ~RealViews() { SetUiServices(&saved); }
    RealViews(const RealViews&) = delete;
    RealViews& operator=(const RealViews&) = delete;

private:
    UiServices saved;
};

wxString Describe(const wxWindow* w)
{
    wxString label = w->GetLabel();
    if (label.empty()) label = w->GetName();
    return wxString(w->GetClassInfo()->GetClassName()) + wxS(" \"") + label + wxS("\"");
}

bool Visible(const wxWindow* w)
{
    return w->IsShown() && w->GetSize().x > 0 && w->GetSize().y > 0;
}

// Walks the shown windows under parent: each must lie within the scrolled panel's client width
// and be reachable by scrolling down, a text must get its whole best width, and shown siblings
// must not overlap.
void CheckLaidOut(const wxWindow* parent, const wxScrolledWindow* scrolled, std::vector<std::string>& faults)
{
    const int clientWidth = scrolled->GetClientSize().x;
    const int virtualHeight = scrolled->GetVirtualSize().y;
    std::vector<const wxWindow*> shown;
    for (const wxWindow* child : parent->GetChildren())
        if (Visible(child) && !child->IsTopLevel()) shown.push_back(child);
    for (size_t i = 0; i < shown.size(); ++i)
    {
        const wxWindow* w = shown[i];
        const wxRect rect(scrolled->ScreenToClient(w->GetScreenPosition()), w->GetSize());
        if (rect.GetLeft() < 0 || rect.GetRight() >= clientWidth)
            faults.push_back((Describe(w) + wxString::Format(wxS(" spans x %d..%d, the column's client width is %d"),
                                                             rect.GetLeft(), rect.GetRight(), clientWidth))
                                 .utf8_string());
        if (const int bottom = scrolled->CalcUnscrolledPosition(rect.GetBottomLeft()).y; bottom >= virtualHeight)
            faults.push_back((Describe(w) + wxString::Format(wxS(" ends at y %d, the scrolled area is %d high"),
                                                             bottom, virtualHeight))
                                 .utf8_string());
        if (dynamic_cast<const wxStaticText*>(w) && w->GetSize().x < w->GetBestSize().x)
            faults.push_back((Describe(w) + wxString::Format(wxS(" is %d wide, its text needs %d"), w->GetSize().x,
                                                             w->GetBestSize().x))
                                 .utf8_string());
        for (size_t j = i + 1; j < shown.size(); ++j)
            if (w->GetRect().Intersects(shown[j]->GetRect()))
                faults.push_back((Describe(w) + wxS(" overlaps ") + Describe(shown[j])).utf8_string());
        CheckLaidOut(w, scrolled, faults);
    }
}

std::string Joined(const std::vector<std::string>& faults)
{
    std::string text;
    for (const std::string& f : faults)
        text += f + "\n";
    return text;
}
} // namespace

TEST(WindowLayout, TheLeftColumnTakesTheWidthOfTheFilledMethodPage)
{
    testsupport::TempFolder folder("velllayout");
    const std::string photo = (folder.Root() / "photo.png").string();
    ASSERT_TRUE(WriteTestImage(photo, 512, 512));
    RealViews views;
    std::vector<std::string> methodFaults, sizeFaults;
    bool pageShown = false;
    ProductRun run = RunProduct(
        {photo},
        [&](TesselApp& app, MainFrame& frame)
        {
            auto* panel = dynamic_cast<FullPanel*>(frame.GetMethodView()->GetWindow());
            ASSERT_TRUE(panel);
            // The job's method is shown once the batch selects the opened photo.
            pageShown = gui::PumpUntil(
                [&]
                {
                    if (!app.GetBatch() || !app.GetBatch()->GetCurrentDocument()) return false;
                    auto* page = dynamic_cast<oxResizeMethodPanel*>(panel->GetBook()->GetCurrentPage());
                    return page && page->IsShown() && page->GetSizer()->IsShown(page->GetSettingsSizer());
                },
                5000);
            ASSERT_TRUE(pageShown);
            gui::PumpUntil([] { return false; }, 300);
            EXPECT_FALSE(gui::SaveScreenshot(&frame).empty());
            auto* scrolled = dynamic_cast<wxScrolledWindow*>(panel->GetParent());
            ASSERT_TRUE(scrolled);
            CheckLaidOut(panel, scrolled, methodFaults);
            CheckLaidOut(frame.GetDestSizeView()->GetWindow(), scrolled, sizeFaults);
        });
    EXPECT_TRUE(run.bodyRan);
    EXPECT_TRUE(pageShown);
    EXPECT_TRUE(methodFaults.empty()) << Joined(methodFaults);
    EXPECT_TRUE(sizeFaults.empty()) << Joined(sizeFaults);
    EXPECT_EQ(run.entryResult, 0);
}
