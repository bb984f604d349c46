// The collapsible section of the side panels: a header with a disclosure triangle and a label,
// room for small windows at the header's right end, a content panel 6 pixels below, and the
// open or closed state kept in the product configuration under the owner's name
// ("WindowSettings/Collapse" + name), so the window reopens as the user left it. The pane
// never resizes its top-level window; owners lay out again on the changed event.
#pragma once

#include <wx/collheaderctrl.h>
#include <wx/collpane.h>
#include <wx/containr.h>
#include <wx/panel.h>
#include <wx/sizer.h>

class oxCollapsiblePane : public wxNavigationEnabled<wxCollapsiblePaneBase>
{
public:
    oxCollapsiblePane() = default;
    oxCollapsiblePane(wxWindow* parent, int id, const wxString& label, const wxString& stateName);
    ~oxCollapsiblePane() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxCP_DEFAULT_STYLE, const wxValidator& validator = wxDefaultValidator,
                const wxString& name = wxS("collapsiblePane"));

    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return label; }
    bool Layout() override;
    // Changes the look only: nothing is sent, nothing stored.
    void Collapse(bool collapse = true) override;
    bool IsCollapsed() const override;
    wxWindow* GetPane() const override { return pane; }

    // Puts a small window of the owner at the right end of the header row.
    void AddHeaderWindow(wxWindow* window);
    wxCollapsibleHeaderCtrl* GetHeader() const { return header; }
    // Drops the cached best sizes up to the top-level window and takes the given size.
    void OnStateChange(const wxSize& size);

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnHeaderClick(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void StoreCollapseState(wxCollapsiblePaneEvent& event);
    wxString StateKey() const;

    wxCollapsibleHeaderCtrl* header = nullptr;
    wxPanel* pane = nullptr;
    wxBoxSizer* headerRow = nullptr;
    wxString label;
    wxString stateName;

    wxDECLARE_DYNAMIC_CLASS(oxCollapsiblePane);
};
