/*
 * Both calls go through a pair of function pointers that are never null, so they need no check.
 */
#include "libs/wxapp/services/saveoptionsdialog.h"

#include "libs/wxapp/standins/uistandins.h"

namespace
{
SaveOptionsHiddenGetter hiddenGetter = &StandInIsSaveOptionsDialogHidden;
SaveOptionsHiddenSetter hiddenSetter = &StandInSetSaveOptionsDialogHidden;
} // namespace

bool IsSaveOptionsDialogHidden()
{
    return hiddenGetter();
}

void SetSaveOptionsDialogHidden(bool hidden)
{
    hiddenSetter(hidden);
}

void SetSaveOptionsDialogHiddenHandlers(SaveOptionsHiddenGetter getter, SaveOptionsHiddenSetter setter)
{
    // Each call sets both pointers, so a handler installed earlier does not survive a null passed
    // in its place.
    hiddenGetter = getter ? getter : &StandInIsSaveOptionsDialogHidden;
    hiddenSetter = setter ? setter : &StandInSetSaveOptionsDialogHidden;
}
