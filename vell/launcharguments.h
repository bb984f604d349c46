// One program, two faces: with job options it runs one resize job on the terminal; with no
// arguments, image paths, or "--lr" and paths (how the helper launches it) it opens the window.
// After a leading "--noversion", a first "--lr" means the window and every later argument is a
// path, even one that starts with "-"; otherwise any argument starting with "-" asks for the
// job; else the arguments are the paths to open in the window.
#pragma once
#include <wx/arrstr.h>

struct LaunchRequest
{
    bool jobMode = false;
    // The window's paths to open, in the order given.
    wxArrayString paths;
};

// The arguments without the program's name.
LaunchRequest ClassifyLaunch(const wxArrayString& arguments);
