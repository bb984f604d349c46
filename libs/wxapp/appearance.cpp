#include "libs/wxapp/appearance.h"

#include <gtk/gtk.h>

namespace
{
const char* const kPreferDarkKey = "gtk-application-prefer-dark-theme";
}

bool GetPreferDarkTheme(bool* dark)
{
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return false;
    gboolean value = FALSE;
    g_object_get(settings, kPreferDarkKey, &value, nullptr);
    *dark = value != FALSE;
    return true;
}

void SetPreferDarkTheme(bool dark)
{
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    g_object_set(settings, kPreferDarkKey, dark ? TRUE : FALSE, nullptr);
}

void ApplyAppearance(int appearance)
{
    if (appearance == 1)
        SetPreferDarkTheme(false);
    else if (appearance == 2)
        SetPreferDarkTheme(true);
}
