/*
 * Checks the main window's views as their factories deliver them, and the table of services the
 * factories are replaced through. The first test attaches four views to the application's batch,
 * makes a job current, sends an update hint and compares what the views show with the job, then
 * edits the job through the navigator. The second swaps one table entry and watches the others.
 * Both bodies run inside RunInApp, because windows need a running wx application.
 */
#include <memory>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include "common/filter.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/oxupdateviewhint.h"
#include "common/jobs/tccommandprocessor.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"
#include "vell/batchdoc.h"
#include "vell/services/uiservices.h"
#include "vell/standins/mainviewstandins.h"
#include "vell/tests/velltestapp.h"

namespace
{
wxString Description(MainWindowView& view)
{
    // dynamic_cast turns a missing child into null as well, so one test covers both failures. The
    // fallback text keeps a lost label from passing as an empty one.
    auto* text = dynamic_cast<wxStaticText*>(view.GetWindow()->FindWindow(wxS("description")));
    return text ? text->GetLabel() : wxString(wxS("(no description)"));
}

int OpenedNavigators = 0;
PreviewNavigator* CountingNavigator(wxWindow* parent, int w, int h, wxWindow* navigationParent)
{
    ++OpenedNavigators;
    return StandInCreatePreviewNavigator(parent, w, h, navigationParent);
}
} // namespace

TEST(MainViewHooks, StandInsFollowTheBatchAndTheNavigatorEditsTheCurrentJob)
{
    testsupport::TempFolder folder("vellviews");
    const std::string photo = (folder.Root() / "p.png").string();
    ASSERT_TRUE(WriteTestImage(photo, 40, 20));
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("views"));
            std::unique_ptr<PreviewNavigator> navigator(CreatePreviewNavigator(frame, 149, 100, frame));
            std::unique_ptr<OriginalImageView> original(CreateOriginalView(frame, 0));
            std::unique_ptr<DestSizeView> size(CreateDestSizeView(frame, true));
            std::unique_ptr<MethodView> method(CreateMethodView(frame));
            ASSERT_TRUE(navigator && original && size && method);
            ASSERT_TRUE(navigator->GetNavigationWindow());
            EXPECT_EQ(navigator->GetNavigationWindow()->GetMinSize(), wxSize(149, 100));
            // Borrowed pointers for the shared checks; the unique_ptrs keep ownership, so the
            // array must not be used after the resets below.
            MainWindowView* views[] = {navigator.get(), original.get(), size.get(), method.get()};
            BatchDoc* batch = app.GetBatch();
            for (MainWindowView* view : views)
            {
                ASSERT_TRUE(view->GetWindow());
                EXPECT_EQ(view->GetWindow()->GetParent(), frame);
                view->AttachBatch(batch);
                EXPECT_EQ(Description(*view), wxString());
            }
            // Without a job the method view offers the default method.
            std::unique_ptr<Filter> chosen(method->GetSelectedMethod());
            ASSERT_TRUE(chosen);

            FilterDoc* job = MakeFileJob(app, photo);
            ASSERT_TRUE(job);
            // Set before the job becomes current, so the views have to fetch the method from the
            // job when the hint arrives.
            job->SetMethodByIndex(5);
            batch->SetCurrentDocument(job, true);
            oxUpdateViewHint hint(0xFFFF, 6, true);
            batch->UpdateAllViews(nullptr, &hint);
            for (MainWindowView* view : views)
                EXPECT_EQ(Description(*view), job->DescribeResizing());
            chosen.reset(method->GetSelectedMethod());
            ASSERT_TRUE(chosen);
            EXPECT_EQ(chosen->GetKey(), job->GetMethod()->GetKey());
            // Same key but another object: the caller deletes what the view returns, and the job's
            // own method must survive that.
            EXPECT_NE(chosen.get(), job->GetMethod());

            // The navigator's tools edit the job, undoably; a crop needs a selection.
            const oxImageTransform& transform = job->GetImage().GetTransform();
            navigator->FlipHorizontal();
            EXPECT_EQ(transform.GetOrientation(), 4);
            navigator->RotateRight();
            EXPECT_NE(transform.GetOrientation(), 4);
            job->GetProcessor()->Undo();
            EXPECT_EQ(transform.GetOrientation(), 4);
            navigator->ResetImage();
            EXPECT_EQ(transform.GetOrientation(), 0);
            // A copy, unlike the transform reference, which shows every edit as it happens. It
            // keeps the rectangle from before the crop.
            const SourceRect whole = transform.cropRect;
            navigator->CropToSelection(true);
            EXPECT_EQ(transform.cropRect.rect, whole.rect);
            auto* state = dynamic_cast<StandInNavigatorState*>(navigator.get());
            ASSERT_TRUE(state);
            // A quarter of the 40 by 20 image, so this crop has to change the rectangle.
            state->SetSelection(SourceRect(FloatRect(0, 0, 20, 10)));
            navigator->CropToSelection(true);
            EXPECT_NE(transform.cropRect.rect, whole.rect);
            navigator->SetAutoPreview(false);
            EXPECT_FALSE(navigator->GetAutoPreview());

            // Detaching the last views keeps the batch (the application owns it).
            for (MainWindowView* view : views)
                view->AttachBatch(nullptr);
            EXPECT_EQ(app.GetBatch(), batch);
            EXPECT_EQ(batch->GetCurrentDocument(), job);
            // The views go while their parent frame still exists.
            navigator.reset();
            original.reset();
            size.reset();
            method.reset();
            frame->Destroy();
        }));
}

TEST(MainViewHooks, AnInstalledEntryReplacesOnlyItselfAndNullPutsTheStandInsBack)
{
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp&)
        {
            // A copy of the table, so changing one entry keeps the others at their current
            // functions.
            UiServices table = GetUiServices();
            EXPECT_EQ(table.createPreviewNavigator, &StandInCreatePreviewNavigator);
            table.createPreviewNavigator = &CountingNavigator;
            SetUiServices(&table);
            EXPECT_EQ(GetUiServices().createMethodView, &StandInCreateMethodView);
            auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("views"));
            OpenedNavigators = 0;
            delete CreatePreviewNavigator(frame, 10, 10, nullptr);
            EXPECT_EQ(OpenedNavigators, 1);
            UiServices partial{};
            SetUiServices(&partial);
            EXPECT_EQ(GetUiServices().createPreviewNavigator, &StandInCreatePreviewNavigator);
            EXPECT_EQ(GetUiServices().showPreferencesDialog, &StandInShowPreferencesDialog);
            SetUiServices(nullptr);
            frame->Destroy();
        }));
}
