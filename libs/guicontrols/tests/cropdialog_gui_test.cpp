// The crop dialog: the picture it composes, the dialog the size panel's "Adjust..." opens on a
// real job, and what OK and Cancel leave in the job.
#include <cmath>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "common/jobs/filterdoc.h"
#include "libs/guicontrols/cropwindow.h"
#include "libs/guicontrols/oxdestsizepanel.h"
#include "libs/guicontrols/oxdestsizeview.h"
#include "libs/guicontrols/tests/sizeviewfixture.h"
#include "libs/guicontrols/zelimagenavigator.h"
#include "libs/i18n/translate.h"
#include "libs/units/units.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"
#include "vell/batchdoc.h"
#include "zel/zelimage.h"

namespace
{
namespace gui = testsupport::gui;
using S = oxSizeSettings;

// Supplies one flat colour at any size, so a test can work out each expected pixel without regard
// to scaling.
class SolidProvider : public CropImageProvider
{
public:
    SolidProvider(int w, int h, Argb32 c) : width(w), height(h), colour(c) {}
    void GetImageSize(int32_t& w, int32_t& h) override
    {
        w = width;
        h = height;
    }
    void DrawImage(ZelImage& target, int x, int y, int w, int h) override
    {
        target.FillRect(x, y, w, h, colour, DrawFill);
    }
    int width, height;
    Argb32 colour;
};

// A crop control alone in a frame, drawn into a memory picture of its client size.
struct ControlFrame
{
    // The client size is read only after the frame is shown, when the layout has settled; the
    // tests derive their image sizes from it.
    ControlFrame()
    {
        frame = new wxFrame(nullptr, wxID_ANY, wxS("Crop control"), wxPoint(30, 30), wxSize(460, 430));
        control = new CropControl(frame);
        gui::ShowAndWait(frame);
        size = control->GetClientSize();
    }
    ~ControlFrame()
    {
        // Destroy only queues a top-level window for deletion, so the events are flushed before
        // the next test goes on.
        frame->Destroy();
        gui::FlushEvents();
    }
    void Draw()
    {
        // Drawing goes to a throwaway bitmap. The tests read the result from the control's own
        // canvas and image rectangle, which this call brings up to date.
        wxBitmap bitmap(size.x, size.y, 24);
        wxMemoryDC dc(bitmap);
        control->Draw(dc);
    }
    wxFrame* frame;
    CropControl* control;
    wxSize size;
};

// Extracts one byte of a packed colour: Channel(0xFFFF2000, 8) is 0x20.
uint8_t Channel(Argb32 c, int shift)
{
    return uint8_t((c >> shift) & 0xFF);
}

// Counts the updates a document sends to its views.
class CountingView : public wxView
{
public:
    // wxView declares OnDraw as pure virtual, so it must be defined even though nothing is drawn.
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView*, wxObject*) override { ++updates; }
    int updates = 0;
};

} // namespace

// Checks the scale chosen for an image: a whole factor while it fits the control, or a reduction
// that keeps its proportions when it does not.
TEST(CropDialog, SmallImagesAreMagnifiedAndLargeOnesFitted)
{
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp&)
        {
            ControlFrame f;
            const int W = f.size.x, H = f.size.y;
            // The cases divide the client size by up to five, so a tiny control would make them
            // meaningless.
            ASSERT_GT(W, 300);
            ASSERT_GT(H, 300);
            struct Case
            {
                // With a 400 x 400 control the cases are 99 x 98, which fits four times; 101 x 80,
                // where four times would be 404 wide, so three; 134 x 100, where three times would
                // be 402, so two; and 201 x 133 and 399 x 399, which stay at one.
                int w, h, factor;
            } cases[] = {
                {W / 4 - 1, H / 4 - 2, 4}, {W / 4 + 1, H / 5, 3}, {W / 3 + 1, H / 4, 2},
                {W / 2 + 1, H / 3, 1},     {W - 1, H - 1, 1},
            };
            for (const Case& c : cases)
            {
                SolidProvider provider(c.w, c.h, 0xFFFF0000);
                f.control->SetImageProvider(&provider);
                f.control->SetSelection(DoubleRect(0.25, 0.25, 0.5, 0.5));
                f.Draw();
                const IntRect r = f.control->GetImageRect();
                EXPECT_EQ(r.width, c.w * c.factor) << c.w << " x " << c.h;
                EXPECT_EQ(r.height, c.h * c.factor) << c.w << " x " << c.h;
                // Integer division puts an odd spare pixel on the right or bottom: 303 in 400
                // starts at 48 and leaves 49 behind it.
                EXPECT_EQ(r.x, (W - r.width) / 2);
                EXPECT_EQ(r.y, (H - r.height) / 2);
            }
            // Too large: reduced into the control with its proportions.
            SolidProvider large(W * 4, H, 0xFFFF0000);
            // Width is the limiting side: in a 400 x 400 control, 1600 x 400 shrinks by four to
            // 400 x 100.
            f.control->SetImageProvider(&large);
            f.control->SetSelection(DoubleRect(0, 0, 1, 1));
            f.Draw();
            EXPECT_EQ(f.control->GetImageRect().width, W);
            EXPECT_EQ(f.control->GetImageRect().height, H / 4);
            // The frame was declared first and so outlives this provider; the control must let go
            // of the pointer before the provider is destroyed.
            f.control->SetImageProvider(nullptr);
        }));
}

// Compares single canvas pixels with computed values for the darkened surroundings, the selected
// area, the dashed frame and the handles.
TEST(CropDialog, TheSelectionIsFramedAndTheRestDarkened)
{
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp&)
        {
            ControlFrame f;
            // An image that fills the control exactly, so that control and image pixels agree.
            SolidProvider provider(f.size.x, f.size.y, 0xFFFF2000);
            f.control->SetImageProvider(&provider);
            f.control->SetSelection(DoubleRect(0.25, 0.25, 0.5, 0.5));
            f.Draw();
            const ZelImage* canvas = f.control->GetCanvas();
            ASSERT_TRUE(canvas && canvas->HasPixels());
            // The same background is painted separately in the canvas's format, so the mix outside
            // the selection can be predicted exactly.
            ZelImage background(f.size.x, f.size.y, canvas->format);
            FillPreviewBackground(background);

            // Turns the selection's fractions into control pixels. With a 400-pixel width, 0.25
            // and 0.5 give a left edge of 100 and a width of 200.
            const DoubleRect r = f.control->GetSelectionRect()->ToControl(f.control->GetImageRect());
            // Adding a half before floor rounds to the nearest pixel. R and B lie one past the
            // selection, so its last column is R - 1 and its last row B - 1.
            const int L = int(std::floor(r.x + 0.5)), T = int(std::floor(r.y + 0.5));
            const int R = int(std::floor(r.x + r.width + 0.5)), B = int(std::floor(r.y + r.height + 0.5));
            // Outside: the half-and-half mix of background and image, byte by byte.
            for (const IntPoint p : {IntPoint(3, 3), IntPoint(L - 8, T + 20), IntPoint(R + 10, B + 10)})
            {
                // The sample points keep clear of the frame and of the handles, which reach four
                // pixels beyond it.
                const Argb32 got = canvas->GetPixelArgb32(p.x, p.y);
                const Argb32 bg = background.GetPixelArgb32(p.x, p.y);
                for (int shift : {0, 8, 16})
                    EXPECT_EQ(Channel(got, shift),
                              uint8_t((Channel(bg, shift) + Channel(0xFFFF2000, shift)) >> 1))
                        << p.x << "," << p.y << " shift " << shift;
            }
            // Inside: the image itself.
            EXPECT_EQ(canvas->GetPixelArgb32(L + 30, T + 30) & 0xFFFFFF, 0xFF2000u);
            // The frame: white, with black dashes from the third pixel on, every ten pixels.
            const Argb32 white = 0xFFFFFF, black = 0;
            // The mask drops the alpha byte, so only colour is compared.
            auto at = [&](int x, int y) { return canvas->GetPixelArgb32(x, y) & 0xFFFFFF; };
            // Offsets count from the corner. The corner handle covers the first four pixels past
            // it, so the checks start at 5; 14 is black like 4 would be, one period earlier, and
            // 11 is white like 1.
            EXPECT_EQ(at(L + 5, T), black);
            EXPECT_EQ(at(L + 6, T), black);
            EXPECT_EQ(at(L + 8, T), white);
            EXPECT_EQ(at(L + 11, T), white);
            EXPECT_EQ(at(L + 14, T), black);
            EXPECT_EQ(at(L + 14, B - 1), black);
            EXPECT_EQ(at(L, T + 14), black);
            EXPECT_EQ(at(L, T + 18), white);
            EXPECT_EQ(at(R - 1, T + 14), black);
            // One pixel below the top edge the image shows again, so the frame is a single pixel
            // thick.
            EXPECT_EQ(at(L + 30, T + 1), 0xFF2000u);
            // Handles: a white 7 x 7 outline in a black 9 x 9 one, at the corners and centres.
            const int cx = int(std::floor(r.x + r.width / 2 + 0.5)),
                      cy = int(std::floor(r.y + r.height / 2 + 0.5));
            for (const IntPoint h :
                 {IntPoint(L, T), IntPoint(R - 1, B - 1), IntPoint(cx, T), IntPoint(L, cy)})
            {
                // A 9 x 9 outline reaches 4 pixels from its centre and a 7 x 7 one reaches 3. The
                // far corner handle is centred on R - 1, B - 1, the last pixel of the frame.
                EXPECT_EQ(at(h.x - 4, h.y - 4), black) << h.x << "," << h.y;
                EXPECT_EQ(at(h.x + 4, h.y + 2), black);
                EXPECT_EQ(at(h.x - 3, h.y - 3), white);
                EXPECT_EQ(at(h.x + 3, h.y + 1), white);
                EXPECT_EQ(at(h.x - 1, h.y + 4), black);
            }
            f.control->SetImageProvider(nullptr);
        }));
}

// Follows a crop through the whole chain: job settings, panel button, dialog, a real mouse drag,
// OK, and back into the job's transform.
TEST(CropDialog, AdjustOpensTheDialogOnTheJobAndOkMovesTheRegion)
{
    testsupport::TempFolder folder("cropadjust");
    const std::string path = (folder.Root() / "landscape.png").string();
    ASSERT_TRUE(WriteSourceImage(path, {400, 300, 300}));
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp& app)
        {
            SizeViewFrame f(app);
            f.frame->SetSize(1000, 800);
            app.SetMainWindow(f.frame);
            FilterDoc* doc = f.SelectSingle(path);
            ASSERT_TRUE(doc);
            // A square output of a 4:3 source: the middle 300 x 300 is resized.
            doc->SetSizeMode(kSizeModeCrop);
            doc->SetValue(S::kWidth, Units::kPixels, 300);
            doc->SetValue(S::kHeight, Units::kPixels, 300);
            // Called after both sizes are set, since the crop's shape depends on the two together.
            doc->UpdateCropAspect();
            f.Refresh();
            oxImageTransform& transform = doc->GetImage().GetTransform();
            // The square takes the full height of 300, and (400 - 300) / 2 = 50 centres it across
            // the width.
            ASSERT_EQ(transform.GetRegionRect(), IntRect(50, 0, 300, 300));
            wxButton* adjust = f.sizeView->GetPanel()->GetAdjustButton();
            ASSERT_TRUE(adjust->IsShown());

            // The callback copies its findings into these variables because the dialog is no
            // longer there to ask when they are checked.
            DoubleRect seen;
            wxSize dialogSize;
            wxString title;
            DoubleRect chosen;
            // Must exist before the click below, because it is what operates the modal dialog
            // while that is open.
            gui::ModalAnswerer answer(
                [&](wxDialog* dialog)
                {
                    auto* crop = dynamic_cast<CropWindow*>(dialog);
                    ASSERT_TRUE(crop);
                    title = crop->GetTitle();
                    dialogSize = crop->GetSize();
                    CropControl* control = crop->GetCropControl();
                    // Taken before the drag, so it is the selection the dialog started with.
                    seen = control->GetSelection();
                    // Drag the selection 40 pixels to the left by its inside.
                    const DoubleRect r = control->GetSelectionRect()->ToControl(control->GetImageRect());
                    const wxPoint middle(int(r.x + r.width / 2), int(r.y + r.height / 2));
                    gui::MovePointerTo(control, middle);
                    gui::PressLeft();
                    // Both steps are measured from the same starting point, so the total movement
                    // is 40 pixels, not 60.
                    gui::MovePointerTo(control, middle + wxPoint(-20, 0));
                    gui::MovePointerTo(control, middle + wxPoint(-40, 0));
                    gui::ReleaseLeft();
                    chosen = control->GetSelection();
                    gui::SaveScreenshot(dialog);
                    gui::Click(crop->GetOkButton());
                });
            gui::Click(adjust);
            gui::PumpUntil([&] { return answer.Count() == 1; });
            gui::FlushEvents();
            // Stops here if the dialog never came up, since the recorded values would then be mere
            // defaults.
            ASSERT_EQ(answer.Count(), 1);
            EXPECT_EQ(title, wxS("Adjust Crop"));
            // Three quarters of the 1000 x 800 main window in each direction.
            EXPECT_EQ(dialogSize, wxSize(750, 600));
            // The region as fractions of the source: 50 / 400 = 0.125 and 300 / 400 = 0.75.
            EXPECT_NEAR(seen.x, 0.125, 1e-9);
            EXPECT_NEAR(seen.y, 0, 1e-9);
            EXPECT_NEAR(seen.width, 0.75, 1e-9);
            EXPECT_NEAR(seen.height, 1, 1e-9);
            // If the picture is shown at one to one, 40 pixels are 40 / 400 = 0.1 of its width.
            // The much smaller bound leaves room for another scale.
            EXPECT_LT(chosen.x, seen.x - 0.02);
            // Dragging by the inside moves the selection and must not resize it.
            EXPECT_NEAR(chosen.width, seen.width, 1e-9);
            EXPECT_NEAR(transform.window.x, chosen.x, 1e-9);
            EXPECT_NEAR(transform.window.width, chosen.width, 1e-9);
            EXPECT_EQ(transform.cropAspect, 1);
            const IntRect region = transform.GetRegionRect();
            // The region is the window scaled to source pixels and rounded to the nearest: a
            // window at 0.025 would start at pixel 10.
            EXPECT_EQ(region.x, int(std::floor(chosen.x * 400 + 0.5)));
            EXPECT_EQ(region.width, 300);
            // The app is told to forget the frame before f leaves scope.
            app.SetMainWindow(nullptr);
        }));
}

// Cancel must leave the job's crop untouched, and a small main window must not give an unusably
// small dialog.
TEST(CropDialog, CancelKeepsTheCropAndTheDialogIsAtLeast400Square)
{
    testsupport::TempFolder folder("cropcancel");
    const std::string path = (folder.Root() / "portrait.png").string();
    ASSERT_TRUE(WriteSourceImage(path, {300, 400, 300}));
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp& app)
        {
            SizeViewFrame f(app);
            // Three quarters of this size would be only 225 x 150, so the lower limit of 400 takes
            // effect.
            f.frame->SetSize(300, 200);
            app.SetMainWindow(f.frame);
            FilterDoc* doc = f.SelectSingle(path);
            ASSERT_TRUE(doc);
            doc->SetSizeMode(kSizeModeCrop);
            doc->SetValue(S::kWidth, Units::kPixels, 300);
            doc->SetValue(S::kHeight, Units::kPixels, 100);
            doc->UpdateCropAspect();
            oxImageTransform& transform = doc->GetImage().GetTransform();
            // Placed off centre on purpose: the centred crop would start at 0.375, so a reset to
            // it would show up. In the 300 x 400 source this window covers 300 x 100 pixels from
            // row 200.
            transform.window = DoubleRect(0, 0.5, 1, 0.25);
            const IntRect before = transform.GetRegionRect();
            CountingView counter;
            // Attached after the setup, so the updates caused by the settings above are not
            // counted.
            counter.SetDocument(f.batch);
            wxSize dialogSize;
            gui::ModalAnswerer answer(
                [&](wxDialog* dialog)
                {
                    auto* crop = dynamic_cast<CropWindow*>(dialog);
                    ASSERT_TRUE(crop);
                    // Read before the maximize button changes it.
                    dialogSize = crop->GetSize();
                    gui::Click(crop->GetMaximizeButton());
                    gui::Click(crop->GetCancelButton());
                });
            // Called directly instead of through the button. It returns once the modal dialog has
            // ended, so no events need pumping before the checks.
            f.sizeView->GetPanel()->AdjustCrop();
            EXPECT_EQ(answer.Count(), 1);
            EXPECT_GE(dialogSize.x, 400);
            EXPECT_GE(dialogSize.y, 400);
            EXPECT_EQ(transform.window, DoubleRect(0, 0.5, 1, 0.25));
            EXPECT_EQ(transform.GetRegionRect(), before);
            // The views are told exactly once, even though nothing in the crop changed.
            EXPECT_EQ(counter.updates, 1);
            // The counter lives on the stack, so it is taken off the document before it goes out
            // of scope.
            DetachView(f.batch, &counter);
            app.SetMainWindow(nullptr);
        }));
}

TEST(CropDialog, GermanCheckAndScreenshots)
{
    testsupport::TempFolder folder("cropgerman");
    const std::string path = (folder.Root() / "landscape.png").string();
    ASSERT_TRUE(WriteSourceImage(path, {400, 300, 300}));
    ASSERT_TRUE(RunInApp(
        [&](SizeTestApp& app)
        {
            FilterDoc* doc = MakeFileJob(app, path);
            ASSERT_TRUE(doc);
            app.GetBatch()->SetCurrentDocument(doc, true);
            // The dialog receives pointers to the provider and the rectangle, so both are declared
            // outside the callback and outlive it.
            MyImageProvider provider(&doc->GetImage());
            DoubleRect rect(0.125, 0, 0.75, 1);
            gui::CheckGermanWindow(
                [&]() -> wxWindow*
                {
                    // Translate runs inside the callback, so the title is looked up when the check
                    // asks for the window and not earlier.
                    auto* dialog =
                        new CropWindow(nullptr, Translate(L"Adjust Crop"), &provider, &rect, false);
                    dialog->SetSize(640, 520);
                    return dialog;
                },
                {wxS("OK")});
        }));
}
