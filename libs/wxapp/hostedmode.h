// Running inside an image-editing host: the host owns the process, its main loop and its
// look, and the toolkit's start-up must leave them as it found them. Both host entries switch
// hosted mode on before they enter the toolkit, and it stays on for the life of the process,
// so every later run inside the same host is hosted too.
//
// Of the toolkit's start-up stages that differ inside a host only the look has a GTK
// counterpart: wxGTK creates no pool or application delegate of the host's kind, handles no
// launch requests and knows no window levels. So a hosted run saves the process's
// prefer-dark setting and switches to dark before the application's initialisation, and puts
// the saved value back when the toolkit cleans up, after the application's exit handling.
#pragma once

#include <wx/app.h>

class HostedMode
{
public:
    // Switches hosted mode on; there is no way back.
    static void Enter();
    static bool IsOn();
    // Around the toolkit's start inside a host: GDK, opening the display, loads the GL driver
    // only to choose visuals for GL contexts, which the application never makes (and without a
    // GPU that driver is a software rasteriser the size of a compiler). A host that has not
    // said otherwise gets GDK_GL=disable for the start, and its environment back after.
    static void BeforeToolkitStart();
    static void AfterToolkitStart();
};

// The toolkit application with the hosted start-up and clean-up around it; the shell's
// application classes derive from it.
class HostedToolkitApp : public wxApp
{
public:
    // Hosted: saves the look and goes dark, then runs the application's initialisation.
    bool CallOnInit() override;
    // Hosted: puts back the look that the run found, then the toolkit's own clean-up.
    void CleanUp() override;
};
