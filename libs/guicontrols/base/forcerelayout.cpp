/*
 * Two size changes under one freeze force the layout, with a flag raised for the first.
 */
#include "libs/guicontrols/base/forcerelayout.h"

#include <wx/window.h>

namespace
{

// GUI thread only.
bool relayoutRunning = false;

} // namespace

bool IsForcedRelayoutRunning()
{
    return relayoutRunning;
}

ThawGuard::~ThawGuard()
{
    if (window) window->Thaw();
}

void ForceRelayout(wxWindow* window)
{
    if (!window) return;
    relayoutRunning = true;
    const wxSize size = window->GetSize();
    window->Freeze();
    ThawGuard thaw(window);
    window->SetSize(size.x + 1, size.y);
    // Cleared before the resize back, so handlers treat that size as real.
    relayoutRunning = false;
    window->SetSize(size);
}
