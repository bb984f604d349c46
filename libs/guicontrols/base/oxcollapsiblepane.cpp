/*
 * Builds a collapsible pane from a header row and a content panel, and keeps its collapsed state
 * in the product configuration. The panel's visibility is the state itself: Collapse sets it, and
 * the layout and best size follow it. A header click toggles the pane and then sends the changed
 * event, whose handler here stores the state and lets the event travel on.
 */
#include "libs/guicontrols/base/oxcollapsiblepane.h"

#include <algorithm>
#include <memory>

#include <wx/fileconf.h>

#include "libs/settings/settingsstore.h"

wxIMPLEMENT_DYNAMIC_CLASS(oxCollapsiblePane, wxControl);

namespace
{

constexpr int kContentGap = 6;

} // namespace

// The name must be set before Create runs, because Create reads the stored state under it.
oxCollapsiblePane::oxCollapsiblePane(wxWindow* parent, int id, const wxString& text, const wxString& name)
    : stateName(name)
{
    Create(parent, id, text, wxDefaultPosition, wxDefaultSize, wxCP_DEFAULT_STYLE | wxCP_NO_TLW_RESIZE,
           wxDefaultValidator, wxS("collapsiblePane"));
}

oxCollapsiblePane::~oxCollapsiblePane()
{
    // The row is positioned by hand and never installed as the window's sizer, so it is deleted
    // here. The header lives on until the base class destroys the children, and must not keep a
    // pointer to the row.
    if (header) header->SetContainingSizer(nullptr);
    delete headerRow;
    headerRow = nullptr;
}

wxString oxCollapsiblePane::StateKey() const
{
    return wxS("WindowSettings/Collapse") + stateName;
}

bool oxCollapsiblePane::Create(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& pos,
                               const wxSize& size, long style, const wxValidator& validator,
                               const wxString& name)
{
    if (!wxControl::Create(parent, id, pos, size, style, validator, name)) return false;
    label = text;
    headerRow = new wxBoxSizer(wxHORIZONTAL);
    header = new wxCollapsibleHeaderCtrl(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                                         wxBORDER_NONE, wxDefaultValidator, wxS("collapsibleHeader"));
    header->SetCollapsed(false);
    headerRow->Add(header, 0, 0, 0);
    headerRow->AddStretchSpacer(1);
    pane = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                       wxS("oxCollapsiblePanePane"));
    header->Bind(wxEVT_COLLAPSIBLEHEADER_CHANGED, &oxCollapsiblePane::OnHeaderClick, this);
    Bind(wxEVT_SIZE, &oxCollapsiblePane::OnSize, this);

    bool collapsed = false;
    if (std::unique_ptr<wxFileConfig> config{OpenProductConfig()})
        config->Read(StateKey(), &collapsed, false);
    // Collapse sends no changed event, so restoring the state does not write it back.
    Collapse(collapsed);
    Bind(wxEVT_COLLAPSIBLEPANE_CHANGED, &oxCollapsiblePane::StoreCollapseState, this);
    return true;
}

void oxCollapsiblePane::SetLabel(const wxString& text)
{
    label = text;
    if (header) header->SetLabel(text);
    Layout();
}

bool oxCollapsiblePane::Layout()
{
    if (!header || !pane || !headerRow) return false;
    const wxSize client = GetClientSize();
    const int rowHeight = headerRow->GetMinSize().y;
    headerRow->SetDimension(0, 0, client.x, rowHeight);
    if (!IsCollapsed())
    {
        // With a row 20 high and a client height of 100, the panel starts at 26 and is 74 high; a
        // client height below 26 gives it 0.
        const int y = rowHeight + kContentGap;
        pane->SetSize(0, y, client.x, std::max(0, client.y - y));
        pane->Layout();
    }
    return true;
}

// A 120x20 header over 200x80 content gives 200x106 when expanded and 120x20 when collapsed.
wxSize oxCollapsiblePane::DoGetBestSize() const
{
    if (!headerRow) return wxControl::DoGetBestSize();
    wxSize best = headerRow->GetMinSize();
    if (IsCollapsed()) return best;
    const wxSize content = pane->GetBestSize();
    best.x = std::max(best.x, content.x);
    best.y += kContentGap + content.y;
    return best;
}

void oxCollapsiblePane::Collapse(bool collapse)
{
    if (!pane) return;
    pane->Show(!collapse);
    header->SetCollapsed(collapse);
    OnStateChange(GetBestSize());
}

bool oxCollapsiblePane::IsCollapsed() const
{
    // IsShown is the panel's own flag, so a hidden parent does not make the pane count as
    // collapsed.
    return !pane || !pane->IsShown();
}

void oxCollapsiblePane::AddHeaderWindow(wxWindow* window)
{
    // Position 2 is just behind the header and the stretch spacer, which pushes the window to the
    // right edge. A window added later lands to the left of earlier ones.
    headerRow->Insert(2, window, 0, wxLEFT | wxALIGN_CENTER, 4);
    window->SetWindowVariant(wxWINDOW_VARIANT_MINI);
}

void oxCollapsiblePane::OnStateChange(const wxSize& size)
{
    // Ancestors cache their best sizes, which would otherwise still reflect the previous state at
    // the next layout.
    for (wxWindow* w = this; w; w = w->GetParent())
    {
        w->InvalidateBestSize();
        if (w->IsTopLevel()) break;
    }
    // The top-level window keeps its size: the owner lays its panel out on the changed event.
    SetSize(size);
}

void oxCollapsiblePane::OnHeaderClick(wxCommandEvent& event)
{
    if (event.GetEventObject() != header)
    {
        event.Skip();
        return;
    }
    Collapse(!IsCollapsed());
    // Made after the toggle, so the event carries the new state.
    wxCollapsiblePaneEvent changed(this, GetId(), IsCollapsed());
    GetEventHandler()->ProcessEvent(changed);
}

void oxCollapsiblePane::OnSize(wxSizeEvent& event)
{
    Layout();
    event.Skip();
}

void oxCollapsiblePane::StoreCollapseState(wxCollapsiblePaneEvent& event)
{
    event.Skip();
    std::unique_ptr<wxFileConfig> config{OpenProductConfig()};
    if (!config) return;
    // Only the collapsed state is written. Expanding removes the key, since a missing key reads as
    // false, and its group too if that leaves it empty.
    if (event.GetCollapsed())
        config->Write(StateKey(), true);
    else
        config->DeleteEntry(StateKey(), true);
}
