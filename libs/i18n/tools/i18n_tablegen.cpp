// Builds the translation table source from the translators' text files.
//
//   i18n_tablegen <texts folder> <output .cpp>
//
// The folder holds languages.txt (the language codes, one a line, in row order; the first
// is the language of the source texts), <first code>.txt (the source texts, one a line) and
// one <code>.txt for every other language with lines "source text<TAB>translation".
// Lines starting with "#" and a blank, a lone "#" and empty lines are comments. In texts,
// \t, \n, \\ and, at the start, \# stand for a tab, a line break, a backslash and a "#".
// Any fault (an unknown source text, a duplicate, invalid UTF-8) stops the build with the
// file and line, so that a stale translation cannot slip in unnoticed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// This must equal kLanguageCount in translate.h: the lookup reads kRows and kCodes at indexes
// below that value, and no header is shared that would tie the two numbers together.
constexpr size_t kLanguageCount = 25;

struct Line
{
    // Counted from 1 over all lines, skipped ones included, so that an error points to the right
    // place in the file.
    int number;
    std::string text;
};

// False means only that the file could not be opened; an empty file gives true and adds nothing.
// The lines are still escaped.
bool ReadLines(const std::string& path, std::vector<Line>& lines)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text;
    int number = 0;
    while (std::getline(in, text))
    {
        ++number;
        // Binary reading leaves the carriage return of a Windows line end here; kept, it would
        // become part of a language code or a text.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // A "#" directly followed by another character is not a comment: "#1" is kept, "# 1" is
        // skipped. A text that begins with "# " is therefore written with "\#".
        if (text.empty() || text == "#" || text.rfind("# ", 0) == 0) continue;
        lines.push_back({number, text});
    }
    return true;
}

bool Fail(const std::string& path, int line, const std::string& message)
{
    std::cerr << path << ":" << line << ": error: " << message << "\n";
    return false;
}

// On failure out holds only the part decoded so far, so it may be used only after a true result.
bool Unescape(const std::string& raw, std::string& out, std::string& error)
{
    out.clear();
    for (size_t i = 0; i < raw.size(); ++i)
    {
        char c = raw[i];
        // Generate splits a line at its first tab, so a second raw tab ends up in the translation
        // and is refused here.
        if (c == '\t')
        {
            error = "unescaped tab";
            return false;
        }
        if (c != '\\')
        {
            out += c;
            continue;
        }
        // This steps onto the escaped character and the loop's own increment steps past it: in
        // a\tb the backslash is at 1, the t at 2, and reading goes on at 3.
        if (++i == raw.size())
        {
            error = "backslash at the end of the text";
            return false;
        }
        switch (raw[i])
        {
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case '\\':
            out += '\\';
            break;
        case '#':
            out += '#';
            break;
        default:
            error = std::string("unknown escape \\") + raw[i];
            return false;
        }
    }
    return true;
}

// Keeps to the same rules as IsStrictUtf8 in translate.cpp, so that bytes the running program
// would refuse to convert stop the build instead.
bool IsValidUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size())
    {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra;
        uint32_t cp;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        else if ((c & 0xE0) == 0xC0)
        {
            extra = 1;
            cp = c & 0x1F;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            extra = 2;
            cp = c & 0x0F;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            extra = 3;
            cp = c & 0x07;
        }
        else
        {
            return false;
        }
        // The last byte of the sequence is at i + extra. A two-byte lead at the end of a 5-byte
        // text has i = 4, and 4 + 1 >= 5 refuses it before the loop reads further.
        if (i + extra >= s.size()) return false;
        for (int k = 1; k <= extra; ++k)
        {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The smallest code point for each number of extra bytes. The pair C0 80 decodes to 0,
        // which is below 0x80, and is refused as overlong.
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// The literal is pure ASCII, so the generated source does not depend on the character set the
// compiler assumes.
std::string CLiteral(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s)
    {
        if (c == '\\' || c == '"')
        {
            out += '\\';
            out += static_cast<char>(c);
        }
        else if (c >= 0x20 && c < 0x7F)
        {
            out += static_cast<char>(c);
        }
        else
        {
            char buf[8];
            // Three digits are the most an octal escape takes, so a digit after it stays text: a
            // line break followed by 1 becomes \0121.
            std::snprintf(buf, sizeof(buf), "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

// The output is opened only after all texts have passed, so a fault in them leaves an existing
// output file untouched.
bool Generate(const std::string& folder, const std::string& outPath)
{
    std::string languagesPath = folder + "/languages.txt";
    std::vector<Line> codeLines;
    if (!ReadLines(languagesPath, codeLines)) return Fail(languagesPath, 0, "cannot read");
    std::vector<std::string> codes;
    for (const Line& l : codeLines)
    {
        if (std::find(codes.begin(), codes.end(), l.text) != codes.end())
            return Fail(languagesPath, l.number, "language listed twice: " + l.text);
        codes.push_back(l.text);
    }
    // Has to come before codes[0] and codes[lang] are used, which rely on the full number of
    // codes.
    if (codes.size() != kLanguageCount)
        return Fail(languagesPath, 0, "expected " + std::to_string(kLanguageCount) + " language codes");

    // The source texts, sorted by their bytes, which is the order of their character codes.
    std::string sourcePath = folder + "/" + codes[0] + ".txt";
    std::vector<Line> sourceLines;
    if (!ReadLines(sourcePath, sourceLines)) return Fail(sourcePath, 0, "cannot read");
    std::vector<std::string> english;
    std::map<std::string, int> firstLine;
    for (const Line& l : sourceLines)
    {
        std::string text, error;
        if (!Unescape(l.text, text, error)) return Fail(sourcePath, l.number, error);
        if (!IsValidUtf8(text)) return Fail(sourcePath, l.number, "not valid UTF-8");
        // A failed emplace keeps the first entry, so the message can still name the earlier line.
        if (!firstLine.emplace(text, l.number).second)
            return Fail(sourcePath, l.number,
                        "source text listed twice (first on line " + std::to_string(firstLine[text]) + ")");
        english.push_back(text);
    }
    // Strings compare as unsigned bytes, which for UTF-8 is code point order. CompareEntry in
    // translate.cpp searches by that order; sorting by a locale's rules would make lookups miss.
    std::sort(english.begin(), english.end());
    // Filled after the sort, because these positions are the ones shared by the rows of all
    // languages.
    std::map<std::string, size_t> indexOf;
    for (size_t i = 0; i < english.size(); ++i)
        indexOf[english[i]] = i;

    std::vector<std::vector<const std::string*>> rows(kLanguageCount);
    std::vector<std::vector<std::string>> storage(kLanguageCount);
    for (size_t lang = 1; lang < kLanguageCount; ++lang)
    {
        std::string path = folder + "/" + codes[lang] + ".txt";
        std::vector<Line> lines;
        if (!ReadLines(path, lines))
            return Fail(path, 0, "cannot read (every language needs its file, even an empty one)");
        // Empty means untranslated, so a line with nothing after its tab yields nullptr in the
        // table.
        storage[lang].assign(english.size(), std::string());
        std::vector<bool> seen(english.size(), false);
        for (const Line& l : lines)
        {
            size_t tab = l.text.find('\t');
            if (tab == std::string::npos)
                return Fail(path, l.number, "expected \"source text<TAB>translation\"");
            std::string source, translation, error;
            if (!Unescape(l.text.substr(0, tab), source, error) ||
                !Unescape(l.text.substr(tab + 1), translation, error))
                return Fail(path, l.number, error);
            // A source text found here equals one already checked as UTF-8, so only the
            // translation needs that test.
            auto it = indexOf.find(source);
            if (it == indexOf.end()) return Fail(path, l.number, "not a source text: " + source);
            if (seen[it->second]) return Fail(path, l.number, "translated twice: " + source);
            seen[it->second] = true;
            if (!IsValidUtf8(translation)) return Fail(path, l.number, "not valid UTF-8");
            storage[lang][it->second] = translation;
        }
    }

    std::ostringstream out;
    out << "// Generated by i18n_tablegen from libs/i18n/texts; edit the text files instead.\n"
        << "#include \"libs/i18n/translationtable.h\"\n\nnamespace\n{\n";
    out << "const char* const kRow0[] = {\n";
    for (const std::string& e : english)
        out << "    " << CLiteral(e) << ",\n";
    // The closing nullptr is not part of the table's count; it also keeps the array from being
    // empty when there are no texts.
    out << "    nullptr,\n};\n";
    std::vector<bool> hasRow(kLanguageCount, false);
    hasRow[0] = true;
    for (size_t lang = 1; lang < kLanguageCount; ++lang)
    {
        // A language without any translation gets no array but a null row, which LookupTranslation
        // tests for.
        bool any = std::any_of(storage[lang].begin(), storage[lang].end(),
                               [](const std::string& s) { return !s.empty(); });
        if (!any) continue;
        hasRow[lang] = true;
        out << "// " << codes[lang] << "\nconst char* const kRow" << lang << "[] = {\n";
        for (const std::string& t : storage[lang])
            out << "    " << (t.empty() ? std::string("nullptr") : CLiteral(t)) << ",\n";
        out << "    nullptr,\n};\n";
    }
    out << "const char* const* const kRows[] = {\n";
    for (size_t lang = 0; lang < kLanguageCount; ++lang)
        out << "    " << (hasRow[lang] ? "kRow" + std::to_string(lang) : std::string("nullptr")) << ",\n";
    out << "};\nconst char* const kCodes[] = {\n";
    for (const std::string& c : codes)
        out << "    " << CLiteral(c) << ",\n";
    out << "};\n} // namespace\n\n"
        << "const TranslationTable& GetBuiltinTranslationTable()\n{\n"
        << "    static const TranslationTable table{kRows, kCodes, " << english.size() << "};\n"
        << "    return table;\n}\n";

    std::string text = out.str();
    std::ofstream file(outPath, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the stream, so the test below also catches a write that fails only at that
    // point.
    file.close();
    if (!file) return Fail(outPath, 0, "cannot write");
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: i18n_tablegen <texts folder> <output .cpp>\n";
        return 2;
    }
    return Generate(argv[1], argv[2]) ? 0 : 1;
}
