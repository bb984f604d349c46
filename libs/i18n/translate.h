// The system's own translation lookup: English source texts in, the current language's text out.
#pragma once

// The returned text stays valid until the language changes.
const wchar_t* Translate(const wchar_t* english);
