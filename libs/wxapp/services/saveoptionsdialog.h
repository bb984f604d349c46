// Whether the save-options dialog follows the Save As dialog. The dialog itself belongs to the
// user interface above the shell, which installs the real pair at start-up; until then no such
// dialog exists, so it counts as hidden and the choice is not stored.
#pragma once

using SaveOptionsHiddenGetter = bool (*)();
using SaveOptionsHiddenSetter = void (*)(bool hidden);

bool IsSaveOptionsDialogHidden();
void SetSaveOptionsDialogHidden(bool hidden);

// Null for either puts that one's stand-in back.
void SetSaveOptionsDialogHiddenHandlers(SaveOptionsHiddenGetter getter, SaveOptionsHiddenSetter setter);
