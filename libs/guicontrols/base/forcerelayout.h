// Makes a window lay its children out again by a one-pixel resize and back, frozen so that
// nothing flickers. Size handlers that must not react to that temporary size read the flag.
#pragma once

class wxWindow;

void ForceRelayout(wxWindow* window);
// True only during the temporary one-pixel-wider step.
bool IsForcedRelayoutRunning();

// Thaws the window when it goes, also when an exception passes.
class ThawGuard
{
public:
    explicit ThawGuard(wxWindow* w) : window(w) {}
    ~ThawGuard();
    ThawGuard(const ThawGuard&) = delete;
    ThawGuard& operator=(const ThawGuard&) = delete;

private:
    wxWindow* window;
};
