/*
 * Runs the table generator as a separate process on a temporary folder and judges it by its exit
 * status and the C++ text it writes. Its input is languages.txt plus one file per code: l0.txt
 * lists the source texts, the others hold source text, tab and translation. The fixture writes the
 * codes, and a test must write the language files before it runs the command.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "testsupport/tempfolder.h"

namespace
{
// Runs the table generator over a folder of text files written by the test.
class TableGenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::ofstream codes(root / "languages.txt");
        codes << "# codes\n";
        for (int i = 0; i < 25; ++i)
            codes << "l" << i << "\n";
    }
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(root / name, std::ios::binary) << text;
    }
    void WriteEmptyLanguages(int from)
    {
        for (int i = from; i < 25; ++i)
            Write("l" + std::to_string(i) + ".txt", "# nothing yet\n");
    }
    int Run()
    {
        // Standard error is discarded, so a test tells failure by the status alone.
        std::string command = std::string("\"") + OV_TABLEGEN + "\" \"" + root.string() + "\" \"" +
                              (root / "out.cpp").string() + "\" 2>/dev/null";
        return std::system(command.c_str());
    }
    std::string Output()
    {
        std::ifstream in(root / "out.cpp");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    testsupport::TempFolder folder{"ovtablegen"};
    // Must stay below folder: members are initialised in declaration order and this one reads
    // folder.
    std::filesystem::path root = folder.Root();
};

TEST_F(TableGenTest, SortsSourcesAndEscapesTexts)
{
    // Gives five texts: "# comment" and the blank line do not count, "#10 Envelope" does, and "\#
    // Hash" yields "# Hash".
    Write("l0.txt", "# comment\nZoom\n\\# Hash\n#10 Envelope\nTab\\there\nLine\\nbreak\n\n");
    Write("l1.txt", "Zoom\tZ\xC3\xBCm\n#10 Envelope\tUmschlag \"10\"\nTab\\there\tT\\\\b\n");
    WriteEmptyLanguages(2);
    ASSERT_EQ(Run(), 0);
    std::string out = Output();
    // Byte order: '#' < 'L' < 'T' < 'Z'.
    size_t hash = out.find("\"# Hash\""), env = out.find("\"#10 Envelope\""),
           line = out.find("\"Line\\012break\"");
    size_t tab = out.find("\"Tab\\011here\""), zoom = out.find("\"Zoom\"");
    ASSERT_NE(hash, std::string::npos) << out;
    ASSERT_NE(line, std::string::npos) << out;
    EXPECT_LT(hash, env);
    EXPECT_LT(env, line);
    EXPECT_LT(line, tab);
    EXPECT_LT(tab, zoom);
    // Bytes outside ASCII come out as three-digit octal, C3 BC as \303\274. Octal stops after
    // three digits, whereas a hex escape would swallow a following letter such as the b of
    // "break".
    EXPECT_NE(out.find("\"Z\\303\\274m\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"Umschlag \\\"10\\\"\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"T\\\\b\""), std::string::npos) << out;
    EXPECT_NE(out.find("kRows, kCodes, 5}"), std::string::npos) << out;
}

TEST_F(TableGenTest, FaultyFilesStopTheBuild)
{
    struct Case
    {
        const char* what;
        const char* source;
        const char* translated;
    };
    const Case cases[] = {
        {"unknown source text", "Open\n",
         "Opem\t\xC3\x96"
         "ffnen\n"},
        {"translated twice", "Open\n", "Open\ta\nOpen\tb\n"},
        {"source listed twice", "Open\nOpen\n", ""},
        {"invalid UTF-8", "Open\n", "Open\t\xFF\n"},
        {"missing tab", "Open\n", "Open Offen\n"},
        {"unknown escape", "Op\\qen\n", ""},
    };
    WriteEmptyLanguages(2);
    for (const Case& c : cases)
    {
        // Both files are rewritten for each case, so no fault carries over.
        Write("l0.txt", c.source);
        Write("l1.txt", c.translated);
        EXPECT_NE(Run(), 0) << c.what;
    }
    // Valid texts go back first, leaving the removed l7.txt as the one fault.
    Write("l0.txt", "Open\n");
    Write("l1.txt", "");
    std::filesystem::remove(root / "l7.txt");
    EXPECT_NE(Run(), 0) << "a language without its file";
}
} // namespace
