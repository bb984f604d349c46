// The menu of built-in sizes behind the size panel's "..." button: one submenu per group of
// the preset table, and the preset the user picked.
#pragma once

#include <cstdint>
#include <map>

#include "common/dimension.h"

class wxCommandEvent;
class wxMenu;
class wxWindow;

class oxSizePresetsUI
{
public:
    // Percentage presets only with includePercentages; rows of other unit categories are left
    // out, except the square percentages.
    oxSizePresetsUI(bool includePercentages, int unitCategory);
    ~oxSizePresetsUI();
    oxSizePresetsUI(const oxSizePresetsUI&) = delete;
    oxSizePresetsUI& operator=(const oxSizePresetsUI&) = delete;

    wxMenu* GetMenu() const { return menu; }
    // Unit 11 while nothing was chosen.
    const Dimension& GetChosen() const { return chosen; }
    // The table row of a menu item; -1 for an identifier that is no item.
    int32_t GetPresetIndex(int32_t itemId) const;
    void OnMenu(wxCommandEvent& event);

private:
    wxMenu* menu;
    Dimension chosen;
    std::map<int32_t, int32_t> presetOfItem;
};

// The "..." button; kind 0 pixel sizes, 1 print sizes, 3 every size (other kinds: no tip).
class wxButton;
wxButton* CreatePresetsButton(wxWindow* parent, int kind);
// Pops the menu up at the mouse over the window; unit 11 when nothing was chosen.
Dimension ShowSizePresetsMenu(wxWindow* window, bool includePercentages, int unitCategory);
