// Every shipped method's page and both managers in English and German: screenshots, and the
// German check (every text translated, no label cut off).
#include <algorithm>
#include <set>

#include <wx/fileconf.h>

#include "libs/guicontrols/resizeprofiles.h"
#include "libs/guicontrols/tests/methodpanelharness.h"
#include "libs/settings/settingsstore.h"

using namespace methodpaneltest;

namespace
{

// Proper names stay as they are in every language, as do texts equal in German.
const std::set<wxString> kUntranslated = {
    "Lanczos", "B-Spline", "Catmull-Rom", "Mitchell", "Bell",     "Hermite", "Bilinear", "Tessel",
    "Tessel XL", "Tessel Max", "Tessel Max AI", "...", "Radius:", "Method panel",
};

// A frame that owns its method view, as the main window does.
class PanelFrame : public wxFrame
{
public:
    PanelFrame() : wxFrame(nullptr, wxID_ANY, wxS("Method panel"), wxPoint(20, 20), wxSize(520, 760))
    {
        auto* host = new wxPanel(this);
        view = new oxMethodView(host);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view->GetPanel(), 1, wxEXPAND | wxALL, 6);
        host->SetSizer(sizer);
        view->AttachDocument(App().GetBatch());
    }
    ~PanelFrame() override { delete view; }
    oxMethodView* view;
};

class GermanPageTest : public PanelTest, public ::testing::WithParamInterface<int>
{
};
class GermanManagerTest : public PanelTest
{
};

} // namespace

TEST_P(GermanPageTest, EveryMethodPageIsTranslated)
{
    const int method = GetParam();
    ASSERT_LT(method, GetMethodCount());
    Harness h(App());
    h.AddDocument(method);
    gui::CheckGermanWindow(
        [&]() -> wxWindow*
        {
            auto* frame = new PanelFrame;
            gui::ShowAndWait(frame);
            frame->view->OnUpdate(nullptr, nullptr);
            // As wide as the widest page wants, as the main window's layout makes it.
            frame->SetClientSize(std::max(frame->GetClientSize().x, frame->GetBestSize().x + 40),
                                 frame->GetClientSize().y);
            frame->Layout();
            gui::FlushEvents();
            EXPECT_EQ(frame->view->GetCurrentPage(), method);
            return frame;
        },
        kUntranslated);
}

// The thirteen shipped methods, by registry index.
INSTANTIATE_TEST_SUITE_P(Methods, GermanPageTest, ::testing::Range(0, 13));

TEST_F(GermanManagerTest, TheCustomPresetsManagerIsTranslated)
{
    const Filter* method = GetMethod(FindMethod(wxS("lanczos")));
    AddCustomPreset(method, new oxMethodPreset(method, L"Portraits"));
    std::set<wxString> untranslated = kUntranslated;
    untranslated.insert(wxS("Portraits"));
    gui::CheckGermanWindow(
        [&]() -> wxWindow*
        {
            auto* dialog = new oxManageCustomPresetsDialog;
            dialog->method = method;
            dialog->Fill();
            gui::ShowAndWait(dialog);
            return dialog;
        },
        untranslated);
}

TEST_F(GermanManagerTest, TheResizeProfilesManagerIsTranslated)
{
    {
        std::unique_ptr<wxFileConfig> config(OpenProductConfig());
        config->Write(wxS("/Resize Profiles/1/Name"), wxS("Poster"));
        config->Write(wxS("/Resize Profiles/1/Size"), wxS("-w 3000pixels "));
        config->Write(wxS("/Resize Profiles/1/MethodName"), wxS("lanczos"));
        config->Write(wxS("/Resize Profiles/2/Name"), wxS("Web"));
        config->Write(wxS("/Resize Profiles/2/Size"), wxS("-w 800pixels "));
        config->Write(wxS("/Resize Profiles/2/MethodName"), wxS("bicubic"));
    }
    LoadResizeProfiles();
    ASSERT_EQ(GetLoadedResizeProfiles().size(), 2u);
    std::set<wxString> untranslated = kUntranslated;
    untranslated.insert(wxS("Poster"));
    untranslated.insert(wxS("Web"));
    gui::CheckGermanWindow(
        [&]() -> wxWindow*
        {
            auto* dialog = new oxManageResizeProfilesDialog;
            dialog->Fill();
            gui::ShowAndWait(dialog);
            return dialog;
        },
        untranslated);
    ClearResizeProfiles();
}
