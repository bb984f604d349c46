/*
 * Keeps the preview in step with the selected document and renders its tiles. UpdateFromDocument
 * turns a document change into a new source, a new destination size, a new tile method or just a
 * pending render. For each render OnRenderThreadStart prepares a copy of the document and a
 * runner, RenderTile starts the runner on that copy, and OnRenderThreadEnd gives the runner up.
 * User actions go the other way, from the tool window into the document. The copy and the nesting
 * count are statics of the file, not members of a navigator.
 */
#include "src/resizers/oximagenavigator.h"

#include <memory>

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include "common/filter.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/oxfilterdocselection.h"
#include "common/jobs/oxupdateviewhint.h"
#include "common/methodregistry.h"
#include "libs/guicontrols/tristatecontainer.h"
#include "libs/i18n/translate.h"
#include "libs/wxapp/runfunc.h"
#include "src/resizers/oxnavsourceimage.h"
#include "src/resizers/previewresizer.h"
#include "vell/mainframe.h"
#include "vell/tesselapp.h"

namespace
{

// The hint bits the navigator reads.
constexpr int32_t kHintDestSize = 0x4;
constexpr int32_t kHintMethod = 0x8;
constexpr int32_t kHintRenderAgain = 0x20000;
constexpr int32_t kHintStop = 0x40000;
// Compared as a whole mask: all sixteen low bits must be set to count as everything. Such a hint
// therefore carries kHintDestSize and kHintMethod as well, but not kHintRenderAgain or kHintStop,
// which lie above the mask.
constexpr int32_t kHintEverything = 0xffff;

// The copy of the selected document that the last tile render used.
FilterDoc* s_previewJob = nullptr;
// How many UpdateFromDocument calls are in progress (GUI thread only).
int32_t s_updateNesting = 0;

oxImage& EmptyImage()
{
    static oxImage empty;
    return empty;
}

// Null while there is no application object, or when its main window is of another class or not
// there.
MainFrame* TheMainFrame()
{
    TesselApp* app = GetTesselApp();
    return app ? dynamic_cast<MainFrame*>(app->GetMainWindow()) : nullptr;
}

} // namespace

namespace resizers
{

oxImageNavigator* CreatePreviewNavigator(wxWindow* parent, int navWidth, int navHeight, wxWindow* navParent)
{
    auto* navigator = new oxImageNavigator(parent, navWidth, navHeight, navParent);
    navigator->m_bRefillOnChange = false;
    if (navigator->GetNavigationWindow())
        navigator->SetNavigationToolTip(Translate(L"Use the navigation box to preview different parts of the image"));
    if (navigator->GetZoomChoice()) navigator->SetZoomToolTip(Translate(L"Sets preview zooming level"));
    return navigator;
}

} // namespace resizers

oxImageNavigator::oxImageNavigator(wxWindow* parent, int navWidth, int navHeight, wxWindow* navParent)
    : wxImageNavigator(parent, navWidth, navHeight, navParent, kWithNavigationWindow | kWithZoomChoice,
                       Translate(L"Preview zooming:"))
{
}

oxImageNavigator::~oxImageNavigator()
{
    // The render thread goes while this class's hooks still run: its runner is ours to delete.
    CancelRender();
    for (Filter*& settings : tileSettings)
    {
        delete settings;
        settings = nullptr;
    }
    // The copy may go only now, after CancelRender: the render thread was reading it.
    delete s_previewJob;
    s_previewJob = nullptr;
    if (exposureControl)
    {
        // The control's windows stay with the panel a little longer; nothing they report may
        // reach the control or this navigator any more.
        exposureControl->GetEdit()->Unbind(tcEVT_EDITRANGE_CHANGED, &oxImageNavigator::OnExposureChanged, this);
        exposureControl->GetEdit()->owner = nullptr;
        if (exposureControl->GetSlider()) exposureControl->GetSlider()->owner = nullptr;
        if (exposureControl->GetChoice()) exposureControl->GetChoice()->owner = nullptr;
        delete exposureControl;
        exposureControl = nullptr;
    }
}

FilterDoc* oxImageNavigator::GetPreviewJobDocument()
{
    return s_previewJob;
}

oxFilterDocSelection* oxImageNavigator::GetSelectionDocument() const
{
    return dynamic_cast<oxFilterDocSelection*>(GetDocument());
}

FilterDoc* oxImageNavigator::GetSingleDocument() const
{
    oxFilterDocSelection* selection = GetSelectionDocument();
    return selection ? selection->GetSingleDoc() : nullptr;
}

Filter* oxImageNavigator::GetTileSettings(int64_t tile) const
{
    return tile >= 0 && tile < kMaxTiles ? tileSettings[tile] : nullptr;
}

// Takes ownership in every case, so the caller must not use its pointer to delete the method
// later: for a tile out of range, such as 16, the method is deleted at once.
void oxImageNavigator::SetTileSettings(int64_t tile, Filter* settings)
{
    if (tile < 0 || tile >= kMaxTiles)
    {
        delete settings;
        return;
    }
    // Setting the same pointer again has to stop here, or the delete below would free the method
    // that is then stored.
    if (tileSettings[tile] == settings) return;
    delete tileSettings[tile];
    tileSettings[tile] = settings;
}

// ---------------------------------------------------------------------------------------------
// Exposure

void oxImageNavigator::AddExposureControl()
{
    if (exposureControl) return;
    wxPanel* panel = GetPanel();
    exposureRow = new wxBoxSizer(wxHORIZONTAL);
    exposureRow->Add(new wxStaticLine(panel, -1, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL, wxS("staticLine")),
                     0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    // The value control puts the colon after its label itself.
    wxString label = Translate(L"Exposure:");
    if (label.EndsWith(wxS(":"))) label.RemoveLast();
    exposureControl = new CommonValue(panel, label, -10, 10, 0.125);
    exposureControl->GetEdit()->Bind(tcEVT_EDITRANGE_CHANGED, &oxImageNavigator::OnExposureChanged, this);
    if (wxSlider* slider = exposureControl->GetSlider())
        slider->SetMinSize(wxSize(2 * slider->GetBestSize().x, -1));
    exposureRow->Add(exposureControl->rowSizer, 0, 0, 0);
    // The panel's sizer owns the row from here on; exposureRow is only kept to show and hide it.
    panel->GetSizer()->Add(exposureRow, 0, 0, 0);
    exposureControl->Set(1, 0);
}

void oxImageNavigator::OnExposureChanged(wxCommandEvent& event)
{
    // Skip lets other handlers of the event see it too. With no single document selected, the
    // value is stored nowhere.
    event.Skip();
    if (!exposureControl) return;
    if (FilterDoc* doc = GetSingleDocument()) doc->SetExposure(float(exposureControl->GetEdit()->GetValue()));
}

void oxImageNavigator::ShowExposureRow(bool show)
{
    if (!exposureRow) return;
    wxSizer* sizer = GetPanel()->GetSizer();
    // Laying out only on a real change spares the panel a new layout at each document update that
    // leaves the row as it was.
    if (sizer->IsShown(exposureRow) == show) return;
    sizer->Show(exposureRow, show, true);
    GetPanel()->Layout();
}

bool oxImageNavigator::IsExposureRowShown() const
{
    return exposureRow && GetPanel()->GetSizer()->IsShown(exposureRow);
}

// ---------------------------------------------------------------------------------------------
// Tiles and their methods

void oxImageNavigator::CreatePreviewWindows()
{
    const int64_t count = GetTileCount();
    const int64_t previous = m_previousTileCount;
    const int64_t current = GetCurrentTile();
    // A current tile without a method of its own would hand its copies none, and a tile made
    // current later would then empty the document's method: it takes the document's.
    if (current >= 0 && current < kMaxTiles && !tileSettings[current] && count > 1)
        if (FilterDoc* doc = GetSingleDocument(); doc && doc->GetMethod())
            tileSettings[current] = doc->GetMethod()->CloneWithSettings();
    for (int64_t i = 0; i < count && i < kMaxTiles; ++i)
    {
        if (i == current) continue;
        // Leaving a single tile gives each other tile the last registered method: from 1 to 4
        // tiles with 8 methods, tiles 1 to 3 get method 7. Between split layouts of different size
        // they get clones of the current tile's method instead, so going from 2 to 4 replaces what
        // tile 1 had. With the count unchanged every tile keeps its own.
        if (previous == 1)
            SetTileSettings(i, CreateMethod(GetMethodCount() - 1));
        else if (count != previous)
        {
            const Filter* from = GetTileSettings(current);
            SetTileSettings(i, from ? from->CloneWithSettings() : nullptr);
        }
    }
    wxImageNavigator::CreatePreviewWindows();
}

// Carries the current tile's method into the document. The opposite direction is the kHintMethod
// branch of UpdateFromDocument, which clones the document's method into the current tile.
void oxImageNavigator::ApplyTileSettings()
{
    oxFilterDocSelection* selection = GetSelectionDocument();
    FilterDoc* doc = selection ? selection->GetSingleDoc() : nullptr;
    if (!doc) return;
    // A tile without a method of its own leaves the document's as it is.
    const Filter* settings = GetTileSettings(GetCurrentTile());
    if (!settings) return;
    doc->SetMethodSettings(settings);
    oxUpdateViewHint hint(kHintMethod, 6, true);
    selection->UpdateAllViews(this, &hint);
}

// ---------------------------------------------------------------------------------------------
// Following the document

void oxImageNavigator::UpdateFromDocument(wxView*, wxObject* hintObject)
{
    const auto* hint = dynamic_cast<const oxUpdateViewHint*>(hintObject);
    const int32_t flags = hint ? hint->flags : 0;
    // Returns before the nesting guard exists, so automatic rendering stays off until a later
    // update without this bit runs to its end.
    if (hint && (flags & kHintStop))
    {
        EnableAutoRender(false);
        CancelRender();
        return;
    }

    // An update can be raised while another is still running. Only the outermost one switches
    // automatic rendering off and, when the count is back at 0, on again. The guard's destructor
    // does the latter, so the early returns below are covered as well.
    if (s_updateNesting == 0) EnableAutoRender(false);
    ++s_updateNesting;
    struct Unnest
    {
        oxImageNavigator* navigator;
        ~Unnest()
        {
            if (--s_updateNesting != 0) return;
            navigator->EnableAutoRender(true);
            navigator->DateChange();
        }
    } unnest{this};

    FilterDoc* doc = GetSingleDocument();
    const bool single = doc != nullptr;
    if (wxWindow* previews = GetPreviewPanel(); previews && previews->IsEnabled() != single) previews->Enable(single);
    if (!single)
    {
        ShowExposureRow(false);
        SetSelection(SourceRect());
        HideAllSelections();
        ClearImage();
        wxImageNavigator::UpdateToolWindow();
        return;
    }

    CancelRender();
    oxImage& image = doc->GetImage();
    if (!image.IsValid())
    {
        ShowExposureRow(false);
        HideAllSelections();
        ClearImage();
        // The base version is called on purpose: this class's override would store the emptied
        // selection in the document as its preview rectangle.
        wxImageNavigator::UpdateToolWindow();
        return;
    }

    const uint32_t hash = image.GetHash();
    const bool everything = hint && (flags & kHintEverything) == kHintEverything;
    bool full = false;
    bool toSelection = false;
    // A changed hash is enough without any hint; an everything hint sets the source anew even when
    // the hash is the same.
    if (hash != m_sourceHash || everything)
    {
        m_sourceHash = hash;
        // The old selection belongs to the previous source. The document's own rectangle is put
        // back at the end, once the new source and size are set.
        SetSelection(SourceRect());
        int32_t w = 0, h = 0;
        doc->GetDestPixelSize(w, h);
        SetRenderBufferFormat(image.GetLineFormat(PixelFormat()));
        oxNavSourceImage source(&image);
        SetSource(&source, w, h, false, true);
        // The identity includes the line format, which opening and drawing the source settle:
        // the state as shown is the one later updates compare with.
        m_sourceHash = image.GetHash();
        if (exposureControl)
        {
            // Shown without notification: showing a source's exposure is no edit of it.
            if (image.IsFloat()) exposureControl->Set(1, image.exposure);
            ShowExposureRow(image.IsFloat());
            GetPanel()->Layout();
        }
        full = true;
        // An update without a hint has nothing to say about method or rendering, so it skips the
        // block below and goes straight to restoring the selection.
        if (!hint) toSelection = true;
    }
    else if (hint && (flags & kHintDestSize))
    {
        SetSelection(SourceRect());
        int32_t w = 0, h = 0;
        doc->GetDestPixelSize(w, h);
        // Negative sizes become 0 before the cast, which would turn -1 into 4294967295.
        SetDestinationSize(uint32_t(w > 0 ? w : 0), uint32_t(h > 0 ? h : 0));
        full = true;
    }

    // With an unchanged hash, a hint of 0x4 sets full and so restores the selection. A hint of 0x8
    // clones the method into the current tile and, with automatic preview on, marks a render
    // pending. 0x20008 does both of the latter and leaves the selection alone, as full is still
    // false.
    if (!toSelection)
    {
        if (hint && (flags & kHintMethod))
            SetTileSettings(GetCurrentTile(), doc->GetMethod() ? doc->GetMethod()->CloneWithSettings() : nullptr);
        if (hint && (flags & kHintRenderAgain))
        {
            if (m_bAutoPreview)
            {
                CancelRender();
                MarkRenderPending();
            }
            toSelection = full;
        }
        else if (full)
            toSelection = true;
        else if (m_bAutoPreview)
            MarkRenderPending();
        else
            PrepareViewImage(GetVisibleRect(kSourcePixels), ToIntRect(GetVisibleRect(kViewPixels)), true);
    }
    if (toSelection) SetSelection(doc->GetPreviewRect());
    // Again the base version: the selection was just taken from the document and need not be
    // written back.
    wxImageNavigator::UpdateToolWindow();
}

// ---------------------------------------------------------------------------------------------
// Tool window commands

void oxImageNavigator::DateChange()
{
    // The periodic check would date a pending render by the check that first sees it, up to
    // 300 ms after the change: the delay counts from the document's change itself.
    if (IsRenderPending() && !m_bTimerStarted)
    {
        // Setting the flag together with the time keeps a later call from moving the date while
        // the delay is already running.
        m_lastChangeMs = GetTimeMs();
        m_bTimerStarted = true;
    }
}

void oxImageNavigator::UpdateToolWindow()
{
    // The document's preview rectangle follows the selection here, before the base updates the
    // window; CropToSelection reads it from the document, not from the navigator.
    if (FilterDoc* doc = GetSingleDocument()) doc->SetPreviewRect(GetSelection());
    wxImageNavigator::UpdateToolWindow();
}

void oxImageNavigator::CropToSelection(bool extend)
{
    FilterDoc* doc = GetSingleDocument();
    if (!doc) return;
    const SourceRect r = doc->GetPreviewRect();
    // A negative width is taken as no selection, and nothing is cropped.
    if (r.rect.width < 0) return;
    // The crop is given in fractions of the source: in an image 800 pixels wide, x 200 and width
    // 400 become 0.25 and 0.5.
    const SourceRect normalised(ConvertRect(r.rect, kSourcePixels, kNormalised), SourceRect::kUnitFractions);
    doc->Crop(normalised, !extend);
    // Views get no hint, so an UpdateFromDocument reached this way relies on the image hash to
    // notice the crop.
    if (oxFilterDocSelection* selection = GetSelectionDocument()) selection->UpdateAllViews(nullptr, nullptr);
}

void oxImageNavigator::FlipHorizontal()
{
    if (FilterDoc* doc = GetSingleDocument()) doc->FlipHorizontal(this);
}

void oxImageNavigator::FlipVertical()
{
    if (FilterDoc* doc = GetSingleDocument()) doc->FlipVertical(this);
}

void oxImageNavigator::RotateLeft()
{
    if (FilterDoc* doc = GetSingleDocument()) doc->RotateLeft(this);
}

void oxImageNavigator::RotateRight()
{
    if (FilterDoc* doc = GetSingleDocument()) doc->RotateRight(this);
}

void oxImageNavigator::ResetImage()
{
    if (FilterDoc* doc = GetSingleDocument()) doc->ResetImage();
}

void oxImageNavigator::ClearImage()
{
    // With no image to show, the navigator gets a 0 x 0 source instead of none, backed by a static
    // image that lives until the program ends.
    oxNavSourceImage empty(&EmptyImage());
    SetSource(&empty, 0, 0, true, true);
}

void oxImageNavigator::ClearImage2()
{
    ClearImage();
}

// ---------------------------------------------------------------------------------------------
// Rendering

void oxImageNavigator::OnRenderThreadStart()
{
    // The previous render thread has been joined (every render starts after StopRender).
    delete s_previewJob;
    // Both pointers are cleared before the document is looked up: if none is selected, RenderTile
    // finds them null and returns without drawing.
    s_previewJob = nullptr;
    runner = nullptr;
    FilterDoc* doc = GetSingleDocument();
    if (!doc) return;
    s_previewJob = new FilterDoc(*doc);
    // The copy stands alone: nothing it does reaches the batch.
    s_previewJob->SetOwnerDocument(nullptr);
    // The number of finished tiles is the index of the one about to render: with tiles 0 and 1
    // done it is 2. A tile without a method keeps the one copied with the document.
    if (const Filter* settings = GetTileSettings(GetFinishedTiles())) s_previewJob->SetMethodSettings(settings);
    // This source points at the image inside the copy, so the copy has to outlive the render;
    // OnRenderThreadEnd leaves it in place for that reason.
    SetRenderJobSource(std::make_unique<oxNavSourceImage>(&s_previewJob->GetImage()));
    runner = new PreviewResizer(this, TheMainFrame());
}

void oxImageNavigator::OnRenderThreadEnd()
{
    if (!runner) return;
    PreviewResizer* done = runner;
    // Cleared before the runner is stopped, so GetPreviewRunner cannot hand out one that is being
    // deleted, and a second call does nothing.
    runner = nullptr;
    done->StopAndDelete();
}

void oxImageNavigator::RenderTile(tcNavSourceImage*, ZelImage* target, IntPoint* origin)
{
    if (!runner || !s_previewJob || !target || !origin || target->width == 0 || target->height == 0) return;
    const FloatRect dest(float(origin->x), float(origin->y), float(target->width), float(target->height));
    // The target covers just a part of the destination, starting at origin. If an 800 pixel wide
    // source is resized to 400, a target at x 100 with width 50 reads source x 200 with width 100.
    // Within the target itself the output starts at (0, 0), as the rectangle passed below shows.
    const FloatRect source = ConvertRect(dest, kDestinationPixels, kSourcePixels);
    runner->SetRows(target->height);
    runner->SetTargetImage(target, source, IntRect(0, 0, int32_t(target->width), int32_t(target->height)));
    runner->SetTargetGate(GetRenderViewGate());
    // Rows, target and gate have to be set before this call, which begins the job on the copied
    // document.
    runner->Start(s_previewJob, nullptr);
}

void oxImageNavigator::StopRender()
{
    // Without a render thread there is nothing to wait for, so events need not be held back.
    if (!m_renderThread)
    {
        wxImageNavigator::StopRender();
        return;
    }
    // Nothing the user does reaches the window while it waits for the render thread.
    EventBlocker blocker(true);
    wxImageNavigator::StopRender();
}
