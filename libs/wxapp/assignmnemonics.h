// Keyboard mnemonics for the buttons, check boxes and static boxes of a window: every label
// without a mark gets one before a letter no other control uses, first letters of its words
// before second letters. OK and Cancel keep their own.
#pragma once

#include <wx/string.h>

class wxWindow;

// Returns the used letters followed by the letters assigned now. In Chinese, Japanese,
// Korean, Thai and Arabic nothing is assigned.
wxString AssignMnemonics(wxWindow* window, const wxString& usedLetters);
