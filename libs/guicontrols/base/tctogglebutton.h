// A bitmap toggle button that, unless allowed, the user cannot release: a click on it while it
// is pressed does nothing, so a row of them acts as a radio group. The program releases it.
#pragma once

#include <wx/tglbtn.h>

class tcToggleButton : public wxBitmapToggleButton
{
public:
    tcToggleButton(wxWindow* parent, int id, const wxBitmap& bitmap);

    bool allowRelease = false;

private:
    void OnMouse(wxMouseEvent& event);
    void OnToggle(wxCommandEvent& event);
};
