// The layout of a translation table: a row of UTF-8 texts per language, entry i of every
// row translating entry i of row 0, the English row sorted by character codes.
#pragma once

#include <cstdint>

struct TranslationTable
{
    // kLanguageCount rows; a null row or a null entry is untranslated.
    const char* const* const* rows;
    // kLanguageCount language codes in row order.
    const char* const* codes;
    int32_t count;
};

// The table compiled in from the text files of the translators.
const TranslationTable& GetBuiltinTranslationTable();
// The table in use: the built-in one unless another was installed.
const TranslationTable& GetTranslationTable();
// Installs another table (not owned; null goes back to the built-in one) and empties the
// cache. For tests that check the lookup against a small table of their own.
void SetTranslationTable(const TranslationTable* table);
