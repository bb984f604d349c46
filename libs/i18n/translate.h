// The system's own translation lookup: English source texts in, the current language's text
// out. One built-in table holds a row of UTF-8 texts per language over the sorted English
// row; the toolkit's own translatable texts are answered from the same table.
// GUI thread only; nothing here is locked.
#pragma once

#include <cstdint>
#include <wx/fontenc.h>
#include <wx/string.h>

class wxMBConv;
class wxLocale;

constexpr int32_t kLanguageCount = 25;
// Stands for the current language wherever a language index is taken (as does -1).
constexpr int32_t kCurrentLanguage = 0x789ABCDE;

// The returned text stays valid until the language changes.
const wchar_t* Translate(const wchar_t* english);
// The translation in a given language, or the text itself when the language is English,
// the text is no source text, or the entry is untranslated or cannot be converted.
const wchar_t* LookupTranslation(const wchar_t* text, int32_t language);
// For control and menu labels: a leading "&" is dropped before the lookup, and the
// shortened text comes back when there is no translation.
const wchar_t* TranslateLabel(const wchar_t* label);
// The fallback's translation (or the empty fallback) stands in for an untranslated text.
const wchar_t* TranslateWithFallback(const wchar_t* text, const wchar_t* fallback);

int32_t GetCurrentLanguage();
// "en_GB" for an index outside the table.
wxString GetLanguageCode(int32_t index);
// The start-up choice: the given code, else the stored setting, else the system's language.
int32_t SelectLanguage(const wxString& code);
int32_t FindLanguageIndex(const wxString& code);
// Makes a language current; -1 deletes the toolkit locale object only.
void SetLanguage(int32_t index);

bool IsCjkThaiOrArabic(const wxString& code);
bool IsCjkThaiOrArabicLanguage(int32_t index);
wxString GetHtmlCharsetHead();

// Creates the cache on first use; with clear set, empties every entry.
void ResetTranslationCache(bool clear);
// Converts one entry into the cache of the current language; null when it cannot.
const wchar_t* CacheTranslation(const char* utf8, int32_t index);
// Strict UTF-8 conversion of at most 16383 characters; empty and false otherwise.
wxString Utf8ToWxString(const char* utf8, bool* ok);

// The code page of a language code, from the code-page table, else the system's.
wxFontEncoding FindCodePageEncoding(const wxString& code);
// The converter and toolkit locale made current by SetLanguage (either may be null).
wxMBConv* GetCodePageConverter();
wxLocale* GetToolkitLocale();
