/*
 * Turns the flat table of preset sizes into a menu with submenus and reports which size was
 * picked. The constructor walks the table once, filters it by unit and remembers the table row
 * behind each menu item; OnMenu uses that map to copy the picked preset into `chosen`.
 * ShowSizePresetsMenu ties the steps together: PopupMenu returns only once the menu is closed, so
 * the choice can be read straight after it.
 */
#include "libs/guicontrols/oxsizepresetsui.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/window.h>

#include "common/sizepresets.h"
#include "libs/i18n/translate.h"
#include "libs/units/units.h"

namespace
{
// Equal percentages in both directions, such as 50 by 50, are offered in every unit category.
bool IsSquarePercentage(const Dimension& d)
{
    return Units::IsPercent(d.GetUnit()) && d.GetWidth() == d.GetHeight();
}
} // namespace

oxSizePresetsUI::oxSizePresetsUI(bool includePercentages, int category) : menu(new wxMenu)
{
    menu->Bind(wxEVT_MENU, &oxSizePresetsUI::OnMenu, this);
    wxMenu* current = menu;
    // A separator is held back until an item really follows. Rows that are filtered out thus leave
    // no doubled or trailing lines, and an empty menu does not begin with one.
    bool separatorPending = false;
    const uint64_t count = GetSizePresetCount();
    for (uint64_t i = 0; i < count; ++i)
    {
        const Dimension* row = GetSizePreset(i);
        if (!row) continue;
        if (!includePercentages && Units::IsPercent(row->GetUnit())) continue;
        if (row->IsSeparator())
            separatorPending = true;
        else if (row->IsGroupHeader())
        {
            // The members of a skipped group are still tested one by one and, if they pass, land
            // in the menu that is current.
            if (!Units::IsInCategory(row->GetUnit(), category)) continue;
            auto* sub = new wxMenu;
            // Binding each submenu too lets a pick inside a group reach OnMenu directly.
            sub->Bind(wxEVT_MENU, &oxSizePresetsUI::OnMenu, this);
            // The first character of a header's name is not shown in the title.
            current->AppendSubMenu(sub, row->GetName().Mid(1));
            current = sub;
        }
        else if (row->IsGroupEnd())
        {
            // The top menu has no parent, so a group end met there changes nothing.
            if (current->GetParent()) current = current->GetParent();
        }
        else if (Units::IsInCategory(row->GetUnit(), category) || IsSquarePercentage(*row))
        {
            if (separatorPending && current->GetMenuItemCount() > 0) current->AppendSeparator();
            wxMenuItem* item = current->Append(wxID_ANY, row->GetLabel());
            // Skipped rows make menu positions differ from table rows, hence the map by item
            // identifier.
            presetOfItem[item->GetId()] = int32_t(i);
            separatorPending = false;
        }
    }
}

oxSizePresetsUI::~oxSizePresetsUI()
{
    // The submenus belong to the menu they were appended to and are deleted with it.
    delete menu;
}

int32_t oxSizePresetsUI::GetPresetIndex(int32_t itemId) const
{
    const auto found = presetOfItem.find(itemId);
    return found == presetOfItem.end() ? -1 : found->second;
}

void oxSizePresetsUI::OnMenu(wxCommandEvent& event)
{
    const int32_t index = GetPresetIndex(event.GetId());
    const Dimension* preset = index < 0 ? nullptr : GetSizePreset(uint64_t(index));
    if (!preset)
    {
        event.Skip();
        return;
    }
    // Copies the preset, so the result does not depend on the table row afterwards.
    chosen = Dimension(preset->GetName(), preset->GetWidth(), preset->GetHeight(), preset->GetUnit());
}

wxButton* CreatePresetsButton(wxWindow* parent, int kind)
{
    // Exact fit: the toolkit's default button width would leave no room for the three dots.
    auto* button = new wxButton(parent, wxID_ANY, wxS("..."), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                                wxDefaultValidator, wxS("button"));
    button->SetMinSize(wxSize(30, -1));
    switch (kind)
    {
    case 0:
        button->SetToolTip(Translate(L"Selects pixel settings from a list of common pixel sizes"));
        break;
    case 1:
        button->SetToolTip(Translate(L"Selects print settings from a list of common print sizes"));
        break;
    case 3:
        button->SetToolTip(Translate(L"Selects size settings from a list of common sizes"));
        break;
    default:
        break;
    }
    return button;
}

Dimension ShowSizePresetsMenu(wxWindow* window, bool includePercentages, int category)
{
    oxSizePresetsUI presets(includePercentages, category);
    window->PopupMenu(presets.GetMenu());
    // Returned by value, because the object that holds the choice ends with this function.
    return presets.GetChosen();
}
