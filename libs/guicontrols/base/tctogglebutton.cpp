/*
 * Keeps a pressed button pressed at two points while allowRelease is false. OnMouse() swallows the
 * press by not skipping it, and OnToggle() reverses a release that happened anyway and stops its
 * event from reaching the parent. The flag is read at each event, so it can change while the
 * button exists.
 */
#include "libs/guicontrols/base/tctogglebutton.h"

tcToggleButton::tcToggleButton(wxWindow* parent, int id, const wxBitmap& bitmap)
    : wxBitmapToggleButton(parent, id, wxBitmapBundle(bitmap), wxDefaultPosition, wxDefaultSize,
                           wxBU_EXACTFIT, wxDefaultValidator, wxS("check"))
{
    Bind(wxEVT_LEFT_DOWN, &tcToggleButton::OnMouse, this);
    // The second press of a quick pair arrives as a double click instead of a left down, so it
    // needs the same filter.
    Bind(wxEVT_LEFT_DCLICK, &tcToggleButton::OnMouse, this);
    Bind(wxEVT_TOGGLEBUTTON, &tcToggleButton::OnToggle, this);
}

void tcToggleButton::OnMouse(wxMouseEvent& event)
{
    if (GetValue() && !allowRelease) return;
    event.Skip();
}

void tcToggleButton::OnToggle(wxCommandEvent& event)
{
    // GTK's own toggle may act before the press reaches us: undo a release it made.
    if (!GetValue() && !allowRelease)
    {
        SetValue(true);
        return;
    }
    event.Skip();
}
