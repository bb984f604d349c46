/*
 * Finds a text by binary search in the sorted English row, takes the entry at the same position in
 * the wanted language's row and converts it from UTF-8 into a per-language cache, whose strings
 * are what callers receive. A text without a translation comes back as the caller's own pointer,
 * and TranslateWithFallback relies on that. The table, the current language, the cache and the
 * toolkit objects are shared state without locks. SetLanguage changes them in a fixed order and
 * ends by having the toolkit's catalogue rebuilt; SelectLanguage picks a language and goes through
 * it.
 */
#include "libs/i18n/translate.h"

#include <cwctype>
#include <string>
#include <vector>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/strconv.h>

#include "libs/i18n/toolkitcatalogue.h"
#include "libs/i18n/translationtable.h"
#include "libs/settings/settingsstore.h"

namespace
{
const TranslationTable* installedTable = nullptr;
int32_t currentLanguage = 0;

// One cache per language, so that looking a text up in another language never takes away
// what Translate handed out for the current one. Entries hold converted translations.
std::vector<std::wstring> cache[kLanguageCount];
bool cacheCreated = false;

// The toolkit locale object and the code-page converter; replaced by SetLanguage, and
// released at process exit with the statics that own them.
struct LanguageObjects
{
    wxLocale* locale = nullptr;
    wxMBConv* converter = nullptr;
    ~LanguageObjects()
    {
        delete locale;
        delete converter;
    }
};
LanguageObjects& Objects()
{
    static LanguageObjects objects;
    return objects;
}

// Holds the shortened label between calls of TranslateLabel.
std::wstring& LabelText()
{
    static std::wstring text;
    return text;
}

struct CodePageRow
{
    const char* codes;
    wxFontEncoding encoding;
};

const CodePageRow kCodePages[] = {
    {"en_GB,nl_NL,fr_FR,de_DE,it_IT,pt_PT,es_ES,da_DK,no_NO,sv_SE,fi_FI", wxFONTENCODING_MACROMAN},
    {"hu_HU,pl_PL,sr_SP", wxFONTENCODING_MACCENTRALEUR},
    {"ru_RU", wxFONTENCODING_MACCYRILLIC},
    {"el_GR", wxFONTENCODING_MACGREEK},
    {"ar_", wxFONTENCODING_MACARABIC},
    {"tr_TR", wxFONTENCODING_MACTURKISH},
    {"he_IL", wxFONTENCODING_MACHEBREW},
    {"zh_CN", wxFONTENCODING_MACCHINESESIMP},
    {"zh_TW", wxFONTENCODING_MACCHINESETRAD},
    {"ko_KR", wxFONTENCODING_MACKOREAN},
    {"th_TH", wxFONTENCODING_MACTHAI},
    {"ja_JP", wxFONTENCODING_MACJAPANESE},
};

// Other values pass through unchecked, so callers test the range themselves.
int32_t ResolveLanguage(int32_t language)
{
    if (language == kCurrentLanguage || language == -1) return currentLanguage;
    return language;
}

// Next code point of a UTF-8 text (the table holds only valid UTF-8).
uint32_t NextCodePoint(const unsigned char*& p)
{
    uint32_t c = *p++;
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three extra
    // bytes. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    c &= 0x3F >> extra;
    while (extra-- > 0 && (*p & 0xC0) == 0x80)
        c = (c << 6) | (*p++ & 0x3F);
    return c;
}

// Compares a table entry with a wide text by character codes.
int CompareEntry(const char* entry, const wchar_t* text)
{
    auto p = reinterpret_cast<const unsigned char*>(entry);
    for (;;)
    {
        // The end of the entry reads as 0 without moving past it, so a shorter text sorts first:
        // "Open" against "Opened" compares 0 with "e" and gives -1.
        uint32_t a = *p ? NextCodePoint(p) : 0;
        uint32_t b = static_cast<uint32_t>(*text);
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
        ++text;
    }
}

bool EqualEntryNoCase(const char* entry, const wchar_t* text)
{
    auto p = reinterpret_cast<const unsigned char*>(entry);
    for (;;)
    {
        uint32_t a = *p ? NextCodePoint(p) : 0;
        uint32_t b = static_cast<uint32_t>(*text);
        if (a == 0 || b == 0) return a == b;
        // Folds one code point at a time by the C library's current locale.
        if (a != b && std::towlower(static_cast<wint_t>(a)) != std::towlower(static_cast<wint_t>(b)))
            return false;
        ++text;
    }
}

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsStrictUtf8(const char* text)
{
    auto p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        uint32_t c = *p++;
        if (c < 0x80) continue;
        int extra;
        if ((c & 0xE0) == 0xC0)
            extra = 1, c &= 0x1F;
        else if ((c & 0xF0) == 0xE0)
            extra = 2, c &= 0x0F;
        else if ((c & 0xF8) == 0xF0)
            extra = 3, c &= 0x07;
        else
            return false;
        for (int k = 0; k < extra; ++k, ++p)
        {
            // The terminating NUL fails this test too, so a sequence cut off at the end is refused
            // without reading beyond the text.
            if ((*p & 0xC0) != 0x80) return false;
            c = (c << 6) | (*p & 0x3F);
        }
        static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    }
    return true;
}

std::vector<std::wstring>& LanguageCache(int32_t language)
{
    ResetTranslationCache(false);
    std::vector<std::wstring>& c = cache[language];
    size_t count = static_cast<size_t>(GetTranslationTable().count);
    // Resizing happens only when the table's count differs from the cache's size; it drops the
    // strings, and with them the pointers handed out for this language.
    if (c.size() != count) c.assign(count, std::wstring());
    return c;
}

const wchar_t* CacheEntry(const char* utf8, int32_t index, int32_t language)
{
    bool ok = false;
    wxString converted = Utf8ToWxString(utf8, &ok);
    // An empty slot means "not converted yet", so an empty result is reported as a failure rather
    // than stored.
    if (!ok || converted.empty()) return nullptr;
    std::vector<std::wstring>& c = LanguageCache(language);
    if (index < 0 || static_cast<size_t>(index) >= c.size()) return nullptr;
    c[index] = converted.ToStdWstring();
    return c[index].c_str();
}
} // namespace

const TranslationTable& GetTranslationTable()
{
    return installedTable ? *installedTable : GetBuiltinTranslationTable();
}

// The table is not copied and must outlive its use; null brings back the built-in one. It needs
// kLanguageCount rows and codes, and its row 0 must be sorted by code point. Pointers from earlier
// translations end here.
void SetTranslationTable(const TranslationTable* table)
{
    installedTable = table;
    ResetTranslationCache(true);
}

const wchar_t* LookupTranslation(const wchar_t* text, int32_t language)
{
    if (!text) return text;
    language = ResolveLanguage(language);
    if (language <= 0 || language >= kLanguageCount) return text;
    const TranslationTable& table = GetTranslationTable();
    const int32_t count = table.count;
    if (count <= 0) return text;
    const char* const* english = table.rows[0];

    // n is the smallest exponent from 2 up with 2^n above count, so bits n to 0 can form every
    // index. With count 5, n is 3: for a text at index 3, candidate 8 is skipped, 4 is too large,
    // 2 is kept and 3 matches.
    int n = 2;
    while ((int64_t(1) << n) <= count)
        ++n;
    int32_t found = 0;
    for (int b = n; b >= 0; --b)
    {
        int32_t candidate = found | (int32_t(1) << b);
        if (candidate >= count) continue;
        int cmp = CompareEntry(english[candidate], text);
        if (cmp <= 0) found = candidate;
        if (cmp == 0) break;
    }
    // The loop never compares entry 0 and may end on a mere neighbour, so the result is tested
    // here. Ignoring case lets "open" match "Open" if that is the last entry not above it.
    if (!EqualEntryNoCase(english[found], text)) return text;

    std::vector<std::wstring>& c = LanguageCache(language);
    if (!c[found].empty()) return c[found].c_str();
    const char* const* row = table.rows[language];
    const char* entry = row ? row[found] : nullptr;
    if (!entry) return text;
    const wchar_t* converted = CacheEntry(entry, found, language);
    return converted ? converted : text;
}

const wchar_t* Translate(const wchar_t* english)
{
    return LookupTranslation(english, currentLanguage);
}

// An untranslated label with "&" comes back as a pointer into the shared buffer, valid only until
// the next call with such a label.
const wchar_t* TranslateLabel(const wchar_t* label)
{
    if (!label || label[0] != L'&') return Translate(label);
    std::wstring& shortened = LabelText();
    shortened.assign(label + 1);
    return Translate(shortened.c_str());
}

const wchar_t* TranslateWithFallback(const wchar_t* text, const wchar_t* fallback)
{
    const wchar_t* translated = Translate(text);
    // An unchanged pointer means that no translation was found. In language 0 that is the normal
    // result, so the text itself is returned there and the fallback is not used.
    if (currentLanguage == 0 || translated != text) return translated;
    if (fallback && fallback[0]) return Translate(fallback);
    return L"";
}

int32_t GetCurrentLanguage()
{
    return currentLanguage;
}

wxString GetLanguageCode(int32_t index)
{
    index = ResolveLanguage(index);
    if (index < 0 || index >= kLanguageCount) return wxS("en_GB");
    return wxString::FromUTF8(GetTranslationTable().codes[index]);
}

// Ignores case and tries whole codes before the first two letters, so that an exact match wins.
// With a de_DE row but none for de_AT, "de_AT" finds the first row starting with "de".
int32_t FindLanguageIndex(const wxString& code)
{
    const TranslationTable& table = GetTranslationTable();
    for (int32_t i = 0; i < kLanguageCount; ++i)
        if (code.IsSameAs(wxString::FromUTF8(table.codes[i]), false)) return i;
    wxString prefix = code.Left(2);
    if (prefix.empty()) return -1;
    for (int32_t i = 0; i < kLanguageCount; ++i)
        if (prefix.IsSameAs(wxString::FromUTF8(table.codes[i]).Left(2), false)) return i;
    return -1;
}

int32_t SelectLanguage(const wxString& code)
{
    wxString chosen = code;
    if (chosen.empty())
    {
        chosen = GetLanguageSetting(wxS("EN_US"));
        // EN_US does not choose English here but leaves the choice to the system; it remains in
        // force only if the system names no language.
        if (chosen.Upper() == wxS("EN_US"))
        {
            int system = wxLocale::GetSystemLanguage();
            if (system != wxLANGUAGE_UNKNOWN && system != wxLANGUAGE_DEFAULT)
            {
                wxString canonical = wxLocale::GetLanguageCanonicalName(system);
                if (!canonical.empty()) chosen = canonical;
            }
            // Tested last, so a system code page of 932 overrides the language reported above.
            if (wxLocale::GetSystemEncoding() == wxFONTENCODING_CP932) chosen = wxS("ja_JP");
        }
    }
    int32_t index = FindLanguageIndex(chosen);
    if (index < 0) return 0;
    SetLanguage(index);
    return index;
}

void SetLanguage(int32_t index)
{
    wxLogNull quiet;
    LanguageObjects& objects = Objects();
    // Unlike in the lookups, -1 does not mean the current language here; language, cache and
    // converter stay as they are.
    if (index == -1)
    {
        delete objects.locale;
        objects.locale = nullptr;
        return;
    }
    if (index == kCurrentLanguage) index = currentLanguage;
    if (index < 0 || index >= kLanguageCount) index = 0;
    currentLanguage = index;
    // The cached strings are freed here, so texts obtained from Translate before must not be used
    // after a language change.
    ResetTranslationCache(true);

    wxString code = GetLanguageCode(index);
    delete objects.converter;
    objects.converter = new wxCSConv(FindCodePageEncoding(code));

    // The old locale goes first because a wxLocale restores the previous locale when destroyed;
    // deleting it after making the new one would undo the new setting.
    delete objects.locale;
    objects.locale = nullptr;
    // A locale the C library does not have would leave a half-made locale object behind;
    // such a language gets no locale object, as one the toolkit does not know.
    const wxLanguageInfo* info = wxLocale::FindLanguageInfo(code);
    // Flags of 0 leave out wxLOCALE_LOAD_DEFAULT, so the locale object does not load the toolkit's
    // standard catalogue itself.
    if (info && wxLocale::IsAvailable(info->Language)) objects.locale = new wxLocale(info->Language, 0);

    // Has to come last: the catalogue is built from currentLanguage, and its translations object
    // must replace one the new locale may have brought along.
    InstallToolkitCatalogue();
}

bool IsCjkThaiOrArabic(const wxString& code)
{
    wxString prefix = code.Left(2).Lower();
    return prefix == wxS("ja") || prefix == wxS("zh") || prefix == wxS("ko") || prefix == wxS("th") ||
           prefix == wxS("ar");
}

bool IsCjkThaiOrArabicLanguage(int32_t index)
{
    return IsCjkThaiOrArabic(GetLanguageCode(index));
}

// The charset is UTF-8 for every language, whatever code page the converter uses.
wxString GetHtmlCharsetHead()
{
    return wxS("<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"></head>");
}

// The first call only sets the flag, even with clear set. Nothing can be lost by that, since
// entries are stored only through LanguageCache, which calls this first.
void ResetTranslationCache(bool clear)
{
    if (!cacheCreated)
    {
        cacheCreated = true;
        return;
    }
    if (clear)
        for (auto& c : cache)
            c.clear();
}

const wchar_t* CacheTranslation(const char* utf8, int32_t index)
{
    return CacheEntry(utf8, index, currentLanguage);
}

wxString Utf8ToWxString(const char* utf8, bool* ok)
{
    constexpr size_t kBufferChars = 16384;
    if (ok) *ok = false;
    if (!utf8 || !IsStrictUtf8(utf8)) return wxString();
    wxLogNull quiet;
    wxMBConvUTF8 strict(wxMBConvUTF8::MAP_INVALID_UTF8_NOT);
    size_t length = strict.ToWChar(nullptr, 0, utf8);
    // The length counts the terminating NUL; it must fit the buffer with it.
    if (length == wxCONV_FAILED || length > kBufferChars) return wxString();
    std::wstring buffer(length, L'\0');
    if (strict.ToWChar(buffer.data(), length, utf8) == wxCONV_FAILED) return wxString();
    if (ok) *ok = true;
    // Built from the C string so that the NUL counted in length does not become part of the text.
    return wxString(buffer.c_str());
}

wxFontEncoding FindCodePageEncoding(const wxString& code)
{
    std::string c = code.utf8_string();
    if (!c.empty())
    {
        for (const CodePageRow& row : kCodePages)
            if (std::string(row.codes).find(c) != std::string::npos) return row.encoding;
        // Codes are matched as substrings of the lists. "ar_EG" is in none of them, but its prefix
        // "ar_" is, which gives the Arabic code page.
        std::string prefix = c.substr(0, 2) + "_";
        for (const CodePageRow& row : kCodePages)
            if (std::string(row.codes).find(prefix) != std::string::npos) return row.encoding;
    }
    return wxLocale::GetSystemEncoding();
}

// Null until SetLanguage has made a language current; the next such call deletes the object, so
// callers must neither keep nor delete it.
wxMBConv* GetCodePageConverter()
{
    return Objects().converter;
}

wxLocale* GetToolkitLocale()
{
    return Objects().locale;
}
