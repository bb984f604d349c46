/*
 * Checks the job document without running a job: option setters, folder paths, size entries with
 * their units, the texts that describe a job, and the edit commands with undo. The JobDocument
 * fixture writes a bitmap of 40 by 30 pixels and Setup runs Configure on it, so the sizes and
 * percentages expected there follow from these two numbers. Size entries go by index: 0 and 1 are
 * width and height, 2 and 3 the print size, 4 the resolution. MessageLog and SizeCategory change
 * state shared by the whole process and restore it in their destructors, which also covers a test
 * that stops early at an ASSERT.
 */
#include <gtest/gtest.h>
#include <wx/log.h>

#include "common/filter.h"
#include "common/jobs/oxfilterdocselection.h"
#include "common/jobs/resamplejobmain.h"
#include "common/jobs/tccommandprocessor.h"
#include "common/jobs/tests/jobtestsupport.h"
#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "libs/units/units.h"

using namespace jobtest;

namespace
{

// Collects the message lines that the job report writes.
class MessageLog : public wxLog
{
public:
    // SetActiveTarget returns the target that was active before. The destructor has to put it
    // back, or wxLog would go on writing to an object that no longer exists.
    MessageLog() : previous(wxLog::SetActiveTarget(this)), level(wxLog::GetLogLevel())
    {
        // Lets every level through, whatever limit was in force, so that no report line is lost
        // before DoLogRecord sees it.
        wxLog::SetLogLevel(wxLOG_Max);
    }
    ~MessageLog() override
    {
        wxLog::SetActiveTarget(previous);
        wxLog::SetLogLevel(level);
    }
    wxArrayString lines;

protected:
    // Overriding the record hook gets the text before wxLog puts a time stamp in front, so whole
    // lines can be compared. Other levels are dropped, which keeps warnings and errors out of the
    // line positions.
    void DoLogRecord(wxLogLevel l, const wxString& msg, const wxLogRecordInfo&) override
    {
        if (l == wxLOG_Message) lines.Add(msg);
    }

private:
    wxLog* previous;
    wxLogLevel level;
};

// Switches the unit category of the size controls for one test.
class SizeCategory
{
public:
    // The old category is read in the initialiser, before the body replaces it.
    explicit SizeCategory(int c) : saved(Units::GetSizeCategory()) { Units::SetSizeCategory(c); }
    ~SizeCategory() { Units::SetSizeCategory(saved); }

private:
    int saved;
};

class JobDocument : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(WriteBmp(temp.Path(L"photo.bmp"), 40, 30)); }
    int32_t Setup(FilterDoc& doc, const wxString& options)
    {
        return Configure(doc, L"-i \"" + temp.Path(L"photo.bmp") + L"\" " + options);
    }
    TempFolder temp;
};

// Only one dot goes: "..jpg" keeps its second one, and an empty format stays empty.
TEST(FilterDocOptions, OutputFormatLosesOneLeadingDot)
{
    const struct
    {
        const wchar_t* in;
        const char* out;
    } cases[] = {{L".jpg", "jpg"}, {L"..jpg", ".jpg"}, {L"jpg", "jpg"}, {L"", ""}};
    for (const auto& c : cases)
    {
        FilterDoc doc;
        doc.SetOutputFormat(c.in);
        EXPECT_EQ(S(doc.GetOutputFormat()), c.out);
    }
}

// The folders that the source shares with the root from the start are removed: root /a/b and
// source /a/b/c/d.jpg leave c/d.jpg. A root deeper than the source leaves just the file name, as
// does a document without a root.
TEST(FilterDocOptions, SubfolderPathBelowTheRoot)
{
    const struct
    {
        const wchar_t* root;
        const wchar_t* source;
        const char* expected;
    } cases[] = {
        {L"", L"/a/b/c.jpg", "c.jpg"},
        {L"/a/b", L"/a/b/c/d.jpg", "c/d.jpg"},
        {L"/a/b", L"/a/b/d.jpg", "d.jpg"},
        {L"/a/b/c", L"/a/b/d.jpg", "d.jpg"},
        // Past the first differing folder nothing is compared any more.
        {L"/a/b/c", L"/a/x/c/d.jpg", "x/c/d.jpg"},
        {L"/q", L"/a/b.jpg", "a/b.jpg"},
    };
    for (const auto& c : cases)
    {
        FilterDoc doc;
        doc.SetFilename(c.source, false);
        if (*c.root) doc.SetRootFolder(wxFileName::DirName(c.root));
        EXPECT_EQ(S(doc.GetSubfolderPath().GetFullPath()), c.expected) << S(c.source);
    }
}

TEST(FilterDocOptions, PrintEntriesOfAJobShareOneUnit)
{
    ResampleJobMain doc;
    doc.SetPrintWidth(3, 4);
    doc.SetPrintHeight(4, 100);
    // The unit set last counts for both print entries, but no value is converted: the width keeps
    // its 4 while its unit goes from 3 to 4. Unit 11 stands for none.
    EXPECT_EQ(doc.GetUnit(2), 4);
    EXPECT_EQ(doc.GetUnit(3), 4);
    EXPECT_EQ(doc.GetValue(2), 4);
    EXPECT_EQ(doc.GetValue(3), 100);
    doc.SetPrintWidth(5, 2);
    EXPECT_EQ(doc.GetUnit(3), 5);
    doc.SetPrintWidth(11, 7);
    EXPECT_EQ(doc.GetUnit(2), 5) << "unit none keeps the shared unit";

    // A plain document keeps the units apart.
    FilterDoc plain;
    plain.SetPrintWidth(3, 4);
    plain.SetPrintHeight(4, 100);
    EXPECT_EQ(plain.GetUnit(2), 3);
}

TEST(FilterDocOptions, SelectionOfJobs)
{
    oxFilterDocSelection selection;
    // A selection without a list counts as having equal settings and has no first document.
    EXPECT_TRUE(selection.HaveSameMethodSettings());
    EXPECT_EQ(selection.GetFirstDoc(), nullptr);
    auto* list = new DynList<FilterDoc>;
    FilterDoc a, b;
    a.SetMethodByIndex(FindMethod(L"lanczos"));
    list->Add(&a);
    selection.SetDocList(list);
    EXPECT_TRUE(selection.HaveSameMethodSettings());
    EXPECT_EQ(selection.GetSingleDoc(), &a);
    b.SetMethodByIndex(FindMethod(L"lanczos"));
    // The list is changed after it was handed over, and the selection answers from its present
    // content, so no second SetDocList is needed.
    list->Add(&b);
    EXPECT_EQ(selection.GetSingleDoc(), nullptr);
    EXPECT_TRUE(selection.HaveSameMethodSettings());
    // Both documents still use lanczos, but the changed settings of one are enough to make
    // HaveSameMethodSettings false.
    ASSERT_TRUE(b.GetMethod()->FromCommandLine(L"-in 3 -ra 1.7"));
    EXPECT_TRUE(selection.HaveSameMethod());
    EXPECT_FALSE(selection.HaveSameMethodSettings());
    b.SetMethodByIndex(FindMethod(L"bilinear"));
    EXPECT_FALSE(selection.HaveSameMethod());
    // The selection owns the list object, not the documents.
    list->Clear();
}

TEST_F(JobDocument, CopyKeepsTheJobButNotItsPlace)
{
    ResampleJobMain doc;
    ASSERT_EQ(Setup(doc, L"-w 80 -o out.bmp -ow -m bicubic --rootdir=/r"), 0);
    doc.SetHostDocumentName(wxFileName(L"host.psd"));
    doc.SetCreateSubfolders(true);
    doc.SetIfNotResizing(kNotResizingCopyOriginal);
    ResampleJobMain copy(doc);
    EXPECT_EQ(S(copy.GetOutputFullPath()), S(doc.GetOutputFullPath()));
    EXPECT_EQ(S(copy.GetOutputFormat()), "bmp");
    EXPECT_EQ(copy.GetWhenFileExists(), kFileExistsOverwrite);
    EXPECT_EQ(copy.GetIfNotResizing(), kNotResizingCopyOriginal);
    EXPECT_TRUE(copy.GetCreateSubfolders());
    EXPECT_EQ(copy.GetValue(0), 80);
    EXPECT_EQ(copy.GetSizeMode(), doc.GetSizeMode());
    ASSERT_NE(copy.GetMethod(), nullptr);
    // The copy owns a method object of its own, so changing its settings leaves the original
    // alone.
    EXPECT_NE(copy.GetMethod(), doc.GetMethod());
    EXPECT_EQ(S(copy.GetMethod()->GetKey()), "bicubic");
    // The original was set up with --rootdir=/r, which the copy must not take over.
    EXPECT_FALSE(copy.HasRootFolder());
    EXPECT_TRUE(copy.GetDisplayFileName().GetFullName().empty() == false);
    copy.SetSourceKind(L"plugin");
    EXPECT_TRUE(copy.GetDisplayFileName().GetFullPath().empty()) << "no host document name is copied";
}

TEST_F(JobDocument, WholePixelSizesAndTheLimit)
{
    // A fraction of a pixel rounds up, so 1000.1 gives 1001, but a deviation as small as
    // calculation error is ignored: 1000.0000001 stays 1000. The limit of 65500 is itself still
    // allowed.
    const struct
    {
        double width;
        int32_t pixels;
        bool tooLarge;
    } cases[] = {
        {1000.0000001, 1000, false}, {1000.1, 1001, false}, {999.9999999, 1000, false},
        {65500, 65500, false},       {65501, 65501, true},
    };
    for (const auto& c : cases)
    {
        FilterDoc doc;
        ASSERT_EQ(Setup(doc, L"-w 10 -h 10"), 0);
        doc.SetValue(0, 1, c.width);
        int32_t w = 0, h = 0;
        doc.GetDestPixelSize(w, h);
        EXPECT_EQ(w, c.pixels) << c.width;
        EXPECT_EQ(h, 10);
        EXPECT_EQ(doc.IsDestTooLarge(), c.tooLarge) << c.width;
    }
    // The limit holds for the height as well as for the width.
    FilterDoc tall;
    ASSERT_EQ(Setup(tall, L"-w 10 -h 65501"), 0);
    EXPECT_TRUE(tall.IsDestTooLarge());
}

TEST_F(JobDocument, DescriptionLines)
{
    // The source is 40 x 30, so a height of 45 is 150% beside a width of 100%, and both are
    // printed. A lone width of 80 brings the height to 60 and one percentage serves for both.
    // Where the size is a percentage or not given, no pixel size is printed.
    const struct
    {
        const wchar_t* options;
        const char* expected;
    } cases[] = {
        {L"-w 40 -h 45", "Resizing 'photo.bmp' to 40 x 45 (100% x 150%)"},
        {L"-w 80", "Resizing 'photo.bmp' to 80 x 60 (200%)"},
        {L"", "Resizing 'photo.bmp' 100%"},
        {L"-w 50%", "Resizing 'photo.bmp' 50%"},
    };
    for (const auto& c : cases)
    {
        ResampleJobMain doc;
        ASSERT_EQ(Setup(doc, c.options), 0);
        EXPECT_EQ(S(doc.DescribeResizing()), c.expected) << S(c.options);
    }
    ResampleJobMain host;
    ASSERT_EQ(Setup(host, L"-w 80"), 0);
    host.SetSourceKind(L"plugin");
    // For a plugin source the name appears without quotes.
    EXPECT_EQ(S(host.DescribeResizing()), "Resizing photo.bmp to 80 x 60 (200%)");

    FilterDoc empty;
    ASSERT_EQ(Setup(empty, L""), 0);
    empty.Clear();
    EXPECT_EQ(S(empty.DescribeSize()), "100%");
}

TEST_F(JobDocument, SizeMovesToTheShownCategory)
{
    // Declared ahead of the documents, so that the category is already in force when Configure
    // runs.
    SizeCategory pixels(0);
    {
        ResampleJobMain doc;
        // Pixel width and print width together fix the resolution: 3000 / 10 = 300, kept in entry
        // 4 with unit 8, while both print entries are cleared.
        ASSERT_EQ(Setup(doc, L"-w 3000 -printw 10"), 0);
        EXPECT_FALSE(doc.IsSet(2));
        EXPECT_FALSE(doc.IsSet(3));
        EXPECT_EQ(doc.GetValue(0), 3000);
        EXPECT_EQ(doc.GetUnit(0), 1);
        EXPECT_EQ(doc.GetValue(4), 300);
        EXPECT_EQ(doc.GetUnit(4), 8);
    }
    {
        ResampleJobMain doc;
        // A percentage needs no resolution to be moved: the print width of 50% becomes a width of
        // 50 in unit 0, percent.
        ASSERT_EQ(Setup(doc, L"-printw 50%"), 0);
        EXPECT_FALSE(doc.IsSet(2));
        EXPECT_NEAR(doc.GetValue(0), 50, 1e-9);
        EXPECT_EQ(doc.GetUnit(0), 0);
    }
}

TEST_F(JobDocument, DependentSizeFollowsTheLeadingEntry)
{
    ResampleJobMain doc;
    ASSERT_EQ(Setup(doc, L"-w 80 -h 20"), 0);
    // The number given here is not an index of a size entry: 2 keeps the width, entry 0, and
    // clears the height, entry 1, while 1 clears the width. The size mode follows, with 2 for the
    // width leading and 3 for the height.
    doc.SetLeadingEntry(2);
    doc.ResetDependentSize();
    EXPECT_FALSE(doc.IsSet(1));
    EXPECT_EQ(doc.GetUnit(1), 11);
    EXPECT_TRUE(doc.IsSet(0));
    EXPECT_EQ(doc.GetSizeMode(), 2);
    doc.SetLeadingEntry(1);
    doc.ResetDependentSize();
    EXPECT_FALSE(doc.IsSet(0));
    EXPECT_EQ(doc.GetSizeMode(), 3);
}

TEST_F(JobDocument, JobReport)
{
    ResampleJobMain doc;
    ASSERT_EQ(Setup(doc, L"-w 80 -o out.bmp"), 0);
    {
        MessageLog log;
        // The report is expected to give 40 x 30 and 80 x 60, which come from the image and the
        // options and not from the 99s passed here. With false as the last argument unset entries
        // are left out.
        Describe(&doc, 99, 99, false);
        const wxString all = wxJoin(log.lines, L'\n');
        EXPECT_EQ(S(log.lines[0]), "Input Information");
        EXPECT_NE(log.lines.Index(L"\tWhen file exists: Skip file"), wxNOT_FOUND) << S(all);
        EXPECT_FALSE(all.Contains(L"If not resizing:")) << S(all);
        EXPECT_NE(log.lines.Index(L"\tPixel size: 40 x 30"), wxNOT_FOUND) << S(all);
        EXPECT_NE(log.lines.Index(L"\tPixel size: 80 x 60"), wxNOT_FOUND) << S(all);
        EXPECT_NE(log.lines.Index(L"\tPixel width: 80 pixels"), wxNOT_FOUND) << S(all);
        EXPECT_FALSE(all.Contains(L"Not specified")) << S(all);
        // The print size of the source is its pixels over the resolution: 40 / 96 = 0.42 and 30 /
        // 96 = 0.31.
        EXPECT_TRUE(all.Contains(L"\tPrint size: 0.42 x 0.31 inch @ 96 pixels/inch")) << S(all);
        EXPECT_EQ(S(log.lines.Last()), "\tFormat: bmp");
    }
    doc.SetIfNotResizing(kNotResizingSkip);
    // No policy has the number 7, so the report has to fall back to "Unknown". The policy for jobs
    // that don't resize is printed now because it was set.
    doc.SetWhenFileExists(7);
    MessageLog log;
    Describe(&doc, 3, 8, true);
    const wxString all = wxJoin(log.lines, L'\n');
    EXPECT_NE(log.lines.Index(L"\tIf not resizing: Skip file"), wxNOT_FOUND) << S(all);
    EXPECT_NE(log.lines.Index(L"\tWhen file exists: Unknown"), wxNOT_FOUND) << S(all);
    EXPECT_NE(log.lines.Index(L"\tPixel height:Not specified"), wxNOT_FOUND) << S(all);
}

TEST_F(JobDocument, MethodSettingsInOneLine)
{
    ResampleJobMain doc;
    ASSERT_EQ(Setup(doc, L"-m lanczos"), 0);
    const oxMethodPreset* preset = GetDefaultPreset(doc.GetMethod());
    ASSERT_NE(preset, nullptr);
    // Settings equal to a preset are shown by the preset's name, with a space before the bracket.
    EXPECT_EQ(S(doc.DescribeMethodSettings()), S(L"Lanczos (" + preset->GetDisplayName() + L")"));
    // These settings match the default preset no longer, so the single values are listed, and the
    // list must not end in a dangling separator.
    ASSERT_TRUE(doc.GetMethod()->FromCommandLine(L"-in 3 -ra 1.7"));
    const wxString text = doc.DescribeMethodSettings();
    EXPECT_TRUE(text.StartsWith(L"Lanczos(")) << S(text);
    EXPECT_TRUE(text.Contains(L"ra:1.7")) << S(text);
    EXPECT_TRUE(text.EndsWith(L")") && !text.EndsWith(L", )")) << S(text);
}

TEST_F(JobDocument, EditCommandsUndoAndLabels)
{
    ResampleJobMain doc;
    ASSERT_EQ(Setup(doc, L"-w 3000"), 0);
    ASSERT_EQ(doc.GetSizeMode(), 2);
    tcCommandProcessor* p = doc.GetProcessor();

    // A quarter turn swaps the sides, so the 3000 moves from the width entry to the height entry
    // with its unit, and the region is now 30 wide, the former height.
    ASSERT_TRUE(doc.RotateRight(nullptr));
    EXPECT_FALSE(doc.IsSet(0));
    EXPECT_EQ(doc.GetValue(1), 3000);
    EXPECT_EQ(doc.GetUnit(1), 1);
    EXPECT_EQ(doc.GetSizeMode(), 3);
    EXPECT_EQ(doc.GetImage().GetRegionSize().x, 30);
    EXPECT_TRUE(doc.IsModified());

    // With an odd number of turns the flip takes two more, so the mirror stays about the
    // displayed axis.
    ASSERT_TRUE(doc.FlipHorizontal(nullptr));
    EXPECT_TRUE(doc.GetImage().GetTransform().flip);
    // One turn from the rotation and two from the flip make 270 degrees.
    EXPECT_EQ(doc.GetImage().GetTransform().rotation, 270);
    // Searching backwards from position 0 tests only the start of the label, because the
    // accelerator text follows the command's name.
    EXPECT_TRUE(S(p->GetUndoMenuLabel()).rfind("Undo Flip Horizontal", 0) == 0) << S(p->GetUndoMenuLabel());

    // The first call takes back the flip and the second the rotation, which must also return the
    // 3000 to the width entry.
    ASSERT_TRUE(p->Undo());
    ASSERT_TRUE(p->Undo());
    EXPECT_FALSE(doc.GetImage().GetTransform().flip);
    EXPECT_EQ(doc.GetImage().GetTransform().rotation, 0);
    EXPECT_EQ(doc.GetValue(0), 3000);
    EXPECT_EQ(doc.GetSizeMode(), 2);
    EXPECT_TRUE(S(p->GetRedoMenuLabel()).rfind("Redo Rotate Right", 0) == 0) << S(p->GetRedoMenuLabel());

    ASSERT_TRUE(doc.SetExposure(1.5f));
    EXPECT_FLOAT_EQ(doc.GetImage().exposure, 1.5f);
    // The exposure command is in the history but refuses to be undone, which gives the other form
    // of the label.
    EXPECT_FALSE(p->CanUndo());
    EXPECT_TRUE(S(p->GetUndoMenuLabel()).rfind("Can't Undo Exposure", 0) == 0) << S(p->GetUndoMenuLabel());

    ASSERT_TRUE(doc.ResetImage());
    EXPECT_FALSE(p->CanRedo());
    // The accelerator follows after a tab, so "Redo" with a space after it would mean that a
    // command is still named.
    EXPECT_TRUE(S(p->GetRedoMenuLabel()).rfind("Redo", 0) == 0 && !p->GetRedoMenuLabel().Contains(L"Redo "))
        << S(p->GetRedoMenuLabel());
    EXPECT_EQ(p->GetCommands().GetCount(), 1u);
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(doc.IsSet(i)) << i;
}

TEST(EditCommands, CropScalesAbsoluteEntries)
{
    SizeCategory pixels(0);
    TempFolder temp;
    ASSERT_TRUE(WriteBmp(temp.Path(L"wide.bmp"), 1000, 10));
    // Given as fractions of the image: the left half of 1000 pixels is 500.
    const SourceRect leftHalf(FloatRect(0, 0, 0.5f, 1), SourceRect::kUnitFractions);
    {
        ResampleJobMain doc;
        ASSERT_EQ(Configure(doc, L"-i \"" + temp.Path(L"wide.bmp") + L"\" -w 2000 -h 50%"), 0);
        // With true the absolute width shrinks with the region, 2000 * 500 / 1000 = 1000, so the
        // enlargement stays the same. The height is a percentage and needs no change. With false,
        // as below, the 2000 stays and the smaller region is enlarged more.
        ASSERT_TRUE(doc.Crop(leftHalf, true));
        EXPECT_EQ(doc.GetImage().GetRegionSize().x, 500);
        EXPECT_EQ(doc.GetValue(0), 1000);
        EXPECT_EQ(doc.GetValue(1), 50);
        EXPECT_EQ(doc.GetUnit(1), 0);
        ASSERT_TRUE(doc.GetProcessor()->Undo());
        EXPECT_EQ(doc.GetImage().GetRegionSize().x, 1000);
        EXPECT_EQ(doc.GetValue(0), 2000);
    }
    ResampleJobMain extend;
    ASSERT_EQ(Configure(extend, L"-i \"" + temp.Path(L"wide.bmp") + L"\" -w 2000 -h 50%"), 0);
    ASSERT_TRUE(extend.Crop(leftHalf, false));
    EXPECT_EQ(extend.GetImage().GetRegionSize().x, 500);
    EXPECT_EQ(extend.GetValue(0), 2000);
}

} // namespace
