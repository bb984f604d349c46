/*
 * Reads and sets GTK's process-wide dark-theme preference, remembering the value found before the
 * first change so the system's own choice can still be reported.
 */
#include "libs/wxapp/appearance.h"

#include <gtk/gtk.h>

namespace
{
const char* const kPreferDarkKey = "gtk-application-prefer-dark-theme";
// -1 until the process first sets the setting, then what it was before.
int systemPreferDark = -1;
}

bool GetPreferDarkTheme(bool* dark)
{
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return false;
    // GTK writes a gboolean, which is wider than a C++ bool.
    gboolean value = FALSE;
    g_object_get(settings, kPreferDarkKey, &value, nullptr);
    *dark = value != FALSE;
    return true;
}

void SetPreferDarkTheme(bool dark)
{
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    // Must happen before the first write and only once; later the setting holds this process's own
    // choice.
    if (systemPreferDark == -1)
    {
        gboolean before = FALSE;
        g_object_get(settings, kPreferDarkKey, &before, nullptr);
        systemPreferDark = before != FALSE ? 1 : 0;
    }
    g_object_set(settings, kPreferDarkKey, dark ? TRUE : FALSE, nullptr);
}

bool GetSystemPreferDarkTheme()
{
    if (systemPreferDark != -1) return systemPreferDark != 0;
    bool dark = false;
    return GetPreferDarkTheme(&dark) && dark;
}

void ApplyAppearance(int appearance)
{
    if (appearance == 1)
        SetPreferDarkTheme(false);
    else if (appearance == 2)
        SetPreferDarkTheme(true);
}
