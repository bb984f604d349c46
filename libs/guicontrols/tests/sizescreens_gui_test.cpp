// The size panel and the original-image pane in each aspect mode, English and German: every
// text translated, no label cut off, a screenshot of each.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "common/jobs/filterdoc.h"
#include "common/jobs/oxupdateviewhint.h"
#include "libs/guicontrols/base/oxcollapsiblepane.h"
#include "libs/guicontrols/oxdestsizepanel.h"
#include "libs/guicontrols/oxdestsizeview.h"
#include "libs/guicontrols/oxoriginalview.h"
#include "libs/guicontrols/tests/sizeviewfixture.h"
#include "libs/i18n/translate.h"
#include "libs/units/units.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"
#include "vell/batchdoc.h"

namespace
{
namespace gui = testsupport::gui;

class AspectModeScreens : public ::testing::TestWithParam<int>
{
};

} // namespace

TEST_P(AspectModeScreens, GermanCheck)
{
    const int item = GetParam();
    testsupport::TempFolder folder("sizescreens");
    const std::string path = (folder.Root() / "photo.png").string();
    ASSERT_TRUE(WriteSourceImage(path, {400, 300, 300}));
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp& app)
        {
            FilterDoc* job = MakeFileJob(app, path);
            ASSERT_TRUE(job);
            app.GetBatch()->SetCurrentDocument(job, true);
            std::vector<wxView*> views;
            gui::CheckGermanWindow(
                [&]() -> wxWindow*
                {
                    auto* frame = new wxFrame(nullptr, wxID_ANY, Translate(L"New size"), wxPoint(20, 20),
                                              wxSize(480, 330));
                    auto* size = new oxDestSizeView(frame, true);
                    auto* original = new oxOriginalView(frame, false);
                    views.push_back(size);
                    views.push_back(original);
                    auto* sizer = new wxBoxSizer(wxVERTICAL);
                    sizer->Add(size->GetPanel(), 0, wxEXPAND | wxALL, 4);
                    sizer->Add(original->GetPanel(), 1, wxEXPAND | wxALL, 4);
                    frame->SetSizer(sizer);
                    size->SetSizeUnit(Units::kPixels);
                    size->SetDocument(app.GetBatch());
                    original->SetDocument(app.GetBatch());
                    SizeViewFrame::Choose(size->GetPanel()->GetAspectChoice(), item);
                    oxUpdateViewHint hint(6, 6, true);
                    app.GetBatch()->UpdateAllViews(nullptr, &hint);
                    frame->Layout();
                    return frame;
                },
                {wxS("..."), wxS("mm"), wxS("cm"), wxS("24 bit RGB")});
            // The windows went first: the views still follow the batch without touching them.
            oxUpdateViewHint hint(6, 6, true);
            app.GetBatch()->UpdateAllViews(nullptr, &hint);
            for (wxView* v : views)
            {
                DetachView(app.GetBatch(), v);
                delete v;
            }
        }));
}

std::string ModeName(const ::testing::TestParamInfo<int>& info)
{
    static const char* const names[] = {"Constrain", "Stretch", "Crop"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(SizePanel, AspectModeScreens, ::testing::Values(0, 1, 2), ModeName);
