// Puts the method view into the shell's table of views, so that the main window lays out the
// real panel instead of the stand-in. Called at start-up, before the main window is built.
#pragma once

void InstallMethodView();
