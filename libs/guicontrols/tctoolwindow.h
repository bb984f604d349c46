// The strip of small buttons above the preview navigator: the navigation and selection tools,
// crop, flip and rotate, and four toggles that choose how the preview is split. Every click
// becomes a call on the owning navigator, which in turn tells this window the current tool and
// whether cropping is possible.
#pragma once

#include <cstdint>

#include <wx/panel.h>

class tcToggleButton;
class wxBitmapButton;
class wxImageNavigator;

class tcToolWindow : public wxPanel
{
public:
    tcToolWindow(wxWindow* parent, wxImageNavigator* navigator, bool withTools);

    void SetTool(int32_t tool);
    int32_t GetTool() const { return m_tool; }
    void EnableCrop(bool enable);
    void OnButton(wxCommandEvent& event);
    bool HasImageButtons() const { return m_crop != nullptr; }

    tcToggleButton* m_navigationToggle = nullptr;
    tcToggleButton* m_selectionToggle = nullptr;
    wxBitmapButton* m_crop = nullptr;
    wxBitmapButton* m_flipHorizontal = nullptr;
    wxBitmapButton* m_flipVertical = nullptr;
    wxBitmapButton* m_rotateLeft = nullptr;
    wxBitmapButton* m_rotateRight = nullptr;
    tcToggleButton* m_split[4] = {};

private:
    wxImageNavigator* m_navigator;
    int32_t m_tool = 0;

    wxDECLARE_EVENT_TABLE();
};
