/*
 * Puts the destination size view and the original image view behind the interfaces of the UI
 * service table. InstallSizeViews registers the two factories; each adapter they return creates
 * its view, hands out the view's panel as its window and switches documents through Reattach.
 */
#include "libs/guicontrols/sizeviews.h"

#include "libs/guicontrols/oxdestsizepanel.h"
#include "libs/guicontrols/oxdestsizeview.h"
#include "libs/guicontrols/oxoriginalview.h"
#include "vell/batchdoc.h"

namespace
{

// Moves a view from the document it shows to another (or to none) and shows the new one's
// state at once.
void Reattach(wxView* view, BatchDoc* batch)
{
    if (wxDocument* old = view->GetDocument())
    {
        // The old document lets go of the view before the new one is set, so the view is never
        // listed in two documents.
        old->RemoveView(view);
        view->SetDocument(nullptr);
    }
    if (!batch) return;
    view->SetDocument(batch);
    view->OnUpdate(nullptr, nullptr);
}

OriginalImageView* CreateOriginal(wxWindow* parent, int32_t flags)
{
    return new OriginalViewAdapter(parent, flags);
}

DestSizeView* CreateDestSize(wxWindow* parent, bool exportMode)
{
    return new DestSizeViewAdapter(parent, exportMode);
}

} // namespace

void InstallSizeViews()
{
    // Changes a copy of the current table, so its other entries are kept.
    UiServices table = GetUiServices();
    table.createOriginalView = &CreateOriginal;
    table.createDestSizeView = &CreateDestSize;
    SetUiServices(&table);
}

DestSizeViewAdapter::DestSizeViewAdapter(wxWindow* parent, bool withCrop)
    : view(new oxDestSizeView(parent, withCrop))
{
}

DestSizeViewAdapter::~DestSizeViewAdapter()
{
    // Detached before the delete, or the document would keep a pointer to a freed view. The panel
    // is fetched while the view still exists.
    Reattach(view, nullptr);
    wxWindow* panel = view->GetPanel();
    delete view;
    // Nothing of the panel calls the view any more; it goes with the view.
    if (panel) panel->Destroy();
}

wxWindow* DestSizeViewAdapter::GetWindow()
{
    return view->GetPanel();
}

void DestSizeViewAdapter::AttachBatch(BatchDoc* batch)
{
    Reattach(view, batch);
}

void DestSizeViewAdapter::SetSizeUnit(int32_t unit)
{
    view->SetSizeUnit(unit);
}

void DestSizeViewAdapter::SetResolutionUnit(int32_t unit)
{
    view->SetResolutionUnit(unit);
}

// Only bit 0 of flags counts: 1 and 3 pass true, 0 and 2 pass false.
OriginalViewAdapter::OriginalViewAdapter(wxWindow* parent, int32_t flags)
    : view(new oxOriginalView(parent, (flags & 1) != 0))
{
}

OriginalViewAdapter::~OriginalViewAdapter()
{
    Reattach(view, nullptr);
    wxWindow* panel = view->GetPanel();
    delete view;
    if (panel) panel->Destroy();
}

wxWindow* OriginalViewAdapter::GetWindow()
{
    return view->GetPanel();
}

void OriginalViewAdapter::AttachBatch(BatchDoc* batch)
{
    Reattach(view, batch);
}
