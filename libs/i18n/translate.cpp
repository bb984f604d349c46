#include "libs/i18n/translate.h"

// Until the translation tables exist every text is its own translation.
const wchar_t* Translate(const wchar_t* english)
{
    return english;
}
