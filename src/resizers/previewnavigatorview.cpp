/*
 * Fits the image navigator to the shell's PreviewNavigator interface and registers the factory
 * that makes such adapters. The constructor makes a borderless holder panel, builds the navigator
 * inside it and gives the panel the navigator's main sizer, so the shell has a single window to
 * place. After that most calls pass straight to the navigator. Attaching a batch does more: it
 * moves the navigator, as a view, from one document to another.
 */
#include "src/resizers/previewnavigatorview.h"

#include <wx/panel.h>
#include <wx/sizer.h>

#include "libs/guicontrols/previewwindow.h"
#include "src/resizers/oximagenavigator.h"
#include "vell/batchdoc.h"

namespace
{

PreviewNavigator* CreateNavigator(wxWindow* parent, int navWidth, int navHeight, wxWindow* navigationParent)
{
    return new PreviewNavigatorAdapter(parent, navWidth, navHeight, navigationParent);
}

} // namespace

void InstallPreviewNavigator()
{
    // The table is copied, changed in one entry and set again, so the entries other installers put
    // in are kept.
    UiServices table = GetUiServices();
    table.createPreviewNavigator = &CreateNavigator;
    SetUiServices(&table);
}

PreviewNavigatorAdapter::PreviewNavigatorAdapter(wxWindow* parent, int navWidth, int navHeight,
                                                 wxWindow* navigationParent)
    : holder(new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL,
                         wxS("panel"))),
      navigator(resizers::CreatePreviewNavigator(holder, navWidth, navHeight, navigationParent))
{
    // The tool window joins the navigator's sizer later; the holder lays out both.
    holder->SetSizer(navigator->GetMainSizer());
}

PreviewNavigatorAdapter::~PreviewNavigatorAdapter()
{
    // Detaching comes first, while the navigator still exists; otherwise the document's view list
    // would keep a pointer to a deleted view.
    AttachBatch(nullptr);
    delete navigator;
    navigator = nullptr;
    holder->Destroy();
}

wxWindow* PreviewNavigatorAdapter::GetWindow()
{
    return holder;
}

// Null only detaches. Attaching the batch already shown removes the view and adds it again, so the
// view is never listed twice.
void PreviewNavigatorAdapter::AttachBatch(BatchDoc* batch)
{
    if (wxDocument* old = navigator->GetDocument())
    {
        // SetDocument(nullptr) clears only the view's own pointer, so the old document has to drop
        // the view from its list separately.
        old->RemoveView(navigator);
        navigator->SetDocument(nullptr);
    }
    if (!batch) return;
    navigator->SetDocument(batch);
    // Attaching alone does not refresh the view, so the update is called by hand with no sender
    // and no hint.
    navigator->OnUpdate(nullptr, nullptr);
}

wxWindow* PreviewNavigatorAdapter::GetNavigationWindow()
{
    return navigator->GetNavigationWindow();
}

void PreviewNavigatorAdapter::CreateToolWindow(bool withTools)
{
    navigator->CreateToolWindow(withTools);
}

void PreviewNavigatorAdapter::AddExposureControl()
{
    navigator->AddExposureControl();
}

void PreviewNavigatorAdapter::CancelRender()
{
    navigator->CancelRender();
}

void PreviewNavigatorAdapter::StartRender()
{
    navigator->StartRender();
}

void PreviewNavigatorAdapter::CheckRenderStatus()
{
    navigator->CheckRenderStatus();
}

void PreviewNavigatorAdapter::EnableAutoRender(bool on)
{
    navigator->EnableAutoRender(on);
}

void PreviewNavigatorAdapter::SetAutoPreview(bool on)
{
    navigator->m_bAutoPreview = on;
}

bool PreviewNavigatorAdapter::GetAutoPreview() const
{
    return navigator->m_bAutoPreview;
}

void PreviewNavigatorAdapter::UpdateView(bool quick)
{
    navigator->UpdateView(quick);
}

void PreviewNavigatorAdapter::UseSelectionTool(int32_t tool)
{
    navigator->UseSelectionTool(tool);
}

void PreviewNavigatorAdapter::ClearSelection()
{
    navigator->ClearSelection();
}

void PreviewNavigatorAdapter::CropToSelection(bool extend)
{
    navigator->CropToSelection(extend);
}

void PreviewNavigatorAdapter::FlipHorizontal()
{
    navigator->FlipHorizontal();
}

void PreviewNavigatorAdapter::FlipVertical()
{
    navigator->FlipVertical();
}

void PreviewNavigatorAdapter::RotateLeft()
{
    navigator->RotateLeft();
}

void PreviewNavigatorAdapter::RotateRight()
{
    navigator->RotateRight();
}

void PreviewNavigatorAdapter::ResetImage()
{
    navigator->ResetImage();
}
