/*
 * Checks how a command line becomes a job document: the result codes of Configure, the output
 * name, format and folder it derives, rotation, method and settings, and the notes it leaves about
 * values it ignored. Other tests look up methods by text, split a line into arguments and feed the
 * text of BuildCommandLine back through Configure to prove the round trip. Every call of Configure
 * gets a new document, so no option carries over from one line to the next.
 */
#include <gtest/gtest.h>

#include "common/filter.h"
#include "common/jobs/cmdlinesetup.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/resamplejobmain.h"
#include "common/jobs/tests/jobtestsupport.h"
#include "common/methodregistry.h"
#include "formats/codecregistry.h"

using namespace jobtest;

namespace
{

struct CodeCase
{
    // True puts the -i option with the bitmap the test wrote in front of the line.
    bool withInput;
    const wchar_t* line;
    int32_t code;
};

TEST(ConfigureDoc, ResultCodes)
{
    TempFolder temp;
    ASSERT_TRUE(WriteBmp(temp.Path(L"in.bmp"), 8, 6));
    const wxString in = L"-i \"" + temp.Path(L"in.bmp") + L"\" ";
    // Without an input the code is kConfigureNoInput even when the other options are well formed.
    // A stray word and an unknown option share one code, while a value that is no number gets a
    // code that depends on its option: -65534 for -w and -65529 for -printw. An input with no
    // options at all is enough for success.
    const CodeCase cases[] = {
        {false, L"-w 200%", kConfigureNoInput},
        {false, L"-o x.bmp -m lanczos -w 10", kConfigureNoInput},
        {true, L"-w 10 -h 10 -printw 1 -printh 1", kConfigureAllSizes},
        {true, L"-m nosuchmethod", kConfigureUnknownMethod},
        {true, L"-?", kConfigureHelp},
        {true, L"stray", kConfigureBadCommandLine},
        {true, L"-zz 3", kConfigureBadCommandLine},
        {true, L"-w abc", -65534},
        {true, L"-w 10 -printw abc", -65529},
        {true, L"", kConfigureOk},
        {true, L"-w 200% -m LANCZOS -ow", kConfigureOk},
    };
    for (const CodeCase& c : cases)
    {
        ResampleJobMain doc;
        const wxString line = c.withInput ? in + c.line : wxString(c.line);
        EXPECT_EQ(Configure(doc, line), c.code) << line;
    }
}

TEST(ConfigureDoc, MissingInputStillSetsDefaults)
{
    ResampleJobMain doc;
    // A missing input must not leave the document half set up. Percent is unit 0, so the unit 1
    // found below for the width shows the default and not the 50% of this line.
    ASSERT_EQ(Configure(doc, L"-w 50%"), kConfigureNoInput);
    EXPECT_EQ(doc.GetOutputFormat(), L"tif");
    ASSERT_NE(doc.GetMethod(), nullptr);
    EXPECT_EQ(doc.GetMethod()->GetId(), GetMethod(GetDefaultMethodIndex())->GetId());
    EXPECT_EQ(doc.GetUnit(0), 1);
    EXPECT_EQ(doc.GetUnit(3), 3);
}

struct FormatCase
{
    const wchar_t* options;
    const wchar_t* format;
    const wchar_t* name;
    const char* needs; // a codec the row depends on, or null
};

TEST(ConfigureDoc, OutputFormatAndName)
{
    TempFolder temp;
    ASSERT_TRUE(WriteBmp(temp.Path(L"photo.bmp"), 4, 4));
    // An explicit -f decides the format even against the extension in -o, and the name is still
    // kept as given. Without -f the extension of the output name decides, and tif stands in for an
    // unknown one such as xyz. With neither option the input's bmp is used.
    const FormatCase cases[] = {
        {L"", L"bmp", L"photo.bmp", nullptr},
        {L"-o result.bmp", L"bmp", L"result.bmp", nullptr},
        {L"-o result.png", L"png", L"result.png", "png"},
        {L"-o result.xyz", L"tif", L"result.xyz", nullptr},
        {L"-f tga -o name.bmp", L"tga", L"name.bmp", nullptr},
        {L"-f jpg -o name.png", L"jpg", L"name.png", nullptr},
        {L"-f .tga", L"tga", L"photo..tga", nullptr},
        {L"-f tga", L"tga", L"photo.tga", nullptr},
    };
    for (const FormatCase& c : cases)
    {
        // A row whose codec isn't in the registry is passed over, so the test also holds where
        // that codec is absent.
        if (c.needs && !FindCodecByExtension(c.needs)) continue;
        ResampleJobMain doc;
        ASSERT_EQ(Configure(doc, L"-i \"" + temp.Path(L"photo.bmp") + L"\" " + c.options), 0) << c.options;
        EXPECT_EQ(S(doc.GetOutputFormat()), S(c.format)) << c.options;
        EXPECT_EQ(S(doc.GetOutputFileName().GetFullName()), S(c.name)) << c.options;
        // Without -d the output goes beside the input.
        EXPECT_EQ(doc.GetOutputFileName().GetPath(), wxFileName(temp.Path(L"x")).GetPath()) << c.options;
    }
}

TEST(ConfigureDoc, FoldersAndPolicy)
{
    TempFolder temp;
    ASSERT_TRUE(WriteBmp(temp.Path(L"in.bmp"), 4, 4));
    ResampleJobMain doc;
    // The folder is normalised on the way: /tmp/out/../elsewhere becomes /tmp/elsewhere. The -ow
    // option replaces the default policy, which is to skip an existing file.
    ASSERT_EQ(Configure(doc, L"-i \"" + temp.Path(L"in.bmp") + L"\" -d /tmp/out/../elsewhere -o r.bmp -ow"),
              0);
    EXPECT_EQ(doc.GetOutputFullPath(), L"/tmp/elsewhere/r.bmp");
    EXPECT_EQ(doc.GetWhenFileExists(), kFileExistsOverwrite);

    // A relative input is placed below --rootdir, so b/c.jpg becomes /a/b/c.jpg. The test writes
    // no such file and still gets 0, so that result doesn't prove that the input can be read.
    ResampleJobMain rooted;
    EXPECT_EQ(Configure(rooted, L"--rootdir=/a -i b/c.jpg"), 0);
    EXPECT_EQ(rooted.GetFilename(), L"/a/b/c.jpg");
    ResampleJobMain plain;
    EXPECT_EQ(Configure(plain, L"-i b/c.jpg"), 0);
    EXPECT_EQ(plain.GetFilename(), L"b/c.jpg");
    EXPECT_EQ(plain.GetWhenFileExists(), kFileExistsSkip);
}

TEST(ConfigureDoc, RotationFlipAndMethod)
{
    TempFolder temp;
    ASSERT_TRUE(WriteBmp(temp.Path(L"in.bmp"), 6, 4));
    const wxString in = L"-i \"" + temp.Path(L"in.bmp") + L"\" ";
    // The angle is held as a quarter turn that isn't negative: 100 becomes 90 and -90 becomes 270.
    // Text that is no number leaves 0 and doesn't fail the line.
    const struct
    {
        const wchar_t* options;
        float rotation;
        bool flip;
    } cases[] = {
        {L"--rotate=100", 90, false},
        {L"--rotate=abc", 0, false},
        {L"--rotate=-90 --fliphorz", 270, true},
        {L"", 0, false},
    };
    for (const auto& c : cases)
    {
        ResampleJobMain doc;
        ASSERT_EQ(Configure(doc, in + c.options), 0) << c.options;
        EXPECT_EQ(doc.GetImage().GetTransform().rotation, c.rotation) << c.options;
        EXPECT_EQ(doc.GetImage().GetTransform().flip, c.flip) << c.options;
    }

    ResampleJobMain byName;
    ASSERT_EQ(Configure(byName, in + L"-m \"nearest neighbour\""), 0);
    EXPECT_EQ(byName.GetMethod()->GetKey(), L"nn");

    // A settings text alone changes the default method's settings.
    ResampleJobMain withSettings;
    ASSERT_EQ(Configure(withSettings, in + L"-s \"-in 3\""), 0);
    EXPECT_EQ(withSettings.GetMethod()->GetId(), GetMethod(GetDefaultMethodIndex())->GetId());
    EXPECT_FALSE(GetLastCommandLineNotes().settingsIgnored);
    ResampleJobMain unchanged;
    // Settings, a crop or an angle that can't be read are dropped with a note, and Configure still
    // returns 0. A caller that wants to report them has to look at the notes.
    ASSERT_EQ(Configure(unchanged, in + L"-s \"-nosuchkey 3\""), 0);
    EXPECT_TRUE(GetLastCommandLineNotes().settingsIgnored);

    ResampleJobMain badCrop;
    ASSERT_EQ(Configure(badCrop, in + L"--crop=\"what\""), 0);
    EXPECT_TRUE(GetLastCommandLineNotes().cropIgnored);

    ResampleJobMain badRotation;
    ASSERT_EQ(Configure(badRotation, in + L"--rotate=\"left\""), 0);
    EXPECT_TRUE(GetLastCommandLineNotes().rotateIgnored);
    // A good angle right after a bad one shows that the note of the earlier call doesn't linger.
    ResampleJobMain rotated;
    ASSERT_EQ(Configure(rotated, in + L"--rotate=90"), 0);
    EXPECT_FALSE(GetLastCommandLineNotes().rotateIgnored);
}

// FindMethod returns an index, or -1 when nothing matches. The text catmull-rom is not the key
// catmullrom, so it is found by the method's name, and the near miss lanczoz shows that a match
// must be complete.
TEST(FindMethod, KeyThenNameIgnoringCase)
{
    const int64_t lanczos = FindMethod(L"LANCZOS");
    ASSERT_GE(lanczos, 0);
    EXPECT_EQ(GetMethod(lanczos)->GetKey(), L"lanczos");
    EXPECT_EQ(GetMethod(FindMethod(L"catmull-rom"))->GetKey(), L"catmullrom");
    EXPECT_EQ(FindMethod(L"lanczoz"), -1);
    EXPECT_EQ(FindMethod(L""), -1);
}

TEST(JobCommandLine, QuotesCannotInjectOptions)
{
    TempFolder temp;
    // A name that would end a naively quoted item and add options of its own.
    const wxString name = L"odd\" -ow -o \"evil\\x.bmp";
    ASSERT_TRUE(WriteBmp(temp.Path(name), 4, 4));
    ResampleJobMain doc;
    ASSERT_EQ(Configure(doc, L"-i " + QuoteCommandLineText(temp.Path(name)) + L" -w 8 -m bilinear"), 0);
    EXPECT_EQ(doc.GetFilename(), temp.Path(name));
    // Had the quote inside the name ended the item, the -ow after it would have been read as an
    // option and the policy would be overwrite.
    EXPECT_EQ(doc.GetWhenFileExists(), kFileExistsSkip);

    const wxString line = doc.BuildCommandLine();
    EXPECT_TRUE(line.StartsWith(L"-i \"")) << line;
    EXPECT_FALSE(line.EndsWith(L" ")) << line;
    ResampleJobMain again;
    ASSERT_EQ(Configure(again, line), 0) << line;
    EXPECT_EQ(again.GetFilename(), doc.GetFilename());
    EXPECT_EQ(again.GetWhenFileExists(), kFileExistsSkip);
    // No -o was given, so the output keeps the full name of the input, quotes and backslash
    // included.
    EXPECT_EQ(S(again.GetOutputFileName().GetFullName()), S(wxFileName(temp.Path(name)).GetFullName()));
    EXPECT_EQ(again.GetMethod()->GetKey(), L"bilinear");
    // Equal text, and not just equal meaning, shows that building a line from a parsed line
    // changes nothing more.
    EXPECT_EQ(S(again.BuildCommandLine()), S(line));
}

TEST(JobCommandLine, Splitting)
{
    // The arguments are joined with a bar to compare them in one text. Quotes may open in the
    // middle of a word, as after --crop=, and are removed; a backslash keeps the quote or
    // backslash after it, inside quotes and outside. The last row expects an empty text, which
    // fits no argument as well as one empty argument.
    const struct
    {
        const wchar_t* text;
        const wchar_t* joined;
    } cases[] = {
        {L"-i a b", L"-i|a|b"},
        {L"-i \"a b\"  -w 3", L"-i|a b|-w|3"},
        {L"--crop=\"0;0;1;1\"", L"--crop=0;0;1;1"},
        {L"\"a\\\"b\" c\\\\d", L"a\"b|c\\d"},
        {L"\"\"", L""},
    };
    for (const auto& c : cases)
    {
        const wxArrayString args = SplitJobCommandLine(c.text);
        wxString joined;
        for (size_t i = 0; i < args.size(); ++i)
            joined += (i ? L"|" : L"") + args[i];
        EXPECT_EQ(S(joined), S(c.joined)) << c.text;
    }
}

} // namespace
