// A named set of setting values of one method: built in (made by the method), custom
// (made by the user and kept in the configuration) or the method's "Custom-made" entry.
#pragma once

#include <wx/string.h>

#include "common/oxmethodsettings.h"

class Filter;

class oxMethodPreset : public oxMethodSettings
{
public:
    enum
    {
        kCustom = 1,
        kEnabled = 2,
        kTranslatable = 4
    };

    // Without a method: no values yet.
    explicit oxMethodPreset(const wxString& name = wxString());
    // One value per setting description of the method, each active with value 0.
    oxMethodPreset(const Filter* method, const wxString& name);

    // The name in the user's language when it is translatable, else the stored name.
    wxString GetDisplayName() const;

    int32_t flags = kEnabled | kTranslatable;
    wxString name;
};
