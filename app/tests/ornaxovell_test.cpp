// Runs the standalone command line as a user would, on files the tests write.
#include <algorithm>
#include <sys/stat.h>
#include <filesystem>
#include <atomic>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "common/gfxlibinterface/externalscaler.h"
#include "common/jobs/cmdlinesetup.h"
#include "common/jobs/jobservices.h"
#include "common/jobs/resamplejobmain.h"
#include "common/jobs/resizesavebase.h"
#include "common/filter.h"
#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "common/resamplers/tesselengine.h"
#include "formats/codecregistry.h"
#include "formats/imagerow.h"
#include "libs/gfxlib/kovi/externaltilegenerator.h"
#include "libs/gfxlib/neuralstages.h"
#include "libs/gfxlib/renv/tests/tinymodels.h"
#include "libs/misc/neuralenlarge.h"
#include "testsupport/tempfolder.h"
#include "testsupport/toolkitenvironment.h"
#include "zel/wxzelfilesys.h"
#include "zel/zelfile.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

// Handed to the tool as it stands at the moment of the launch, which is how the setenv calls in
// the tests below reach the child.
extern char** environ;

namespace
{

// Prepares the process once for all tests, so that jobs run here find the neural stage and job
// services that RunJob sets up for the tool. TearDown releases the tile generator before the job
// services, the order in which RunJob ends as well.
class Toolkit : public testsupport::ToolkitEnvironment
{
public:
    void SetUp() override
    {
        ToolkitEnvironment::SetUp();
        // As the command line does at start-up, so in-process jobs run the same graph.
        RegisterNeuralFilters();
        InitJobServices();
    }
    void TearDown() override
    {
        // Joins the Tessel Max AI tile generator's worker, as the tool does at exit.
        ReleaseExternalScalerCache();
        ShutdownJobServices();
        ToolkitEnvironment::TearDown();
    }
};
// googletest takes ownership of the environment and deletes it. Initialising a constant at
// namespace scope makes the registration happen before the tests start.
const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new Toolkit);

// Reads in binary mode because the results are also measured and compared byte for byte. A file
// that cannot be opened gives an empty string, the same as an empty file, so a check for existence
// needs another call.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Folder : testsupport::TempFolder
{
    Folder() : testsupport::TempFolder("ovapp") {}
};

struct Result
{
    // Keeps -1 when the tool could not be started or was killed by a signal. A tool that handles
    // the signal itself still exits and has a status, 130 for a cancelled run.
    int status = -1;
    std::string out, err;
};

// Starts the program in the folder; the caller waits for it. Runs at the same time need tags
// of their own for their output texts.
pid_t Spawn(const Folder& folder, const std::vector<std::string>& args, const std::string& tag = "",
            const std::string& toolPath = OV_TOOL_PATH)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tag goes into both capture names: "1" gives stdout1.txt and stderr1.txt. Finish has to
    // be given the same tag, or it reads and removes the files of another run.
    posix_spawn_file_actions_addopen(&actions, 1, (folder / ("stdout" + tag + ".txt")).c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (folder / ("stderr" + tag + ".txt")).c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Makes the test's folder the working directory of the child alone, so arguments can use bare
    // names while this process stays where it is.
    posix_spawn_file_actions_addchdir_np(&actions, folder.Root().c_str());
    std::vector<char*> argv;
    std::string tool = toolPath;
    argv.push_back(tool.data());
    // argv needs writable char pointers, which the const arguments cannot give. The copy must not
    // grow after its strings' addresses are taken, and it has to live until posix_spawn has
    // returned.
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for a tool started by Spawn and collects what it printed. It must be called once for a
// started pid, since the wait also clears the ended child from the process table.
Result Finish(const Folder& folder, pid_t pid, const std::string& tag = "")
{
    Result r;
    int status = 0;
    // A pid of -1 would make waitpid wait for any child, possibly another run of the same test, so
    // the test for a positive pid comes first. WIFEXITED keeps a death by signal from being read
    // as an exit status.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    // Read after the wait, because until then the tool may still be adding to its texts.
    r.out = ReadText(folder / ("stdout" + tag + ".txt"));
    r.err = ReadText(folder / ("stderr" + tag + ".txt"));
    // Taken away so that the folder is left with the sources and the tool's own output.
    wxRemoveFile(folder / ("stdout" + tag + ".txt"));
    wxRemoveFile(folder / ("stderr" + tag + ".txt"));
    return r;
}

// Uses the captures without a tag, so two of these calls in one folder have to follow each other;
// runs that overlap go through Spawn and Finish with tags.
Result RunTool(const Folder& folder, const std::vector<std::string>& args)
{
    return Finish(folder, Spawn(folder, args));
}

// The value depends on position and channel alone, so the same picture can be made again at will.
// Sums wrap at 256: x = 30, y = 20, c = 1 gives 150 + 220 + 70 + 10 = 450, stored as 194.
uint8_t Pattern(int x, int y, int c)
{
    return uint8_t((x * 5 + y * 11 + c * 70 + (x ^ y)) & 255);
}

// An 8-bit RGB image written with the codec of the extension, tagged with the ICC profile
// when one is given.
bool WriteImage(const std::string& path, const char* extension, int width, int height,
                const std::string& profile = std::string())
{
    FormatEncoder* encoder = CreateEncoderForExtension(extension);
    if (!encoder) return false;
    // The file system object is needed just to create the file and is deleted while the encoder
    // has yet to use that file.
    FileSys* fs = wxZelFileSys::Create();
    ZelFile* file = fs->Create(path);
    delete fs;
    tc::ImageInfo info;
    info.Set(width, height, PixelFormat(20), 72, 72);
    if (!profile.empty())
        info.SetIccProfile(reinterpret_cast<const uint8_t*>(profile.data()), uint32_t(profile.size()),
                           "profile");
    // A file that could not be created skips Open, and the false flag then skips the rows. Close
    // and DeleteFormat below run all the same, so the encoder is released on the failing path too.
    bool ok = file && encoder->Open(file, info, 1, 1);
    ImageRow row(width, PixelFormat(20));
    for (int y = 0; ok && y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row.GetData()[x * 3 + c] = Pattern(x, y, c);
        ok = encoder->WriteNextRow(row);
    }
    encoder->Close(true);
    DeleteFormat(&encoder);
    return ok;
}

// Asks for the pixel format that WriteImage writes, so that pictures from different routes can be
// compared row by row. The caller owns the image and deletes it; a file that cannot be opened
// gives null.
ZelImage* Load(const std::string& path)
{
    FileSys* fs = wxZelFileSys::Create();
    ZelFile* file = fs->OpenRead(path);
    delete fs;
    if (!file) return nullptr;
    ZelImage* image = LoadImageFromFile(file, PixelFormat(20));
    file->Close();
    return image;
}

bool SamePixels(const ZelImage& a, const ZelImage& b)
{
    if (a.width != b.width || a.height != b.height || !(a.format == b.format)) return false;
    // Bits are rounded up to whole bytes: 61 pixels of 24 bits are 1464 bits, or 183 bytes.
    // Comparing just these bytes leaves out whatever a row may hold after its last pixel.
    const size_t rowBytes = (size_t(a.width) * a.format.GetBitsPerPixel() + 7) / 8;
    for (uint32_t y = 0; y < a.height; ++y)
        if (std::memcmp(a.Row(y), b.Row(y), rowBytes) != 0) return false;
    return true;
}

// The reference for the tool's output: a save job constructed with false where CommandLineJob
// passes true. Start has done the whole job on the calling thread when it returns, so the tests
// read GetResult on the next line without polling.
class InProcessJob : public ResizeSaveBase
{
public:
    InProcessJob() : ResizeSaveBase(false) {}
    bool IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&) override
    {
        return false;
    }
    void OnReset() override {}
    // Returning false lets the run go on, as CommandLineJob does.
    bool OnProgress(float, float) override { return false; }
    void OnStopped() override {}
};

// Sends one job through two routes, the spawned tool with its worker thread and a job in this
// process. Equal pixels show that the argument parsing and the threading of the program add
// nothing of their own to the picture.
TEST(OrnaxoVell, MainJobEqualsTheInProcessJob)
{
    if (!FindCodecByExtension("png")) GTEST_SKIP() << "no PNG codec in this build";
    Folder folder;
    ASSERT_TRUE(WriteImage(folder / "in.png", "png", 61, 47));
    const Result r = RunTool(folder, {"-i", "in.png", "-w", "200%", "-m", "lanczos", "-o", "out.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Output is first written under its name with ".part" added and put in place at the end, so a
    // leftover would mean that this last step or the clean-up did not happen.
    EXPECT_FALSE(wxFileName::FileExists(folder / "out.png.part"));
    EXPECT_NE(r.out.find("Resizing 'in.png'"), std::string::npos) << r.out;

    ResampleJobMain doc;
    // The path is quoted because the whole command line is one text here and a space would split
    // it. The bare name after -o lands beside the source, which is why the result is loaded from
    // the folder below. A return of 0 means that the document is ready.
    ASSERT_EQ(ConfigureDocFromString(
                  wxString::FromUTF8(
                      ("-i \"" + (folder / "in.png") + "\" -w 200% -m lanczos -o inprocess.png").c_str()),
                  &doc, 0),
              0);
    InProcessJob job;
    job.Start(&doc, nullptr);
    ASSERT_TRUE(job.GetResult());

    ZelImage* tool = Load(folder / "out.png");
    ZelImage* inProcess = Load(folder / "inprocess.png");
    ASSERT_NE(tool, nullptr);
    ASSERT_NE(inProcess, nullptr);
    // 200% of 61; no height is given, so 47 is scaled alike to 94.
    EXPECT_EQ(tool->width, 122u);
    EXPECT_EQ(tool->height, 94u);
    EXPECT_TRUE(SamePixels(*tool, *inProcess));
    delete tool;
    delete inProcess;
}

// Goes through command lines that must fail. Status 2 means that the line describes no job, status
// 1 that the job was understood but could not be carried out; scripts may rely on the difference.
TEST(OrnaxoVell, FailuresSayWhatIsWrong)
{
    Folder folder;
    ASSERT_TRUE(WriteImage(folder / "in.bmp", "bmp", 20, 10));
    ASSERT_TRUE(WriteImage(folder / "exists.bmp", "bmp", 4, 4));
    // A text under a picture's name: the file exists and can be opened, so the run gets as far as
    // decoding before it fails.
    std::ofstream(folder / "notes.png") << "shopping list, not a picture";
    // Some expected texts hold derived sizes. With -w 300000 and no height, the 20 x 10 source
    // gives a height of 150000, hence "300000 x 150000".
    const struct
    {
        std::vector<std::string> args;
        int status;
        // Looked for anywhere in stderr, so it names the part of the message a user needs: the
        // option, the value or the file at fault.
        const char* says;
    } cases[] = {
        {{"-w", "200%"}, 2, "-i"},
        {{"-i", "in.bmp", "-zz"}, 2, "zz"},
        {{"-i", "in.bmp", "stray"}, 2, "stray"},
        {{"-i", "missing.bmp", "-w", "2"}, 1, "'missing.bmp'"},
        {{"-i", "notes.png", "-w", "2"}, 1, "'notes.png'"},
        {{"-i", "in.bmp", "-o", "exists.bmp"}, 1, "-ow"},
        {{"-i", "in.bmp", "-f", "xyz"}, 1, "xyz"},
        {{"-i", "in.bmp", "-m", "nosuch"}, 2, "nosuch"},
        {{"-i", "in.bmp", "-w", "abc"}, 2, "-w"},
        {{"-i", "in.bmp", "-w", "1", "-h", "1", "-printw", "1", "-printh", "1"}, 2, "together"},
        {{"-i", "in.bmp", "-o", "x.bmp", "-d", "/nonexistent/folder"}, 1, "/nonexistent/folder/x.bmp"},
        // Size texts are read whole, and a size nothing can hold is refused before any file.
        {{"-i", "in.bmp", "-w", "100x50", "-o", "x.bmp"}, 2, "-w"},
        {{"-i", "in.bmp", "-w", "12 34", "-o", "x.bmp"}, 2, "-w"},
        {{"-i", "in.bmp", "-w", "200%abc", "-o", "x.bmp"}, 2, "-w"},
        {{"-i", "in.bmp", "-h", "5 cm x", "-o", "x.bmp"}, 2, "-h"},
        {{"-i", "in.bmp", "-printw", "3inch4", "-o", "x.bmp"}, 2, "-printw"},
        {{"-i", "in.bmp", "-w", "300000", "-o", "x.png"}, 1, "300000 x 150000"},
        {{"-i", "in.bmp", "-printw", "1e300cm", "-o", "x.png"}, 1, "larger than"},
        {{"-i", "in.bmp", "-res", "1e9", "-printw", "1in", "-o", "x.png"}, 1, "larger than"},
        {{"-i", "in.bmp", "-w", "70000", "-h", "5", "-o", "x.tga"}, 1, "does not support large images"},
        {{"-i", "in.bmp", "--crop", "0;0;0;0", "-o", "x.bmp"}, 2, "--crop"},
        // Only regular files are sources; a pipe would block the open for ever.
        {{"-i", "sub", "-o", "x.bmp"}, 1, "'sub' is a folder"},
        {{"-i", "/dev/zero", "-o", "x.bmp"}, 1, "is a device"},
        {{"-i", "pipe.bmp", "-o", "x.bmp"}, 1, "'pipe.bmp' is a pipe"},
    };
    wxFileName::Mkdir(folder / "sub");
    // Nothing ever opens this pipe for writing. A tool that tried to read it would not fail but
    // block, and the test would then hang in Finish.
    ASSERT_EQ(mkfifo((folder / "pipe.bmp").c_str(), 0600), 0);
    for (const auto& c : cases)
    {
        const Result r = RunTool(folder, c.args);
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        EXPECT_EQ(r.status, c.status) << line << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << line << "\n" << r.err;
        // A job's failure is told once, by whoever found it.
        if (c.status == 1)
        {
            // Fail ends each message with a line feed, so counting them counts messages; two would
            // mean that both the job and Run had reported. Status 2 is left out because a line
            // that cannot be parsed gets a second message that points to -?.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << line << "\n" << r.err;
        }
    }
    // A 24-bit BMP of 4 x 4: 14 + 40 bytes of headers, then four rows of 12 bytes. Rows are padded
    // to a multiple of four, which 12 already is, so the file has 102 bytes.
    EXPECT_EQ(ReadText(folder / "exists.bmp").size(), 54u + 4 * 12) << "an existing output stays as it was";
    // The names that the failing cases above gave with -o, with and without the ending of an
    // unfinished file.
    for (const char* name : {"x.bmp", "x.png", "x.tga", "x.png.part", "x.tga.part"})
        EXPECT_FALSE(wxFileName::FileExists(folder / name)) << name;
    // Sizes as people type them still work.
    for (const std::vector<std::string>& size :
         {std::vector<std::string>{"-w", "50%"}, {"-w", " 30 "}, {"-w", "25 px"}, {"-printw", "0.5 in", "-res", "72"},
          {"-printw", "1cm", "-res", "100 dpi"}, {"-h", "20.5"}})
    {
        // All the sizes write to sized.bmp; without -ow the second run would find the first one's
        // file and be refused with status 1.
        std::vector<std::string> args = {"-i", "in.bmp", "-m", "lanczos", "-o", "sized.bmp", "-ow"};
        args.insert(args.end(), size.begin(), size.end());
        const Result r = RunTool(folder, args);
        EXPECT_EQ(r.status, 0) << size[1] << "\n" << r.err;
    }
    // Several of the failing cases give no -o. This checks that none of them left a TIFF file
    // named after the source.
    EXPECT_FALSE(wxFileName::FileExists(folder / "in.tif"));
}

TEST(OrnaxoVell, TestModeHelpAndNotes)
{
    Folder folder;
    ASSERT_TRUE(WriteImage(folder / "in.bmp", "bmp", 20, 10));
    // With --test the program describes the job and returns before it creates a job runner, so a
    // status of 0 comes without an output file.
    Result r = RunTool(folder, {"-i", "in.bmp", "-w", "40", "-m", "lanczos", "-o", "out.bmp", "--test"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Input Information"), std::string::npos) << r.out;
    // The width of 40 doubles the 20 x 10 source, and the height that was not given follows to 20.
    EXPECT_NE(r.out.find("Pixel size: 40 x 20"), std::string::npos) << r.out;
    EXPECT_FALSE(wxFileName::FileExists(folder / "out.bmp"));

    r = RunTool(folder, {"-?"});
    EXPECT_EQ(r.status, 0);
    // The streams are joined so that the check does not depend on which of them the toolkit uses
    // for its help.
    EXPECT_NE((r.out + r.err).find("Resizing method that will be used"), std::string::npos);
    EXPECT_NE((r.out + r.err).find("lanczos (Lanczos)"), std::string::npos);

    // A settings text without a known key changes nothing in the method. That earns a warning that
    // names -s, while the job still runs and writes its file, unlike the unusable crop below.
    r = RunTool(folder, {"-i", "in.bmp", "-w", "40", "-m", "lanczos", "-o", "noted.bmp", "-s", "-nosuchkey 3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("-s"), std::string::npos) << r.err;
    EXPECT_TRUE(wxFileName::FileExists(folder / "noted.bmp"));
    // A crop that cannot be used is refused rather than ignored.
    r = RunTool(folder, {"-i", "in.bmp", "-w", "40", "-o", "cropped.bmp", "--crop=nonsense"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("--crop"), std::string::npos) << r.err;
    EXPECT_FALSE(wxFileName::FileExists(folder / "cropped.bmp"));
}

TEST(OrnaxoVell, FileNamesKeepTheirBytes)
{
    // Names that are not UTF-8 (a Latin-1 "\xff" here) name the files they name, and the report
    // shows them as they are.
    Folder folder;
    ASSERT_TRUE(WriteImage(folder / "plain.bmp", "bmp", 20, 10));
    // The source is written under a plain name and then renamed, so that the image writer of the
    // test never has to deal with the odd byte.
    std::filesystem::rename(folder / "plain.bmp", folder / "o\xff.bmp");
    // The bytes 0xff and 0xfe occur in no valid UTF-8. The names survive because main turns such
    // bytes into private-use characters and the file-name conversion turns them back, both when a
    // file is opened and when PrintLine shows its name.
    const Result r = RunTool(folder, {"-i", "o\xff.bmp", "-w", "40", "-m", "lanczos", "-o", "p\xfe.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(folder / "p\xfe.bmp"));
    EXPECT_NE(r.out.find("p\xfe.bmp"), std::string::npos) << r.out;
}

TEST(OrnaxoVell, UsesTheStoredSaveSettings)
{
    if (!FindCodecByExtension("jpg")) GTEST_SKIP() << "no JPEG codec in this build";
    // The JPEG quality stored in the user's shared configuration reaches the encoder.
    Folder folder;
    ASSERT_TRUE(WriteImage(folder / "in.bmp", "bmp", 120, 80));
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // Copied because the setenv calls below may invalidate the pointer that getenv returned. From
    // here on the pointer serves just to tell an unset variable from a set one.
    const std::string saved = previous ? previous : "";
    // Runs the same job with a configuration folder of its own that holds nothing but the given
    // quality, and returns the size of the JPEG in bytes. The tool finds the folder through the
    // XDG_CONFIG_HOME it inherits, so the variable must be set before the launch.
    auto sizeAt = [&](const char* quality)
    {
        const std::string config = folder / (std::string("config") + quality);
        std::filesystem::create_directories(config + "/Telmarc");
        std::ofstream(config + "/Telmarc/Shared Preferences") << "[Image Formats/JPEG]\nQuality=" << quality << "\n";
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        const Result r = RunTool(folder, {"-i", "in.bmp", "-w", "200%", "-m", "lanczos", "-o", "out.jpg", "-ow"});
        EXPECT_EQ(r.status, 0) << r.err;
        return ReadText(folder / "out.jpg").size();
    };
    const size_t low = sizeAt("5"), high = sizeAt("98");
    // A variable that was unset is removed again rather than set to an empty text, so that later
    // tests start from the environment they would have had without this one.
    if (previous)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    // Asks for more than twice the size rather than just a larger file. If the stored quality were
    // ignored, both runs would write files of equal size and the check would fail clearly.
    EXPECT_LT(low * 2, high) << low << " vs " << high;
}

// An unknown extension in -o falls back to the default format, whereas an unknown format in -f is
// refused with status 1, as the table of failures shows. The two must not be treated alike.
TEST(OrnaxoVell, UnknownExtensionGetsTheDefaultFormat)
{
    if (!FindCodecByExtension("tif"))
        GTEST_SKIP() << "no TIFF codec in this build";
    Folder folder;
    ASSERT_TRUE(WriteImage(folder / "in.bmp", "bmp", 20, 10));
    const Result r = RunTool(folder, {"-i", "in.bmp", "-w", "30", "-m", "lanczos", "-o", "out.xyz"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The name stays as given; the content is a TIFF file.
    const std::string bytes = ReadText(folder / "out.xyz");
    ASSERT_GE(bytes.size(), 4u);
    // The length of 4 is passed because both signatures hold a zero byte, at which a comparison of
    // plain C strings would stop. "II" begins a little-endian TIFF file and "MM" a big-endian one,
    // and either will do.
    EXPECT_TRUE(bytes.compare(0, 4, "II*\0", 4) == 0 || bytes.compare(0, 4, "MM\0*", 4) == 0);
    ZelImage* out = Load(folder / "out.xyz");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->width, 30u);
    // The height follows the width: 10 * 30 / 20 = 15.
    EXPECT_EQ(out->height, 15u);
    delete out;
}

TEST(OrnaxoVell, InterruptLeavesNothingBehind)
{
    // A closed terminal or a dropped connection ends a run as an interrupt does.
    const struct
    {
        // The signal to send, together with whether a finished file already has the output name.
        // The two situations clean up differently: without -ow nothing may remain, with it the
        // earlier file must.
        int signal;
        bool overwrite;
    } cases[] = {{SIGINT, false}, {SIGTERM, true}, {SIGHUP, false}, {SIGHUP, true}, {SIGQUIT, true}};
    Folder folder;
    // At 400% this becomes 6000 x 6000 pixels, 108 million bytes of 24-bit rows, which keeps the
    // job writing long enough for a signal to arrive in time.
    ASSERT_TRUE(WriteImage(folder / "big.bmp", "bmp", 1500, 1500));
    const std::string earlier = "an earlier result";
    for (const auto& c : cases)
    {
        std::vector<std::string> args = {"-i", "big.bmp", "-w", "400%", "-m", "lanczos", "-o", "out.bmp"};
        if (c.overwrite)
        {
            // Not a picture at all, so a partial or complete overwrite is seen at once when the
            // text is read back.
            std::ofstream(folder / "out.bmp") << earlier;
            args.push_back("-ow");
        }
        const pid_t pid = Spawn(folder, args);
        ASSERT_GT(pid, 0);
        // Interrupt once the job is writing.
        for (int i = 0; i < 2000 && !wxFileName::FileExists(folder / "out.bmp.part"); ++i)
            ZelThread::Sleep(2);
        // Sent as soon as the unfinished file appears, or after 2000 waits of 2 ms if it never
        // does. In the second case the checks below still decide the outcome.
        kill(pid, c.signal);
        const Result r = Finish(folder, pid);
        // The file was in place before the signal took effect, so the run tells nothing about the
        // clean-up. The skip returns from the whole test and leaves out the remaining cases too.
        if (r.status == 0) GTEST_SKIP() << "the job ended before the signal arrived";
        // The handler stores the same flag for the four signals it is set for, so SIGTERM also
        // ends in 130 and not in the 143 a shell reports for a process it killed.
        EXPECT_EQ(r.status, 130) << c.signal << " " << r.err;
        EXPECT_FALSE(wxFileName::FileExists(folder / "out.bmp.part")) << c.signal;
        if (c.overwrite)
        {
            // With -ow the old file may be replaced at the very end alone; a cancelled run must
            // not have touched it.
            EXPECT_EQ(ReadText(folder / "out.bmp"), earlier) << c.signal;
        }
        else
        {
            EXPECT_FALSE(wxFileName::FileExists(folder / "out.bmp")) << c.signal;
        }
        // A case without -ow that follows one with it would otherwise find the earlier file and be
        // refused before it writes anything.
        wxRemoveFile(folder / "out.bmp");
    }
}

// Races several tools for one output name. The exit statuses say who claims to have written, and
// the width of the final picture says who really did.
TEST(OrnaxoVell, RunsOnOneOutputNeverReportAFileTheyDidNotWrite)
{
    // Runs started together on one output name, each from its own source: a run that says it
    // wrote the file wrote it whole, the others fail and say so, and nothing else is left.
    Folder folder;
    const int kRuns = 3;
    // The widths 300, 340 and 380 mark the sources, so the picture that remains can be traced back
    // to the run that wrote it.
    for (int i = 0; i < kRuns; ++i)
        ASSERT_TRUE(WriteImage(folder / ("in" + std::to_string(i) + ".bmp"), "bmp", 300 + 40 * i, 200));
    for (bool overwrite : {false, true})
        for (int trial = 0; trial < 8; ++trial)
        {
            // Each trial begins with the name free; otherwise the runs without -ow would all be
            // refused and no race would take place. There are several trials because the order of
            // the runs changes with timing.
            wxRemoveFile(folder / "out.bmp");
            pid_t pids[kRuns];
            for (int i = 0; i < kRuns; ++i)
            {
                std::vector<std::string> args = {"-i", "in" + std::to_string(i) + ".bmp", "-w", "150%", "-m",
                                                 "lanczos", "-o", "out.bmp"};
                if (overwrite) args.push_back("-ow");
                // The runs are all started before the first one is waited for, so that they
                // overlap. The tag keeps their captures apart in the shared folder.
                pids[i] = Spawn(folder, args, std::to_string(i));
            }
            int wrote = 0;
            std::vector<uint32_t> widths;
            for (int i = 0; i < kRuns; ++i)
            {
                const Result r = Finish(folder, pids[i], std::to_string(i));
                if (r.status == 0)
                {
                    ++wrote;
                    EXPECT_NE(r.out.find("Wrote"), std::string::npos) << r.out;
                    // 150% in whole numbers: the sources of 300, 340 and 380 become 450, 510 and
                    // 570 wide.
                    widths.push_back(uint32_t((300 + 40 * i) * 3 / 2));
                }
                else
                {
                    // A run that loses fails in an orderly way, with the contested name in its
                    // message; a crash would show here as -1.
                    EXPECT_EQ(r.status, 1) << r.err;
                    EXPECT_NE(r.err.find("out.bmp"), std::string::npos) << r.err;
                }
            }
            ZelImage* out = Load(folder / "out.bmp");
            ASSERT_NE(out, nullptr) << "overwrite " << overwrite << " trial " << trial;
            if (!overwrite)
            {
                EXPECT_EQ(wrote, 1) << "without -ow one run takes the name";
            }
            // With -ow more than one run may truthfully report success, as a later one can replace
            // a file that an earlier one had put in place.
            EXPECT_GE(wrote, 1);
            // The file is whole and is one of the files that a run reported.
            EXPECT_NE(std::find(widths.begin(), widths.end(), out->width), widths.end()) << out->width;
            delete out;
            wxDir dir(wxString(folder.Root().string()));
            wxString name;
            // The runs have ended by now, so an unfinished file found here belongs to nobody and
            // would stay for good.
            for (bool more = dir.GetFirst(&name); more; more = dir.GetNext(&name))
                EXPECT_FALSE(name.EndsWith(L".part")) << name;
        }
}

// Tags a JPEG with an external program, enlarges it and reads the tags back with that same
// program, so the check does not depend on the project's own decoder.
TEST(OrnaxoVell, JpegKeepsExifAndProfile)
{
    const char* profile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
    if (!FindCodecByExtension("jpg") || std::system("command -v exiftool >/dev/null 2>&1") != 0 ||
        !wxFileName::FileExists(profile))
        GTEST_SKIP() << "needs the JPEG codec, exiftool and icc-profiles-free";
    Folder folder;
    ASSERT_TRUE(WriteImage(folder / "in.jpg", "jpg", 64, 48));
    // In exiftool "<=" sets a tag from the contents of the named file. The quotes around it are
    // needed, as the shell would otherwise take the "<" for a redirection.
    const std::string tag =
        "exiftool -q -overwrite_original -Make=OrnaxoTest -Artist=Tester \"-ICC_Profile<=" +
        std::string(profile) + "\" " + folder / "in.jpg";
    ASSERT_EQ(std::system(tag.c_str()), 0);
    const Result r = RunTool(folder, {"-i", "in.jpg", "-w", "200%", "-m", "lanczos", "-o", "out.jpg"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string read =
        "exiftool -s3 -Make -Artist -ImageWidth " + folder / "out.jpg" + " > " + folder / "tags.txt";
    ASSERT_EQ(std::system(read.c_str()), 0);
    // -s3 prints bare values, one to a line in the order they were asked for. The last is the new
    // width: 64 at 200% is 128.
    EXPECT_EQ(ReadText(folder / "tags.txt"), "OrnaxoTest\nTester\n128\n");
    // -b writes the profile as raw bytes, so the extracted file can be compared with the installed
    // one directly.
    const std::string icc = "exiftool -b -ICC_Profile " + folder / "out.jpg" + " > " + folder / "out.icc";
    ASSERT_EQ(std::system(icc.c_str()), 0);
    // Written as a truth value instead of EXPECT_EQ, which would print both binary profiles when
    // they differ.
    EXPECT_TRUE(ReadText(folder / "out.icc") == ReadText(profile)) << "the ICC profile changed";
}

TEST(OrnaxoVell, FormatsWithoutProfilesGetSrgbColours)
{
    // A reader takes the colours of a file without a profile as sRGB: a wide-gamut source
    // written as BMP or TGA is converted, while PNG carries the profile and keeps the numbers.
    const char* profilePath = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
    if (!FindCodecByExtension("png") || !wxFileName::FileExists(profilePath))
        GTEST_SKIP() << "needs the PNG codec and icc-profiles-free";
    Folder folder;
    ASSERT_TRUE(WriteImage(folder / "in.png", "png", 16, 8, ReadText(profilePath)));
    // Writes the source unscaled to the given name and loads it back. At 100% the picture stays 16
    // x 8, so the same position can be compared in two outputs and a difference comes from the
    // colours.
    auto run = [&](const std::string& name) -> ZelImage*
    {
        const Result r = RunTool(folder, {"-i", "in.png", "-w", "100%", "-m", "nn", "-o", name});
        EXPECT_EQ(r.status, 0) << r.err;
        return Load(folder / name);
    };
    // PNG carries the profile and keeps the numbers of the source, which makes this picture the
    // unconverted reference for the two formats below.
    ZelImage* kept = run("kept.png");
    ASSERT_NE(kept, nullptr);
    for (const char* name : {"out.bmp", "out.tga"})
    {
        ZelImage* out = run(name);
        ASSERT_NE(out, nullptr) << name;
        ASSERT_EQ(out->width, kept->width);
        ASSERT_EQ(out->height, kept->height);
        // Adobe RGB numbers converted to sRGB move by well over a few levels in most pixels.
        int moved = 0;
        for (uint32_t y = 0; y < out->height; ++y)
            for (uint32_t i = 0; i < out->width * 3; ++i)
                moved += std::abs(int(out->Row(y)[i]) - int(kept->Row(y)[i])) > 4;
        // moved counts channel values, not pixels: of the 16 * 8 * 3 = 384 values, more than 64
        // must differ by more than 4 levels. That is far above what rounding alone could cause.
        EXPECT_GT(moved, int(out->width * out->height) / 2) << name;
        delete out;
    }
    delete kept;
}

// A photograph's mix of soft shapes, gradients, hard-edged blocks and grain, as 8-bit RGB.
bool WritePhoto(const std::string& path, const char* extension, int width, int height)
{
    FormatEncoder* encoder = CreateEncoderForExtension(extension);
    if (!encoder) return false;
    FileSys* fs = wxZelFileSys::Create();
    ZelFile* file = fs->Create(path);
    delete fs;
    tc::ImageInfo info;
    info.Set(width, height, PixelFormat(20), 72, 72);
    bool ok = file && encoder->Open(file, info, 1, 1);
    ImageRow row(width, PixelFormat(20));
    // The grain comes from a linear congruential generator with a fixed start, so a picture of the
    // same size is the same each time. Unsigned arithmetic wraps by definition, so the
    // multiplication below may overflow freely.
    uint32_t grain = 12345;
    for (int y = 0; ok && y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
            {
                // The waves stay between 120 - 70 - 30 = 20 and 120 + 70 + 30 = 220. The channel
                // number shifts the phase, so the picture has colour and not just brightness.
                double v = 120 + 70 * std::sin(x * 0.09 + c) * std::cos(y * 0.07 - c) + 30 * std::sin((x + 2 * y) * 0.02);
                // Replaces the waves with flat blocks of 17 x 13 pixels wherever the block numbers
                // add up to a multiple of four. At x = 34, y = 26 they add up to 2 + 2 = 4, so the
                // pixel starts as 210, 150, 90. The hard edges give the resizers something to ring
                // on.
                if ((x / 17 + y / 13) % 4 == 0) v = 210 - 60 * c;
                grain = grain * 1103515245u + 12345u;
                // The remainder of 0 to 8 becomes a grain of -4 to 4 around the value.
                v += double((grain >> 16) % 9) - 4;
                // Converting a double outside the range of uint8_t is undefined, so the value is
                // limited first. The formulas above stay within 16 to 224, and this keeps the cast
                // defined if they are changed.
                row.GetData()[x * 3 + c] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        ok = encoder->WriteNextRow(row);
    }
    encoder->Close(true);
    DeleteFormat(&encoder);
    return ok;
}

// Runs each built-in preset twice at two sizes. It checks that a run can be repeated to the byte,
// and that presets differ from each other where they should.
TEST(OrnaxoVell, TesselResizesWithEveryPresetTheSameEachTime)
{
    Folder folder;
    ASSERT_TRUE(WritePhoto(folder / "photo.bmp", "bmp", 97, 71));
    // The Tessel methods come before the classic kernels: the three engine methods, then Tessel.
    const int64_t index = FindMethod(L"tessel");
    // Methods are counted from zero, so three come before this one. The test fixes the order of
    // the registry along with the lookup by name.
    ASSERT_EQ(index, 3);
    EXPECT_EQ(FindMethod(L"lanczos"), 4);
    const std::vector<oxMethodPreset*> presets = GetBuiltInPresets(GetMethod(index));
    ASSERT_EQ(presets.size(), 9u);
    // Holds the contents of the output files: [1] for the enlargements, [0] for the reductions. A
    // set keeps equal contents once, so its size is the number of presets that can be told apart.
    std::set<std::string> distinct[2];
    for (const oxMethodPreset* preset : presets)
        for (const auto& [size, width, up] : {std::tuple{"250%", 243u, 1}, std::tuple{"40%", 39u, 0}})
        {
            // The text a user would pass after -s. The expected widths in the loop are rounded: 97
            // pixels at 250% are 242.5 and become 243, at 40% they are 38.8 and become 39.
            const std::string settings(preset->ToCommandLine(false).utf8_str());
            const std::string what = std::string(preset->name.utf8_str()) + " " + size;
            std::string first;
            for (const char* name : {"a.bmp", "b.bmp"})
            {
                // A new process for each pass, so state left in memory by the first run cannot
                // make the second agree with it.
                const Result r = RunTool(folder, {"-i", "photo.bmp", "-w", size, "-m", "tessel", "-s", settings,
                                                  "-o", name, "-ow"});
                ASSERT_EQ(r.status, 0) << what << ": " << r.err;
                // The first preset is the default: only its text is said to change nothing.
                if (preset != presets[0])
                {
                    EXPECT_TRUE(r.err.empty()) << what << ": " << r.err;
                }
                ZelImage* out = Load(folder / name);
                ASSERT_NE(out, nullptr) << what;
                EXPECT_EQ(out->width, width) << what;
                delete out;
                const std::string bytes = ReadText(folder / name);
                // The first pass stores its bytes and the second compares with them. Whole files
                // are compared, so a header that changed from run to run would be noticed as well.
                if (first.empty())
                    first = bytes;
                else
                    EXPECT_TRUE(bytes == first) << what << ": a second run wrote other bytes";
            }
            distinct[up].insert(first);
        }
    // Every preset enlarges in its own way. A reduction samples with the plain cubic kernel and
    // adds no detail, so there only the unsharp mask and the anti-aliasing tell presets apart:
    // "Generic" and "Graphics - Regular" share theirs, as do "Photo - Portrait" and "Graphics -
    // Strong Edges".
    EXPECT_EQ(distinct[1].size(), presets.size());
    // Two pairs share a result when reducing, which takes 2 off the 9 presets and leaves 7.
    EXPECT_EQ(distinct[0].size(), presets.size() - 2);
}

// A picture large enough for the engine's helper threads and the sharpening thread: the
// program's file has the pixels of a job run here on one thread.
TEST(OrnaxoVell, TesselThreadedJobEqualsTheOneThreadJob)
{
    Folder folder;
    ASSERT_TRUE(WritePhoto(folder / "photo.bmp", "bmp", 230, 170));
    for (const char* settings :
         {"-in 1 -ra 2.5 -de 5 -st 50 -se 40 -aa 0", "-in 3 -ra 3.5 -de 0 -st 100 -se 100 -aa 1"})
    {
        // The tool goes first and in a process of its own, so the thread limit set below has no
        // effect on it.
        const Result r = RunTool(
            folder, {"-i", "photo.bmp", "-w", "230%", "-m", "tessel", "-s", settings, "-o", "tool.bmp", "-ow"});
        ASSERT_EQ(r.status, 0) << r.err;

        // The limit is state of the whole process rather than of a document or job, so it has to
        // be lifted again after the run.
        TesselEngine::SetMaxThreads(1);
        ResampleJobMain doc;
        // The settings hold spaces and begin with a dash. Within quotes they stay a single value
        // for -s instead of being read as further options.
        const std::string line = "-i \"" + (folder / "photo.bmp") + "\" -w 230% -m tessel -s \"" + settings +
                                 "\" -o single.bmp -ow";
        ASSERT_EQ(ConfigureDocFromString(wxString::FromUTF8(line.c_str()), &doc, 0), 0);
        InProcessJob job;
        job.Start(&doc, nullptr);
        // Lifted before the result is asserted: a failing ASSERT returns at once and would leave
        // later tests running on one thread.
        TesselEngine::SetMaxThreads(0);
        ASSERT_TRUE(job.GetResult());

        ZelImage* tool = Load(folder / "tool.bmp");
        ZelImage* single = Load(folder / "single.bmp");
        ASSERT_NE(tool, nullptr);
        ASSERT_NE(single, nullptr);
        // 230 * 2.3 = 529 exactly, so no rounding is involved.
        EXPECT_EQ(tool->width, 529u);
        EXPECT_TRUE(SamePixels(*tool, *single)) << settings;
        delete tool;
        delete single;
    }
}

TEST(OrnaxoVell, TesselMethodsWithEveryPresetEqualTheInProcessJob)
{
    // Every built-in preset of Tessel XL and Tessel Max, up and down, through the command line
    // as a user gives it (-m and the preset's settings text), against the same job run here.
    Folder folder;
    ASSERT_TRUE(WriteImage(folder / "in.bmp", "bmp", 47, 31));
    int runs = 0;
    for (const char* key : {"tesselxl", "tesselmax"})
    {
        const Filter* method = GetMethod(FindMethod(wxString::FromUTF8(key)));
        ASSERT_NE(method, nullptr) << key;
        for (const oxMethodPreset* preset : GetBuiltInPresets(method))
            for (const char* size : {"300%", "40%"})
            {
                // The preset is turned into text once and given to both routes, so the comparison
                // also covers the way the settings text is parsed.
                const std::string settings(preset->ToCommandLine(false).utf8_str());
                const Result r = RunTool(folder, {"-i", "in.bmp", "-w", size, "-m", key, "-s", settings, "-o",
                                                  "tool.bmp", "-ow"});
                const std::string what = std::string(key) + " '" + std::string(preset->name.utf8_str()) + "' " + size;
                ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
                ResampleJobMain doc;
                ASSERT_EQ(ConfigureDocFromString(wxString::FromUTF8(("-i \"" + (folder / "in.bmp") + "\" -w " + size +
                                                                     " -m " + key + " -s \"" + settings +
                                                                     "\" -o inprocess.bmp -ow")
                                                                        .c_str()),
                                                 &doc, 0),
                          0)
                    << what;
                InProcessJob job;
                job.Start(&doc, nullptr);
                ASSERT_TRUE(job.GetResult()) << what;
                ZelImage* tool = Load(folder / "tool.bmp");
                ZelImage* inProcess = Load(folder / "inprocess.bmp");
                ASSERT_NE(tool, nullptr) << what;
                ASSERT_NE(inProcess, nullptr) << what;
                // The first character tells the sizes apart: 47 at 300% is 141, and at 40% it is
                // 18.8, rounded to 19.
                EXPECT_EQ(tool->width, size[0] == '3' ? 141u : 19u) << what;
                EXPECT_TRUE(SamePixels(*tool, *inProcess)) << what;
                delete tool;
                delete inProcess;
                ++runs;
            }
    }
    // One method has 9 presets and the other 19, each run at two sizes, which makes 56. Without
    // this check an empty list of presets would let the test pass with nothing run.
    EXPECT_EQ(runs, 2 * (9 + 19));
}

} // namespace

TEST(OrnaxoVell, TesselMaxRunsTheNeuralStageAndEqualsTheInProcessJob)
{
    const std::string photo = "/usr/lib/python3/dist-packages/imageio/resources/images/astronaut.png";
    if (!wxFileName::FileExists(wxString::FromUTF8(photo.c_str()))) GTEST_SKIP() << photo << " is missing";
    Folder folder;
    // 200% doubles once, 400% twice.
    for (const char* size : {"200%", "400%"})
    {
        // The source lies outside the test's folder and a bare output name is placed beside the
        // source, so -o is given a full path here.
        const Result r = RunTool(folder, {"-i", photo, "-w", size, "-m", "tesselmax", "-o", folder / "out.png", "-ow"});
        ASSERT_EQ(r.status, 0) << size << "\n" << r.err;
        // Runs the job with whatever neural stage is registered at the time of the call, which
        // lets the same lines produce both pictures below. EXPECT is used because ASSERT returns
        // no value and would not compile in a lambda that returns an image.
        auto inProcess = [&](const char* name) {
            ResampleJobMain doc;
            EXPECT_EQ(ConfigureDocFromString(wxString::FromUTF8(("-i \"" + photo + "\" -w " + size +
                                                                 " -m tesselmax -o \"" + (folder / name) + "\" -ow")
                                                                    .c_str()),
                                             &doc, 0),
                      0);
            InProcessJob job;
            job.Start(&doc, nullptr);
            EXPECT_TRUE(job.GetResult()) << size;
            return Load(folder / name);
        };
        ZelImage* tool = Load(folder / "out.png");
        ZelImage* same = inProcess("inprocess.png");
        // With the stand-in put back the graph gives another picture: the tool ran the network.
        SetNeuralEnlargeStage(NeuralScalerStage{});
        ZelImage* standIn = inProcess("standin.png");
        RegisterNeuralFilters();
        ASSERT_NE(tool, nullptr);
        ASSERT_NE(same, nullptr);
        ASSERT_NE(standIn, nullptr);
        // The source is 512 pixels wide, so the two sizes give 1024 and 2048.
        EXPECT_EQ(tool->width, size[0] == '2' ? 1024u : 2048u);
        EXPECT_TRUE(SamePixels(*tool, *same)) << size;
        EXPECT_FALSE(SamePixels(*tool, *standIn)) << size;
        delete tool;
        delete same;
        delete standIn;
    }
}

TEST(OrnaxoVell, UnavailableMethodSaysSoAndRunsItsFallback)
{
    // Without a GPU the neural method hands the job to Tessel Max and the user is told. The
    // Vulkan loader is given no driver for that run.
    Folder folder;
    ASSERT_TRUE(WriteImage(folder / "in.bmp", "bmp", 20, 10));
    // Inherited by the tool at its launch and removed right after the run, so jobs in this process
    // still find a driver. Both names are set because newer Vulkan loaders read VK_DRIVER_FILES
    // and older ones VK_ICD_FILENAMES.
    setenv("VK_ICD_FILENAMES", "/nonexistent/no_driver_icd.json", 1);
    setenv("VK_DRIVER_FILES", "/nonexistent/no_driver_icd.json", 1);
    const Result r = RunTool(folder, {"-i", "in.bmp", "-w", "200%", "-m", "tesselmaxai", "-o", "out.bmp"});
    unsetenv("VK_ICD_FILENAMES");
    unsetenv("VK_DRIVER_FILES");
    // A fallback is reported on stderr but is no failure, so a script still sees a status of 0.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Tessel Max AI requires a GPU with Vulkan support"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("runs with Tessel Max instead"), std::string::npos) << r.err;
    // The same job with the fallback method asked for by name. Equal pixels show that the
    // handed-over job runs as that method does by default.
    const Result max = RunTool(folder, {"-i", "in.bmp", "-w", "200%", "-m", "tesselmax", "-o", "max.bmp"});
    ASSERT_EQ(max.status, 0) << max.err;
    ZelImage* fallback = Load(folder / "out.bmp");
    ZelImage* direct = Load(folder / "max.bmp");
    ASSERT_NE(fallback, nullptr);
    ASSERT_NE(direct, nullptr);
    EXPECT_TRUE(SamePixels(*fallback, *direct));
    delete fallback;
    delete direct;
}

// The OpenCL devices are looked at (and their state recorded) around a Tessel Max job only.
TEST(OrnaxoVell, OnlyTesselMaxOpensOpenCL)
{
    Folder folder;
    ASSERT_TRUE(WriteImage(folder / "in.bmp", "bmp", 40, 30));
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = previous ? previous : "";
    // Runs the tool once and searches the files below its configuration folder for an [OpenCL]
    // section. The section is the visible trace of the devices having been looked at, since a run
    // prints nothing about them.
    auto mentionsOpenCL = [&](const char* method) {
        // The folder carries the name of the method; in a shared one, a section written by one run
        // would be found by the search after the next.
        const std::string config = folder / (std::string("config-") + method);
        std::filesystem::create_directories(config);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        const Result r = RunTool(folder, {"-i", "in.bmp", "-w", "200%", "-m", method, "-o", "out.bmp", "-ow"});
        EXPECT_EQ(r.status, 0) << method << "\n" << r.err;
        bool found = false;
        for (const auto& e : std::filesystem::recursive_directory_iterator(config))
            if (e.is_regular_file() && ReadText(e.path().string()).find("[OpenCL]") != std::string::npos)
                found = true;
        return found;
    };
    // All three runs are made before the variable is put back, and the checks come after that.
    const bool lanczos = mentionsOpenCL("lanczos"), tesselxl = mentionsOpenCL("tesselxl");
    const bool tesselmax = mentionsOpenCL("tesselmax");
    if (previous)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    EXPECT_FALSE(lanczos);
    EXPECT_FALSE(tesselxl);
    EXPECT_TRUE(tesselmax);
}

// Tessel Max AI runs the Real-ESRGAN network tile by tile. The models here are small real
// networks (a random 3x3 convolution, then the 4x enlargement), written as the model archive
// beside this binary and beside a copy of the tool, so that the runs take seconds.
namespace
{

// Builds one archive of six entries, a .param text and a .bin of weights under the name of each
// model, and puts it where a binary in a sibling folder of Resources looks for it.
void WriteTinyModels(const std::filesystem::path& resources)
{
    namespace fs = std::filesystem;
    const fs::path data = resources / "data";
    fs::create_directories(data);
    std::vector<std::pair<std::string, std::vector<unsigned char>>> entries;
    const char* names[] = {"realesrgan-x4plus", "ultrasharp", "ultramix_balanced"};
    for (unsigned i = 0; i < 3; i++)
    {
        const tiny::Model m = tiny::RandomConvThenNearest(4, 21 + i);
        entries.push_back({std::string(names[i]) + ".param", tiny::Bytes(m.text)});
        entries.push_back({std::string(names[i]) + ".bin", m.weights});
    }
    // Cases run as parallel processes: each puts a whole archive in place at once.
    const fs::path part = data / ("models.dat." + std::to_string(getpid()));
    tiny::WriteFile(part.string(), tiny::Archive(entries));
    // A rename within one folder replaces the target in a single step, so a reader finds either
    // the old archive or the new one, complete. The process id in the other name keeps two writers
    // from sharing an unfinished file.
    fs::rename(part, data / "models.dat");
}

// This binary's own archive (<exe>/../Resources/data), for the in-process jobs.
void WriteOwnTinyModels()
{
    // /proc/self/exe links to the running binary. The first parent_path drops its name and the
    // second its folder, so /b/tests/run leads to /b/Resources.
    WriteTinyModels(std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "Resources");
}

// A copy of the tool in <folder>/bin, with the tiny archive in <folder>/Resources unless told
// otherwise; the tool finds its models beside its own file.
std::string CopyToolWithModels(const Folder& folder, bool withModels)
{
    namespace fs = std::filesystem;
    const fs::path bin = fs::path(folder.Root()) / "bin";
    fs::create_directories(bin);
    // The interrupt test calls this twice for one folder, so an existing copy must be replaced
    // instead of raising an error. copy_file carries the permissions over, which keeps the copy
    // executable.
    fs::copy_file(OV_TOOL_PATH, bin / "ornaxo-vell", fs::copy_options::overwrite_existing);
    // Skipped when a test wants a tool that finds no models; the copy is what makes that possible
    // without touching the archive of any other binary.
    if (withModels) WriteTinyModels(fs::path(folder.Root()) / "Resources");
    return (bin / "ornaxo-vell").string();
}

// True when the three channels agree in all pixels, which a grayscale result gives. It takes three
// bytes to a pixel, the layout that Load asks for. The test pattern steps by 70 from channel to
// channel, so a coloured result does not pass for gray by accident.
bool IsGray(const ZelImage& image)
{
    for (uint32_t y = 0; y < image.height; y++)
        for (uint32_t x = 0; x < image.width; x++)
        {
            const uint8_t* p = image.Row(y) + size_t(x) * 3;
            if (p[0] != p[1] || p[1] != p[2]) return false;
        }
    return true;
}

// Renders into an image in memory instead of a file, so SetTargetImage has to be called before
// Start. The outcome can be read as soon as Start returns.
class AiPreviewJob : public ResizeBase
{
public:
    AiPreviewJob() : ResizeBase(false, false) {}
    void DoProcessCleanUp() override {}
    bool IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&) override { return false; }
    void OnReset() override {}
    bool OnProgress(float, float) override { return false; }
    void OnStopped() override {}
    void OnFinished() override {}
};

// A threaded save polled as the command line polls it.
class AiPollingJob : public ResizeSaveBase
{
public:
    AiPollingJob() : ResizeSaveBase(true) {}
    bool IsCacheable(ImageAccessor*, const FloatRect&, ImageAccessor*, const IntRect&) override { return false; }
    void OnReset() override {}
    bool OnProgress(float progress, float) override
    {
        samples.push_back(progress);
        return false;
    }
    void OnStopped() override {}
    void OnFinished() override { finished = true; }
    // One value for each call of OnProgress, in the order of the calls, so the test can look at
    // the whole course of the run afterwards.
    std::vector<float> samples;
    // Atomic because the threaded run sets it at its end while the test's loop is reading it.
    std::atomic<bool> finished{false};
};

} // namespace

// On lavapipe the method is available; a preview keeps the tile generator and its preview
// tiles, a save releases it first and computes its own.
TEST(OrnaxoVellTesselMaxAI, PreviewKeepsTheTilesASaveReleasesThemFirst)
{
    WriteOwnTinyModels();
    const int64_t index = FindMethod(L"tesselmaxai");
    ASSERT_GE(index, 0);
    ASSERT_TRUE(GetMethod(index)->IsAvailable()) << "any Vulkan device is the GPU";
    EXPECT_EQ(GetExternalScalerDefaultTileSize(), 200);
    Folder folder;
    ASSERT_TRUE(WriteImage(folder / "in.png", "png", 40, 30));
    ResampleJobMain doc;
    ASSERT_EQ(ConfigureDocFromString(
                  wxString::FromUTF8(("-i \"" + (folder / "in.png") + "\" -w 400% -m tesselmaxai -o out.png").c_str()),
                  &doc, 0),
              0);
    // Tile 200 and overlap 25 at scale 4: output tiles of 800 with a step of 700.
    const std::string previewKey = MakeTileKey(4, 0, 0, 700, 100, 0, false);
    // The keys differ in their last argument alone, false for a preview and true for a save. The
    // 700 is (200 - 25) * 4 and the 100 is the overlap of 25 * 4.
    const std::string saveKey = MakeTileKey(4, 0, 0, 700, 100, 0, true);
    ZelImage target(160, 120, PixelFormat(kPixelRgb48));
    AiPreviewJob preview;
    // The whole 40 x 30 source goes onto the whole 160 x 120 target, the document's 400%. That is
    // far smaller than one output tile of 800, so the tile at 0, 0 is the one to look for.
    preview.SetTargetImage(&target, FloatRect(0, 0, 40, 30), IntRect(0, 0, 160, 120));
    preview.Start(&doc, nullptr);
    // A preview ends as written too, although it has no file.
    ASSERT_EQ(preview.GetOutcome(), JobOutcome::written) << preview.GetOutcomeReason();
    ExternalTileGenerator* kept = ExternalTileGenerator::Current();
    ASSERT_NE(kept, nullptr) << "the preview's generator stays for the next preview";
    EXPECT_TRUE(kept->GetCache().Contains(previewKey));

    InProcessJob save;
    save.Start(&doc, nullptr);
    ASSERT_TRUE(save.GetResult()) << save.GetOutcomeReason();
    // Fetched anew because the save releases the generator it finds: the pointer taken after the
    // preview must not be used from here on.
    ExternalTileGenerator* now = ExternalTileGenerator::Current();
    ASSERT_NE(now, nullptr);
    EXPECT_FALSE(now->GetCache().Contains(previewKey)) << "the save started from an empty cache";
    EXPECT_TRUE(now->GetCache().Contains(saveKey));
    ReleaseExternalScalerCache();
    // Shows that the release drops the generator itself and not just its tiles.
    EXPECT_EQ(ExternalTileGenerator::Current(), nullptr);
}

// The command line writes the 4x network result, the same pixels as the in-process job, whose
// progress rises while it runs.
TEST(OrnaxoVellTesselMaxAI, CommandLineWritesTheNetworkResultOfTheInProcessJob)
{
    WriteOwnTinyModels();
    Folder folder;
    const std::string tool = CopyToolWithModels(folder, true);
    ASSERT_TRUE(WriteImage(folder / "photo.png", "png", 48, 36));
    // Runs the copied tool, not the built one, since that is the binary with the small models
    // beside it.
    const Result r = Finish(
        folder, Spawn(folder, {"-i", "photo.png", "-w", "400%", "-m", "tesselmaxai", "-s", "-mo 1", "-o", "out.png"},
                      "", tool));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(wxFileName::FileExists(folder / "out.png.part"));

    ResampleJobMain doc;
    ASSERT_EQ(ConfigureDocFromString(wxString::FromUTF8(("-i \"" + (folder / "photo.png") +
                                                         "\" -w 400% -m tesselmaxai -s \"-mo 1\" -o inprocess.png")
                                                            .c_str()),
                                     &doc, 0),
              0);
    AiPollingJob job;
    // Comes before Start, as in RunAndWait; done afterwards, it could wipe out progress that the
    // run had already made.
    job.ResetProgress();
    job.Start(&doc, nullptr);
    // The flag is read before the sleep, so the run can end in between and one more poll still
    // follows. That is where the zeros removed further down come from.
    while (!job.finished)
    {
        ZelThread::Sleep(20);
        job.PollProgress();
    }
    ASSERT_EQ(job.GetOutcome(), JobOutcome::written) << job.GetOutcomeReason();
    std::unique_ptr<ZelImage> written(Load(folder / "out.png")), inProcess(Load(folder / "inprocess.png"));
    ASSERT_TRUE(written && inProcess);
    // Four times the 48 x 36 source is 192 x 144.
    EXPECT_EQ(written->width, 192u);
    EXPECT_EQ(written->height, 144u);
    EXPECT_TRUE(SamePixels(*written, *inProcess));
    EXPECT_FALSE(IsGray(*written)) << "the network ran: no grayscale fallback";
    // Polls after the run find no run to ask and read 0.
    while (!job.samples.empty() && job.samples.back() == 0.0f)
        job.samples.pop_back();
    int between = 0, falls = 0;
    for (size_t i = 0; i < job.samples.size(); i++)
    {
        // Both ends are excluded: a job that jumped from 0 straight to 1 would add nothing here
        // and fail the check below.
        between += job.samples[i] > 0 && job.samples[i] < 1;
        // The margin forgives rounding in a float: 0.5 followed by 0.4999999 is no fall, 0.5
        // followed by 0.4 is one.
        falls += i > 0 && job.samples[i] + 1e-6f < job.samples[i - 1];
    }
    EXPECT_GT(between, 0) << "progress between 0 and 1 while the job ran";
    EXPECT_EQ(falls, 0) << "progress never falls";
    // The generator belongs to the process and outlives the job, so it is released here and the
    // next test starts without it.
    ReleaseExternalScalerCache();
}

// Without the model archive a save fails with the runner's message and leaves no file; an
// interrupt leaves no part file and the tool ends by itself (its generator's worker joined).
TEST(OrnaxoVellTesselMaxAI, FailedRunsAndInterruptsWriteNothing)
{
    Folder folder;
    ASSERT_TRUE(WriteImage(folder / "photo.png", "png", 48, 36));
    {
        const std::string tool = CopyToolWithModels(folder, false);
        const Result r = Finish(
            folder, Spawn(folder, {"-i", "photo.png", "-w", "400%", "-m", "tesselmaxai", "-o", "out.png"}, "", tool));
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("AI Enlargement failed."), std::string::npos) << r.err;
        EXPECT_FALSE(wxFileName::FileExists(folder / "out.png"));
        EXPECT_FALSE(wxFileName::FileExists(folder / "out.png.part"));
    }
    // The same folder is used again, now with the archive. The name out.png is still free, since
    // the run before has failed without writing it.
    const std::string tool = CopyToolWithModels(folder, true);
    const pid_t pid =
        Spawn(folder, {"-i", "photo.png", "-w", "400%", "-m", "tesselmaxai", "-o", "out.png"}, "", tool);
    ASSERT_GT(pid, 0);
    // Waits for at least 10 seconds at most in theory, 5000 times 2 ms plus the checks, and sends
    // the signal even if no unfinished file has appeared.
    for (int i = 0; i < 5000 && !wxFileName::FileExists(folder / "out.png.part"); ++i)
        ZelThread::Sleep(2);
    // The unfinished file marks the start of the save; the extra wait gives the run time to get
    // further into its work before it is stopped.
    ZelThread::Sleep(100);
    kill(pid, SIGINT);
    // The wait has no time limit, so a tool whose worker kept it from ending would hang here
    // instead of passing.
    const Result r = Finish(folder, pid);
    if (r.status == 0) GTEST_SKIP() << "the job ended before the signal arrived";
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_FALSE(wxFileName::FileExists(folder / "out.png.part"));
    EXPECT_FALSE(wxFileName::FileExists(folder / "out.png"));
}
