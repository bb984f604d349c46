#include "libs/i18n/toolkitcatalogue.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <wx/log.h>

#include "libs/i18n/translate.h"
#include "libs/i18n/translationtable.h"

const char* const kToolkitCatalogueDomain = "ornaxo";

namespace
{
void PutWord(std::string& out, size_t at, uint32_t v)
{
    // The catalogue format's byte order is announced by its magic number; little-endian
    // words with the little-endian magic read everywhere.
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    out[at + 2] = static_cast<char>((v >> 16) & 0xFF);
    out[at + 3] = static_cast<char>((v >> 24) & 0xFF);
}

// A table entry as the toolkit should see it; null when it is untranslated or broken.
const char* TranslatedEntry(const TranslationTable& table, int32_t language, int32_t index)
{
    const char* const* row = table.rows[language];
    if (language == 0 || !row || !row[index] || !row[index][0]) return nullptr;
    bool ok = false;
    Utf8ToWxString(row[index], &ok);
    return ok ? row[index] : nullptr;
}
} // namespace

std::string BuildCatalogueImage()
{
    const TranslationTable& table = GetTranslationTable();
    const int32_t language = GetCurrentLanguage();
    std::map<std::string, std::string> messages;
    messages[""] = "Content-Type: text/plain; charset=UTF-8\n";
    for (int32_t i = 0; i < table.count; ++i)
    {
        const char* english = table.rows[0][i];
        const char* translated = TranslatedEntry(table, language, i);
        if (translated) messages[english] = translated;
        // Labels lose their leading mnemonic mark, translated or not.
        messages.emplace(std::string("&") + english, translated ? translated : english);
    }

    const uint32_t n = static_cast<uint32_t>(messages.size());
    const uint32_t headerSize = 28;
    const uint32_t originals = headerSize;
    const uint32_t translations = originals + 8 * n;
    uint32_t data = translations + 8 * n;
    size_t total = data;
    for (const auto& [id, text] : messages)
        total += id.size() + 1 + text.size() + 1;

    std::string image(total, '\0');
    PutWord(image, 0, 0x950412DE);
    PutWord(image, 4, 0);
    PutWord(image, 8, n);
    PutWord(image, 12, originals);
    PutWord(image, 16, translations);
    PutWord(image, 20, 0);
    PutWord(image, 24, data);
    uint32_t i = 0;
    for (const auto& [id, text] : messages)
    {
        PutWord(image, originals + 8 * i, static_cast<uint32_t>(id.size()));
        PutWord(image, originals + 8 * i + 4, data);
        std::memcpy(&image[data], id.data(), id.size());
        data += static_cast<uint32_t>(id.size()) + 1;
        PutWord(image, translations + 8 * i, static_cast<uint32_t>(text.size()));
        PutWord(image, translations + 8 * i + 4, data);
        std::memcpy(&image[data], text.data(), text.size());
        data += static_cast<uint32_t>(text.size()) + 1;
        ++i;
    }
    return image;
}

wxMsgCatalog* TableTranslationsLoader::LoadCatalog(const wxString& domain, const wxString&)
{
    // Whatever language name the toolkit asks with, the answer is the current language.
    if (domain != kToolkitCatalogueDomain) return nullptr;
    std::string image = BuildCatalogueImage();
    wxCharBuffer buffer(image.size());
    std::memcpy(buffer.data(), image.data(), image.size());
    return wxMsgCatalog::CreateFromData(buffer, domain);
}

wxArrayString TableTranslationsLoader::GetAvailableTranslations(const wxString& domain) const
{
    wxArrayString languages;
    if (domain == kToolkitCatalogueDomain) languages.Add(GetLanguageCode(kCurrentLanguage));
    return languages;
}

void InstallToolkitCatalogue()
{
    wxLogNull quiet;
    // A translations object of our own, made afresh for every language: one that a locale
    // object brought along, or the previous language's, would keep its old catalogues.
    auto* translations = new wxTranslations;
    translations->SetLoader(new TableTranslationsLoader);
    translations->SetLanguage(GetLanguageCode(kCurrentLanguage));
    wxTranslations::Set(translations);
    // The source texts' language is given as unknown, so that the toolkit never decides
    // that English needs no catalogue: even English labels lose their mnemonic marks.
    translations->AddCatalog(kToolkitCatalogueDomain, wxLANGUAGE_UNKNOWN);
}
