// The light or dark look of the application. wxGTK 3.2 has no application appearance of its
// own; GTK's "gtk-application-prefer-dark-theme" setting picks the dark variant of the theme
// for every window of the process.
#pragma once

// False when GTK has no settings object yet (no display opened).
bool GetPreferDarkTheme(bool* dark);
void SetPreferDarkTheme(bool dark);
// The system's own choice: GTK's prefer-dark setting as it was before this process first set
// it (the current setting while it never did). False without a display.
bool GetSystemPreferDarkTheme();

// The stored appearance setting: 1 light, 2 dark; 0 (follow the system) leaves the look alone.
void ApplyAppearance(int appearance);
