// Resize profiles: an output size with a resize method and its settings under a name, kept in
// the product configuration ("Resize Profiles/<number>") and read again each time the menu of
// the "Resize Profiles..." button opens. Choosing one gives it to every selected document.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "common/oxsizesettings.h"
#include "libs/guicontrols/oxmanagedialog.h"

class Filter;
class wxCommandEvent;
class wxMenu;

class ResizeProfile
{
public:
    ResizeProfile() = default;
    virtual ~ResizeProfile();
    ResizeProfile(const ResizeProfile&) = delete;
    ResizeProfile& operator=(const ResizeProfile&) = delete;

    uint32_t number = 0;
    wxString name;
    oxSizeSettings size;
    // Owned.
    Filter* method = nullptr;
    // The group the profile was read from when its name was not its number; it is replaced by
    // the numbered group at the next save.
    wxString storedGroup;
};

// The button's handler: loads the profiles and pops up the menu.
void OnResizeProfilesButton(wxCommandEvent& event);
// The menu's handler: add, manage or apply.
void OnResizeProfilesMenu(wxCommandEvent& event);

// Reads the stored profiles into the loaded list, sorted by number.
void LoadResizeProfiles();
// The menu over the loaded profiles, bound to OnResizeProfilesMenu; the caller shows and
// deletes it.
wxMenu* BuildResizeProfilesMenu();
const std::vector<ResizeProfile*>& GetLoadedResizeProfiles();
int GetAddResizeProfileItemId();
int GetManageResizeProfilesItemId();

bool SaveResizeProfile(ResizeProfile* profile);
bool DeleteResizeProfileConfig(ResizeProfile* profile);
void ClearResizeProfiles();

class oxManageResizeProfilesDialog : public oxManageDialog
{
public:
    oxManageResizeProfilesDialog() = default;

    wxString GetTitle() const override;
    bool CanMove() override { return true; }
    void GetItems(wxArrayString& items) override;
    void Rename(const wxString& name) override;
    void Move(bool up) override;
    void Delete() override;
};
