/*
 * Checks text lookup, language codes, UTF-8 conversion and the choice of the stored language. The
 * lookup tests install a five-entry table of their own, with a deliberately faulty row, while the
 * language selection tests work on the built-in table and a temporary settings folder. The current
 * language and the active table are shared by the whole process, so the fixtures set them before
 * each test and reset them afterwards. One toolkit environment serves all tests.
 */
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <wx/intl.h>
#include <wx/translation.h>

#include "libs/i18n/translate.h"
#include "libs/i18n/translationtable.h"
#include "libs/settings/appinfo.h"
#include "libs/settings/settingsstore.h"
#include "testsupport/tempfolder.h"
#include "testsupport/toolkitenvironment.h"

namespace
{
class TranslationEnvironment : public testsupport::ToolkitEnvironment
{
public:
    void TearDown() override
    {
        // Comes before the base class ends the toolkit, because -1 leaves no toolkit locale
        // behind, as UnknownCodesLeaveTheLanguageAlone asserts.
        SetLanguage(-1);
        ToolkitEnvironment::TearDown();
    }
};
// The variable exists so that the registration runs during static initialisation, before the tests
// start. GoogleTest owns the environment and deletes it.
[[maybe_unused]] auto* const wxEnv = ::testing::AddGlobalTestEnvironment(new TranslationEnvironment);

constexpr int32_t kGerman = 7;
constexpr int32_t kFrench = 11;
// A slot borrowed for the faulty row; the language that really has this index plays no part.
constexpr int32_t kBroken = 12;

// A small table: "Open" is the last entry, so a lower-case "open" lands on it.
const char* const kEnglish[] = {"%d of %d", "Alpha", "Beta", "Cancel", "Open"};
// Rows run parallel to kEnglish, and nullptr marks an untranslated entry. The literal is split
// after \x96 because the f of "ffnen" is a hex digit and would extend the escape.
const char* const kGermanRow[] = {"%d von %d", "Alpha (de)", nullptr, "Abbrechen",
                                  "\xC3\x96"
                                  "ffnen"};
const char* const kFrenchRow[] = {"%d sur %d", nullptr, "B\xC3\xA8ta", "Annuler", "Ouvrir"};
// One character more than Utf8ToWxString accepts; the next string is exactly at its limit of
// 16383.
std::string longEntry(16384, 'x');
std::string longestEntry(16383, 'y');
// Holds pointers into the two strings above, so it must be defined after them and they must not
// change. By column: invalid bytes, too long, just short enough, a lead byte without its
// continuation, and untranslated.
const char* brokenRow[] = {"\xFF\xFE", longEntry.c_str(), longestEntry.c_str(), "\xC3", nullptr};

class TranslateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (auto& r : rows)
            r = nullptr;
        rows[0] = kEnglish;
        rows[kGerman] = kGermanRow;
        rows[kFrench] = kFrenchRow;
        rows[kBroken] = brokenRow;
        // The codes are borrowed from the built-in table; 5 is the length of kEnglish and of each
        // row set here.
        table = {rows, GetBuiltinTranslationTable().codes, 5};
        SetTranslationTable(&table);
        SetLanguage(0);
    }
    void TearDown() override
    {
        SetLanguage(0);
        // Detaches the fixture's table before it is destroyed. Later tests look up texts that only
        // the built-in table has, such as "#10 Envelope".
        SetTranslationTable(nullptr);
    }

    const char* const* rows[kLanguageCount];
    TranslationTable table;
};

TEST_F(TranslateTest, LookupByLanguage)
{
    struct Case
    {
        const wchar_t* text;
        int32_t language;
        const wchar_t* expected;
    };
    // The search goes by byte order and the hit is then compared without case. Both 'o' (6F) and
    // 'c' (63) sort after the 'O' (4F) of the last entry, so "open" and "cancel" end up at "Open";
    // only the first equals it when case is ignored.
    const Case cases[] = {
        {L"%d of %d", kGerman, L"%d von %d"},
        {L"%d of %d", 0, L"%d of %d"},
        {L"Open", kGerman, L"\u00D6ffnen"},
        {L"Open", kFrench, L"Ouvrir"},
        {L"Beta", kGerman, L"Beta"}, // untranslated entry
        {L"Beta", kFrench, L"B\u00E8ta"},
        {L"Alpha", 3, L"Alpha"},           // a row without any translation
        {L"Nothing", kGerman, L"Nothing"}, // not a source text
        {L"", kGerman, L""},
        {L"Opem", kGerman, L"Opem"},
        {L"open", kGerman, L"\u00D6ffnen"},  // lands on "Open": case is ignored there
        {L"cancel", kGerman, L"cancel"},     // lands on "Open", not on "Cancel"
        {L"%d of %d", kBroken, L"%d of %d"}, // not UTF-8
        {L"Alpha", kBroken, L"Alpha"},       // longer than the conversion buffer
        {L"Cancel", kBroken, L"Cancel"},     // truncated UTF-8
        {L"Open", 25, L"Open"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(LookupTranslation(c.text, c.language), c.expected) << c.language;
    // The entry at the limit is converted whole, not cut or replaced by the source text.
    EXPECT_EQ(std::wcslen(LookupTranslation(L"Beta", kBroken)), 16383u);
}

TEST_F(TranslateTest, EnglishTextsComeBackAsTheCallersOwn)
{
    const wchar_t* text = L"Cancel";
    // Compares addresses, not characters: without a translation the caller's own pointer comes
    // back, so it lives only as long as the caller's text.
    EXPECT_EQ(Translate(text), text);
    SetLanguage(kGerman);
    const wchar_t* unknown = L"Unknown text";
    EXPECT_EQ(Translate(unknown), unknown);
}

TEST_F(TranslateTest, TranslationsStayValidUntilTheLanguageChanges)
{
    SetLanguage(kGerman);
    EXPECT_EQ(GetCurrentLanguage(), kGerman);
    const wchar_t* first = Translate(L"Open");
    ASSERT_STREQ(first, L"\u00D6ffnen");
    // Again an address comparison, since equal text alone would not show that the first result was
    // reused.
    EXPECT_EQ(Translate(L"Open"), first) << "the second lookup is served from the cache";
    EXPECT_STREQ(LookupTranslation(L"Open", kFrench), L"Ouvrir");
    EXPECT_STREQ(LookupTranslation(L"Cancel", kFrench), L"Annuler");
    EXPECT_EQ(Translate(L"Open"), first);
    EXPECT_STREQ(first, L"\u00D6ffnen") << "a lookup in another language keeps this one";
    EXPECT_STREQ(LookupTranslation(L"Open", kCurrentLanguage), L"\u00D6ffnen");
    // For a lookup, -1 means the current language, here German, and not English.
    EXPECT_STREQ(LookupTranslation(L"Open", -1), L"\u00D6ffnen");

    // The pointer in first is not read from here on, as it is only good until the language
    // changes.
    SetLanguage(kFrench);
    EXPECT_STREQ(Translate(L"Open"), L"Ouvrir");
}

TEST_F(TranslateTest, LabelsAndFallbacks)
{
    SetLanguage(kGerman);
    struct Case
    {
        const wchar_t* label;
        const wchar_t* expected;
    };
    // Only a leading & is removed, and it goes even when no translation exists, as for "&Beta".
    // "Op&en" keeps its inner & and therefore matches no entry.
    const Case labels[] = {{L"&Open", L"\u00D6ffnen"},
                           {L"&Beta", L"Beta"},
                           {L"Op&en", L"Op&en"},
                           {L"&", L""},
                           {L"Cancel", L"Abbrechen"}};
    for (const Case& c : labels)
        EXPECT_STREQ(TranslateLabel(c.label), c.expected) << c.label;

    // "Beta" has no German entry, so the fallback is translated in its place; a fallback missing
    // from the table, like "Gamma", is returned as it is. "Cancel" has an entry, so its fallback
    // is ignored.
    EXPECT_STREQ(TranslateWithFallback(L"Beta", L"Open"), L"\u00D6ffnen");
    EXPECT_STREQ(TranslateWithFallback(L"Beta", L""), L"");
    EXPECT_STREQ(TranslateWithFallback(L"Beta", L"Gamma"), L"Gamma");
    EXPECT_STREQ(TranslateWithFallback(L"Cancel", L"Open"), L"Abbrechen");

    SetLanguage(0);
    EXPECT_STREQ(TranslateLabel(L"&Open"), L"Open");
    // In English the first text counts as found, and the fallback is not used.
    EXPECT_STREQ(TranslateWithFallback(L"Beta", L"Open"), L"Beta");
}

TEST(LanguageCodes, CodesIndicesAndCodePages)
{
    struct CodeCase
    {
        int32_t index;
        const char* code;
    };
    // Indices outside the table, 25 and -7, give the code of index 0.
    const CodeCase codes[] = {{0, "en_GB"},  {1, "ar"},     {7, "de_DE"},  {13, "ja_JP"},
                              {21, "sr_YU"}, {24, "tr_TR"}, {25, "en_GB"}, {-7, "en_GB"}};
    for (const CodeCase& c : codes)
        EXPECT_EQ(GetLanguageCode(c.index), wxString(c.code)) << c.index;

    struct FindCase
    {
        const char* code;
        int32_t index;
    };
    // Case is ignored, and a code with another region still finds its language: sr_RS gives 21,
    // listed as sr_YU. Chinese is told apart by region, zh_TW being 4 and zh_HK 3. No match is -1,
    // unlike the English default of GetLanguageCode.
    const FindCase finds[] = {{"de_DE", 7}, {"DE_de", 7},  {"de", 7},    {"pt_PT", 19},
                              {"en_US", 0}, {"sr_RS", 21}, {"ar_SA", 1}, {"zh_TW", 4},
                              {"zh_HK", 3}, {"nb_NO", -1}, {"x", -1},    {"", -1}};
    for (const FindCase& c : finds)
        EXPECT_EQ(FindLanguageIndex(c.code), c.index) << c.code;

    struct PageCase
    {
        const char* code;
        wxFontEncoding encoding;
    };
    // The last expectation is read from the running system, so id_ID stands for the codes without
    // a Mac encoding of their own.
    const PageCase pages[] = {
        {"de_DE", wxFONTENCODING_MACROMAN},       {"pt_BR", wxFONTENCODING_MACROMAN},
        {"ar", wxFONTENCODING_MACARABIC},         {"sr_YU", wxFONTENCODING_MACCENTRALEUR},
        {"zh_TW", wxFONTENCODING_MACCHINESETRAD}, {"ja_JP", wxFONTENCODING_MACJAPANESE},
        {"ru_RU", wxFONTENCODING_MACCYRILLIC},    {"id_ID", wxLocale::GetSystemEncoding()}};
    for (const PageCase& c : pages)
        EXPECT_EQ(FindCodePageEncoding(c.code), c.encoding) << c.code;

    const char* cjk[] = {"ja_JP", "ZH_cn", "ko", "th_TH", "ar"};
    for (const char* c : cjk)
        EXPECT_TRUE(IsCjkThaiOrArabic(c)) << c;
    const char* others[] = {"de_DE", "fa_IR", "j", ""};
    for (const char* c : others)
        EXPECT_FALSE(IsCjkThaiOrArabic(c)) << c;
    EXPECT_TRUE(IsCjkThaiOrArabicLanguage(14));
    EXPECT_FALSE(IsCjkThaiOrArabicLanguage(7));
}

TEST(Utf8Conversion, StrictAndBounded)
{
    bool ok = false;
    EXPECT_EQ(Utf8ToWxString("Gr\xC3\xB6\xC3\x9F"
                             "e",
                             &ok),
              wxString(L"Gr\u00F6\u00DFe"));
    EXPECT_TRUE(ok);
    // In order: an overlong form, a byte UTF-8 never uses, an encoded surrogate and a cut-off
    // sequence. "abc\xFF" shows that a valid beginning is not returned either.
    const char* bad[] = {"\xC0\xAF", "abc\xFF", "\xED\xA0\x80", "\xE2\x82"};
    for (const char* b : bad)
    {
        // Set to true each time, so the conversion itself has to clear it.
        ok = true;
        EXPECT_TRUE(Utf8ToWxString(b, &ok).empty());
        EXPECT_FALSE(ok);
    }
    std::string fits(16383, 'a'), tooLong(16384, 'a');
    EXPECT_EQ(Utf8ToWxString(fits.c_str(), &ok).length(), 16383u);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(Utf8ToWxString(tooLong.c_str(), &ok).empty());
    EXPECT_FALSE(ok);
}

TEST(BuiltinTable, SortedRowsOfValidTextInTheLanguageOrder)
{
    const TranslationTable& t = GetBuiltinTranslationTable();
    ASSERT_GT(t.count, 0);
    // Strictly less, so duplicates fail as well as wrong order; the lookup depends on this
    // sorting.
    for (int32_t i = 1; i < t.count; ++i)
        EXPECT_LT(std::strcmp(t.rows[0][i - 1], t.rows[0][i]), 0) << t.rows[0][i];
    for (int32_t lang = 1; lang < kLanguageCount; ++lang)
    {
        if (!t.rows[lang]) continue;
        for (int32_t i = 0; i < t.count; ++i)
        {
            if (!t.rows[lang][i]) continue;
            bool ok = false;
            // Also catches a translation above the 16383 limit, which would never be shown.
            Utf8ToWxString(t.rows[lang][i], &ok);
            EXPECT_TRUE(ok) << t.codes[lang] << ": " << t.rows[0][i];
        }
    }
    EXPECT_STREQ(t.codes[0], "en_GB");
    EXPECT_STREQ(t.codes[7], "de_DE");
    EXPECT_STREQ(t.codes[24], "tr_TR");
}

// The stored language choice, read through the settings store of a fresh home folder.
class SelectLanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("HOME", root.c_str(), 1);
        // Set along with HOME because a value inherited from the environment would take precedence
        // over it.
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        SetLanguage(0);
    }
    void TearDown() override { SetLanguage(0); }
    testsupport::TempFolder folder{"ovi18n"};
    std::filesystem::path root = folder.Root();
};

TEST_F(SelectLanguageTest, StoredGermanSelectsTheGermanTable)
{
    SharedConfigWriteString(wxS("/Language"), wxS("de_DE"));
    // An empty argument means the stored setting decides.
    EXPECT_EQ(SelectLanguage(wxString()), 7);
    EXPECT_EQ(GetCurrentLanguage(), 7);
    EXPECT_STREQ(Translate(L"%d of %d"), L"%d von %d");
    EXPECT_STREQ(Translate(L"#10 Envelope"), L"#10 Umschlag");
    EXPECT_STREQ(Translate(L"Not a text of the table"), L"Not a text of the table");
}

TEST_F(SelectLanguageTest, UnknownCodesLeaveTheLanguageAlone)
{
    SetLanguage(-1);
    ASSERT_EQ(GetToolkitLocale(), nullptr);
    SharedConfigWriteString(wxS("/Language"), wxS("nb_NO"));
    // The result is 0 although FindLanguageIndex gives -1 for this code, and no toolkit locale is
    // created.
    EXPECT_EQ(SelectLanguage(wxString()), 0);
    EXPECT_EQ(GetToolkitLocale(), nullptr);
    EXPECT_EQ(GetCurrentLanguage(), 0);
    EXPECT_STREQ(Translate(L"%d of %d"), L"%d of %d");

    SetLanguage(kFrench);
    // The returned 0 is not the current language: French stays active.
    EXPECT_EQ(SelectLanguage(wxS("xx_YY")), 0);
    EXPECT_EQ(GetCurrentLanguage(), kFrench) << "an unknown code changes nothing";
    EXPECT_EQ(SelectLanguage(wxS("de_AT")), 7);
}

TEST_F(SelectLanguageTest, ProductSettingCountsWhenTheSharedOneIsMissing)
{
    // The shared setting is left unwritten, so 7 can only come from here.
    ProductConfigWriteString(wxS("/Language"), wxS("de_DE"));
    EXPECT_EQ(SelectLanguage(wxString()), 7);
}

TEST_F(SelectLanguageTest, TheToolkitsOwnLookupsUseTheSameTable)
{
    SetLanguage(7);
    EXPECT_EQ(wxGetTranslation(wxS("Cancel")), wxString(L"Abbrechen"));
    EXPECT_EQ(wxGetTranslation(wxS("&Open")), wxString(L"\u00D6ffnen"));
    EXPECT_EQ(wxGetTranslation(wxS("&Untitled")), wxString(L"Unbenannt"));
    EXPECT_EQ(wxGetTranslation(wxS("Not in the table")), wxS("Not in the table"));
    SetLanguage(0);
    EXPECT_EQ(wxGetTranslation(wxS("Cancel")), wxS("Cancel"));
    // The & is dropped in English too, as TranslateLabel does.
    EXPECT_EQ(wxGetTranslation(wxS("&Open")), wxS("Open"));
}
} // namespace
