// The method view as the main window gets it through the shell's table.
#include "libs/guicontrols/methodviewservice.h"
#include "libs/guicontrols/tests/methodpanelharness.h"
#include "vell/services/uiservices.h"

using namespace methodpaneltest;

namespace
{
// Installs the method view factory, creates a view through CreateMethodView, attaches a batch
// whose bicubic job has an edited value, and checks what the view reports while the batch is
// attached and after it is detached.
class MethodServiceTest : public PanelTest
{
};
} // namespace

TEST_F(MethodServiceTest, TheInstalledFactoryMakesTheRealViewOverTheBatch)
{
    InstallMethodView();
    Harness h(App());
    FilterDoc* job = h.AddDocument(FindMethod(wxS("bicubic")));
    job->GetMethod()->SetValue(1, 3.5f);
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("Main window"));
    auto* parent = new wxPanel(frame);
    MethodView* view = CreateMethodView(parent);
    ASSERT_NE(view, nullptr);
    auto* panel = dynamic_cast<FullPanel*>(view->GetWindow());
    ASSERT_NE(panel, nullptr);
    view->AttachBatch(h.batch);
    EXPECT_EQ(panel->GetView()->GetCurrentPage(), FindMethod(wxS("bicubic")));
    // The caller owns the filter returned here, so the unique_ptr has to free it.
    std::unique_ptr<Filter> chosen(view->GetSelectedMethod());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetKey(), "bicubic");
    EXPECT_EQ(chosen->GetValue(1), 3.5f);
    view->AttachBatch(nullptr);
    EXPECT_EQ(panel->GetView()->GetDocument(), nullptr);
    // The view goes after its batch is detached and before the frame that holds its parent panel
    // is destroyed.
    delete view;
    // The batch stays the application's.
    EXPECT_EQ(App().GetBatch(), h.batch);
    frame->Destroy();
    gui::FlushEvents();
    SetUiServices(nullptr);
}
