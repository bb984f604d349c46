// The navigator following the documents in the real main window: one or two selected
// documents, the methods of the tiles of split layouts, the exposure row of floating-point
// sources, the stop hint and the quick view without automatic preview, and the tool window's
// commands.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/stattext.h>

#include "common/filter.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/oxupdateviewhint.h"
#include "common/jobs/tccommandprocessor.h"
#include "common/methodregistry.h"
#include "libs/guicontrols/tctoolwindow.h"
#include "libs/guicontrols/tristatecontainer.h"
#include "src/resizers/oximagenavigator.h"
#include "src/resizers/tests/livepreviewsupport.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"
#include "vell/batchdoc.h"
#include "vell/mainframe.h"
#include "vell/tests/productrun.h"
#include "zel/ptrlist.h"
#include "zel/zelimage.h"

using namespace livepreview;

namespace
{
namespace gui = testsupport::gui;

const char* const kAstronaut = "/usr/lib/python3/dist-packages/imageio/resources/images/astronaut.png";

// Maps a null method to 0, so that a tile or document without a method can be compared by id
// instead of being dereferenced.
uint32_t IdOf(const Filter* method)
{
    return method ? method->GetId() : 0;
}

// Takes the last entry of the method registry, so the split layout test depends on nearest
// neighbour staying registered last; a method added behind it would change the id that test
// compares with.
uint32_t NearestNeighbourId()
{
    return GetMethod(GetMethodCount() - 1)->GetId();
}

uint32_t LanczosId()
{
    return GetMethod(FindMethod(L"lanczos"))->GetId();
}

// Shows one document (or none) as the batch's current one.
void Select(BatchDoc* batch, FilterDoc* doc)
{
    // The list is emptied before the current document is set, and the views are told last, so they
    // read a finished selection and not one with both a list and a current document.
    batch->SetDocList(nullptr);
    batch->SetCurrentDocument(doc, false);
    batch->UpdateAllViews(nullptr, nullptr);
}

// Gives an empty string while the document has no current command, which lets the waiting loops
// poll it before a click has taken effect.
wxString LastCommand(FilterDoc* doc)
{
    wxCommand* c = doc->GetProcessor()->GetCurrentCommand();
    return c ? c->GetName() : wxString();
}

size_t CommandCount(FilterDoc* doc)
{
    return doc->GetProcessor()->GetCommands().GetCount();
}

// Loads a document outside the application's own opening of files. The caller owns the result and
// must delete it; a file that can't be read, or gives no valid image, leaves nothing behind and
// returns null.
FilterDoc* OpenExtra(const std::string& path, BatchDoc* batch)
{
    auto* doc = new FilterDoc;
    if (!doc->SetSource(wxString::FromUTF8(path), wxString()) || !doc->GetImage().IsValid())
    {
        delete doc;
        return nullptr;
    }
    doc->SetOwnerDocument(batch);
    return doc;
}

} // namespace

TEST(LivePreviewDocuments, TwoSelectedDocumentsClearAndDisableThePreviewAndOneAgainRestoresItsSelection)
{
    RealViews views;
    RunProduct({kAstronaut},
               [&](TesselApp& app, MainFrame& frame)
               {
                   oxImageNavigator* nav = NavigatorOf(frame);
                   FilterDoc* doc = WaitForDocument(app, nav);
                   ASSERT_TRUE(doc);
                   BatchDoc* batch = app.GetBatch();
                   nav->SetSelection(SourceRect(FloatRect(100, 120, 200, 150)));
                   nav->UpdateToolWindow();
                   // The navigator's own selection is expected to be gone in the two-document
                   // step, so the rectangle has to be in the document before that step begins.
                   ASSERT_TRUE(doc->GetPreviewRect().valid);
                   ASSERT_EQ(batch->oxFilterDocSelection::GetDocList(), nullptr);

                   // This copy lives on the stack and the list below holds its address, so the
                   // batch has to be back on a single document before the lambda ends.
                   FilterDoc other(*doc);
                   auto* two = new DynList<FilterDoc>;
                   two->Add(doc);
                   two->Add(&other);
                   // The reverse of the order in Select: the current document goes first, then the
                   // list comes, so that the two are not set at the same time.
                   batch->SetCurrentDocument(nullptr, false);
                   batch->SetDocList(two);
                   batch->UpdateAllViews(nullptr, nullptr);
                   EXPECT_FALSE(nav->GetPreviewPanel()->IsEnabled());
                   EXPECT_FALSE(nav->IsExposureRowShown());
                   // Passes for a missing source as well as for one that is present but invalid.
                   EXPECT_FALSE(nav->GetSource() && nav->GetSource()->IsValid());
                   EXPECT_FALSE(nav->GetSelection().valid);
                   // Nothing renders without a single document.
                   nav->StartRender();
                   EXPECT_EQ(nav->GetPreviewRunner(), nullptr);

                   Select(batch, doc);
                   EXPECT_TRUE(nav->GetPreviewPanel()->IsEnabled());
                   EXPECT_TRUE(nav->GetSource() && nav->GetSource()->IsValid());
                   const SourceRect shown = nav->GetSelection();
                   EXPECT_TRUE(shown.valid);
                   // The restored rectangle may differ from the one set by up to half a source
                   // pixel: an x of 99.6 passes, 99.4 does not.
                   EXPECT_NEAR(shown.rect.x, 100, 0.5);
                   EXPECT_NEAR(shown.rect.y, 120, 0.5);
                   EXPECT_NEAR(shown.rect.width, 200, 0.5);
                   EXPECT_NEAR(shown.rect.height, 150, 0.5);
               });
}

TEST(LivePreviewDocuments, SplitLayoutsGiveTheirTilesMethodsAndTheCurrentTileGivesItsToTheDocument)
{
    RealViews views;
    RunProduct(
        {kAstronaut},
        [&](TesselApp& app, MainFrame& frame)
        {
            oxImageNavigator* nav = NavigatorOf(frame);
            FilterDoc* doc = WaitForDocument(app, nav);
            ASSERT_TRUE(doc);
            std::unique_ptr<Filter> lanczos(CreateMethod(FindMethod(L"lanczos")));
            doc->SetMethodSettings(lanczos.get());
            oxUpdateViewHint method(0x20008, 6, true);
            app.GetBatch()->UpdateAllViews(nullptr, &method);
            ASSERT_EQ(IdOf(nav->GetTileSettings(0)), LanczosId());

            // Side by side: tile 1 samples nearest neighbours, tile 0 keeps the document's method.
            nav->SetTileLayout(2, 1, 1);
            EXPECT_EQ(IdOf(nav->GetTileSettings(0)), LanczosId());
            EXPECT_EQ(IdOf(nav->GetTileSettings(1)), NearestNeighbourId());
            // Making the split does not make the new tile current, so the document is not given
            // that tile's method.
            EXPECT_EQ(IdOf(doc->GetMethod()), LanczosId());
            // The watch and startMs are here because WaitForRound takes them; the start time is
            // not checked in this test.
            wxStopWatch watch;
            long startMs = -1;
            nav->StartRender();
            ASSERT_TRUE(WaitForRound(nav, watch, &startMs));
            // The round's last tile rendered with its own method.
            ASSERT_TRUE(oxImageNavigator::GetPreviewJobDocument());
            // The job's document is a copy apart from doc, so it can hold tile 1's nearest
            // neighbour while doc still has Lanczos.
            EXPECT_EQ(IdOf(oxImageNavigator::GetPreviewJobDocument()->GetMethod()), NearestNeighbourId());

            // Stacked has as many tiles: both keep theirs.
            nav->SetTileLayout(1, 2, 1);
            EXPECT_EQ(IdOf(nav->GetTileSettings(0)), LanczosId());
            EXPECT_EQ(IdOf(nav->GetTileSettings(1)), NearestNeighbourId());

            // Tile 1 made current puts its method into the document, and the panel shows it.
            nav->SetCurrentTile(1);
            EXPECT_EQ(IdOf(doc->GetMethod()), NearestNeighbourId());
            // The unique_ptr takes over the method object that the panel hands out and frees it
            // after the comparison.
            std::unique_ptr<Filter> shown(frame.GetMethodView()->GetSelectedMethod());
            EXPECT_EQ(IdOf(shown.get()), NearestNeighbourId());

            // Back to one tile with tile 1 current: its method stays.
            nav->SetTileLayout(1, 1, 1);
            EXPECT_EQ(IdOf(nav->GetTileSettings(0)), NearestNeighbourId());
            EXPECT_EQ(IdOf(doc->GetMethod()), NearestNeighbourId());
            // Index 1 no longer exists in a layout of one tile, so the current tile becomes 0 and
            // takes over the settings that tile 1 had.
            EXPECT_EQ(nav->GetCurrentTile(), 0);

            // A document whose tile has no method of its own keeps its method when a split
            // layout is made and a tile made current.
            nav->SetTileSettings(0, nullptr);
            // The document still holds nearest neighbour from the step before. Giving it Lanczos
            // again makes the two outcomes distinguishable: a tile 0 filled from the document
            // reports Lanczos, one left empty reports 0.
            std::unique_ptr<Filter> lanczosAgain(CreateMethod(FindMethod(L"lanczos")));
            doc->SetMethodSettings(lanczosAgain.get());
            nav->SetTileLayout(2, 1, 1);
            EXPECT_EQ(IdOf(nav->GetTileSettings(0)), LanczosId());
            // Going to tile 1 puts that tile's method into the document, so Lanczos can be there
            // at the end only if tile 0 had stored it and gave it back.
            nav->SetCurrentTile(1);
            nav->SetCurrentTile(0);
            EXPECT_EQ(IdOf(doc->GetMethod()), LanczosId());
            nav->SetTileLayout(1, 1, 1);
        });
}

TEST(LivePreviewDocuments, AFloatingPointSourceShowsTheExposureRowWithItsExposure)
{
    testsupport::TempFolder folder("liveexposure");
    const std::string exr = (folder.Root() / "light.exr").string();
    const std::string exr2 = (folder.Root() / "other.exr").string();
    const std::string deep = (folder.Root() / "deep.png").string();
    ASSERT_TRUE(WriteExr(exr, 300, 200));
    ASSERT_TRUE(WriteExr(exr2, 200, 100));
    // Needs ImageMagick's convert on the path. The png48 prefix forces three channels of 16 bits,
    // 3 x 16 = 48, although the source has 8 bits per channel; an exit code other than 0 ends the
    // test here.
    ASSERT_EQ(std::system(("convert \"" + std::string(kAstronaut) + "\" -depth 16 \"png48:" + deep + "\"").c_str()), 0);
    RealViews views;
    RunProduct(
        {exr},
        [&](TesselApp& app, MainFrame& frame)
        {
            oxImageNavigator* nav = NavigatorOf(frame);
            FilterDoc* doc = WaitForDocument(app, nav);
            ASSERT_TRUE(doc);
            BatchDoc* batch = app.GetBatch();
            ASSERT_TRUE(doc->GetImage().IsFloat());
            ASSERT_TRUE(nav->GetExposureControl());
            EXPECT_TRUE(nav->IsExposureRowShown());
            EXPECT_FLOAT_EQ(nav->GetExposureControl()->GetValue(), 0.0f);
            ASSERT_TRUE(nav->GetExposureControl()->GetLabel());
            EXPECT_EQ(nav->GetExposureControl()->GetLabel()->GetLabel(), wxString(L"Exposure:"));

            // The edit reaches the document as its command; the row shows the new exposure.
            ASSERT_TRUE(doc->SetExposure(1.25f));
            EXPECT_EQ(LastCommand(doc), wxString(L"Exposure"));
            EXPECT_FLOAT_EQ(doc->GetImage().exposure, 1.25f);
            // No view update is sent between the edit and this check, so SetExposure itself has to
            // bring the new value to the row.
            EXPECT_FLOAT_EQ(nav->GetExposureControl()->GetValue(), 1.25f);

            // These three documents belong to the test and are deleted at its end; the batch is
            // set as their owner document but does not open them itself.
            FilterDoc* eight = OpenExtra(kAstronaut, batch);
            FilterDoc* sixteen = OpenExtra(deep, batch);
            FilterDoc* otherFloat = OpenExtra(exr2, batch);
            ASSERT_TRUE(eight && sixteen && otherFloat);
            // Makes sure the converted file really loads with 16 bits per channel; otherwise the
            // loop below would merely try the 8-bit case twice.
            ASSERT_EQ(sixteen->GetImage().GetPixelFormat().GetBitsPerChannel(), 16);
            for (FilterDoc* integer : {eight, sixteen})
            {
                Select(batch, integer);
                // Checked before the row, so that a hidden row is due to the integer source and
                // not to an empty navigator.
                EXPECT_TRUE(nav->GetSource() && nav->GetSource()->IsValid());
                EXPECT_FALSE(nav->IsExposureRowShown());
            }
            Select(batch, otherFloat);
            EXPECT_TRUE(nav->IsExposureRowShown());
            // The control last showed 1.25 for the first document, so a 0 here means that the
            // value was read anew from the newly selected one.
            EXPECT_FLOAT_EQ(nav->GetExposureControl()->GetValue(), 0.0f);

            // Showing a source's exposure is no edit of it: the first document gets no second
            // "Exposure" command and its cache is not flushed by selecting it.
            const size_t commands = CommandCount(doc);
            // SetExposure above has modified the document. Clearing the flag and noting the
            // command count first makes a change caused by the selection itself visible: the
            // control goes from 0 back to 1.25, which must not count as an edit.
            doc->Modify(false);
            Select(batch, doc);
            EXPECT_TRUE(nav->IsExposureRowShown());
            EXPECT_FLOAT_EQ(nav->GetExposureControl()->GetValue(), 1.25f);
            EXPECT_EQ(CommandCount(doc), commands);
            EXPECT_FALSE(doc->IsModified());
            // The same in the other direction: the control went from 1.25 to 0 when this document
            // was selected, and no command came of it.
            EXPECT_EQ(CommandCount(otherFloat), 0u);

            // Two documents hide the row.
            auto* two = new DynList<FilterDoc>;
            // Both documents are floating-point and each shows the row when selected alone, so
            // their number is what hides it.
            two->Add(doc);
            two->Add(otherFloat);
            batch->SetCurrentDocument(nullptr, false);
            batch->SetDocList(two);
            batch->UpdateAllViews(nullptr, nullptr);
            EXPECT_FALSE(nav->IsExposureRowShown());

            // Has to come before the deletes: the batch's list still refers to otherFloat until a
            // single document is selected again.
            Select(batch, doc);
            delete eight;
            delete sixteen;
            delete otherFloat;
        });
}

TEST(LivePreviewDocuments, TheStopHintStopsOnlyAndWithoutAutomaticPreviewAChangeRefreshesTheQuickView)
{
    RealViews views;
    RunProduct(
        {kAstronaut},
        [&](TesselApp& app, MainFrame& frame)
        {
            oxImageNavigator* nav = NavigatorOf(frame);
            FilterDoc* doc = WaitForDocument(app, nav);
            ASSERT_TRUE(doc);
            BatchDoc* batch = app.GetBatch();
            SetPercent(doc, 400);
            oxUpdateViewHint size(0x20006, 6, true);
            batch->UpdateAllViews(nullptr, &size);
            nav->SetSelection(SourceRect(FloatRect(40, 50, 100, 80)));
            nav->UpdateToolWindow();

            // Source and tile settings are remembered by address, so even an equal object built
            // anew by the stop hint would fail the comparisons below.
            const uint32_t hash = nav->m_sourceHash;
            const tcNavSourceImage* source = nav->GetSource();
            const Filter* tile = nav->GetTileSettings(0);
            // Started directly, so the runner exists at once and the test need not wait for the
            // automatic delay.
            nav->StartRender();
            ASSERT_TRUE(nav->GetPreviewRunner());
            oxUpdateViewHint stop(0x40000, 6, true);
            batch->UpdateAllViews(nullptr, &stop);
            // No events are handled between the hint and these checks, so the render must have
            // ended by the time UpdateAllViews returns.
            EXPECT_FALSE(nav->IsRendering());
            EXPECT_EQ(nav->GetPreviewRunner(), nullptr);
            EXPECT_FALSE(nav->m_bAutoRender);
            EXPECT_FALSE(nav->IsRenderPending());
            EXPECT_EQ(nav->m_sourceHash, hash);
            EXPECT_EQ(nav->GetSource(), source);
            EXPECT_EQ(nav->GetTileSettings(0), tile);
            EXPECT_TRUE(nav->GetSelection().valid);
            // The next update switches automatic rendering on again.
            batch->UpdateAllViews(nullptr, nullptr);
            // This flag is not the user's setting: the stop hint clears it and the next update
            // sets it, while m_bAutoPreview follows MainFrame::SetAutoPreview.
            EXPECT_TRUE(nav->m_bAutoRender);

            // A change that needs no new source: with automatic preview a render is pending,
            // without it only the quick view is drawn again.
            oxUpdateViewHint plain(0x2, 6, true);
            // Drops a render that the previous update may have left pending, so that the next
            // check shows the effect of the plain hint alone. The second cancel does the same for
            // the case without automatic preview.
            nav->CancelRender();
            batch->UpdateAllViews(nullptr, &plain);
            EXPECT_TRUE(nav->IsRenderPending());
            nav->CancelRender();
            MainFrame::SetAutoPreview(&frame, false, false);
            ASSERT_FALSE(nav->m_bAutoPreview);
            ZelImage* tileImage = nav->GetTileImage(0);
            // Blanks the tile, since an untouched one could already equal the quick view and would
            // pass without being redrawn. The pointer is kept across the update, so the redraw is
            // expected in the same image object.
            std::memset(tileImage->data, 0, size_t(tileImage->stride) * tileImage->height);
            batch->UpdateAllViews(nullptr, &plain);
            EXPECT_FALSE(nav->IsRenderPending());
            EXPECT_EQ(DifferingRows(*tileImage, *nav->GetViewImage()), 0);
            // Waits longer than an automatic render needs to start: a delay of 750 ms plus a check
            // every 300 ms gives 1050 ms at the latest, well under 1500.
            const bool rendered = gui::PumpUntil([&] { return nav->GetPreviewRunner() != nullptr; }, 1500);
            EXPECT_FALSE(rendered);
            MainFrame::SetAutoPreview(&frame, true, false);
        });
}

TEST(LivePreviewDocuments, TheToolWindowsCommandsReachTheDocumentAsCommands)
{
    RealViews views;
    RunProduct({kAstronaut},
               [&](TesselApp& app, MainFrame& frame)
               {
                   oxImageNavigator* nav = NavigatorOf(frame);
                   FilterDoc* doc = WaitForDocument(app, nav);
                   ASSERT_TRUE(doc);
                   tcToolWindow* tools = nav->GetToolWindow();
                   ASSERT_TRUE(tools && tools->HasImageButtons());
                   const struct
                   {
                       wxBitmapButton* button;
                       const wchar_t* command;
                   } clicks[] = {{tools->m_flipHorizontal, L"Flip Horizontal"},
                                 {tools->m_flipVertical, L"Flip Vertical"},
                                 {tools->m_rotateLeft, L"Rotate Left"},
                                 {tools->m_rotateRight, L"Rotate Right"}};
                   // The first pointer event of the display only enters the window.
                   gui::MovePointerTo(tools->m_flipHorizontal);
                   for (const auto& c : clicks)
                   {
                       // Taken anew in each round, because each click starts from the image that
                       // the previous one left.
                       const uint32_t before = doc->GetImage().GetHash();
                       EXPECT_TRUE(c.button->IsEnabled()) << c.command;
                       gui::Click(c.button);
                       // The click arrives through the event loop, hence the pumping. The four
                       // command names differ, so a match can't be left over from the click
                       // before.
                       EXPECT_TRUE(gui::PumpUntil([&] { return LastCommand(doc) == c.command; }, 3000)) << c.command;
                       EXPECT_NE(doc->GetImage().GetHash(), before) << c.command;
                       // The navigator shows the turned or mirrored source.
                       EXPECT_EQ(nav->m_sourceHash, doc->GetImage().GetHash()) << c.command;
                   }

                   nav->UseSelectionTool(0);
                   nav->SetSelection(SourceRect(FloatRect(128, 128, 256, 128)));
                   nav->UpdateToolWindow();
                   // The tool window update above has to enable the button for the new selection;
                   // a click on a disabled one would run into the timeout below.
                   ASSERT_TRUE(tools->m_crop->IsEnabled());
                   gui::Click(tools->m_crop);
                   // Compares the beginning of the name, so further text after "Crop" is accepted.
                   EXPECT_TRUE(gui::PumpUntil([&] { return LastCommand(doc).StartsWith(L"Crop"); }, 3000));
                   EXPECT_EQ(doc->GetImage().GetRegionSize().x, 256);
                   EXPECT_EQ(doc->GetImage().GetRegionSize().y, 128);
                   // The navigator has to follow the crop too: its source is now 256 wide, like
                   // the selection, and no longer 512.
                   EXPECT_EQ(nav->GetSource()->GetWidth(), 256u);

                   wxCommandEvent reset(wxEVT_MENU, kMenuResetImage);
                   // ProcessWindowEvent runs the menu handler before it returns, so unlike the
                   // clicks this needs no pumping.
                   frame.ProcessWindowEvent(reset);
                   EXPECT_EQ(LastCommand(doc), wxString(L"Reset Image"));
                   // The width goes from the cropped 256 back to the full 512, and the reset is
                   // itself recorded as a command instead of emptying the history.
                   EXPECT_EQ(doc->GetImage().GetRegionSize().x, 512);
               });
}
