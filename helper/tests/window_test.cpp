// The real helper in the built application bundle, starting the real windowed program on this
// test's virtual display, as the desktop does when files are opened with it. The started
// instance writes each job it opens into the report file named by OV_REPORT_OPENED_JOB; the
// test finds its main window among the display's windows, closes it as a user would and reaps
// the instance, whose orphan this process adopts.
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/image.h>

#include "helper/tests/runprogram.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace fs = std::filesystem;

namespace
{

const fs::path kApp = OV_APP_BUNDLE;
const fs::path kHelper = kApp / "Contents/Helpers/helper.app/Contents/MacOS/helper";
const char* const kTitle = "Ornaxo Vell 9.0.2";
// Only keeps a broken run from hanging: a cold start of the program (settings, codecs, methods,
// the OpenCL devices) takes seconds on a busy machine.
constexpr auto kPatience = std::chrono::seconds(90);

bool WaitFor(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The display's top-level windows that are on the screen, with the process that made each and
// its title, read through a connection of the test's own.
struct ShownWindow
{
    Window id = 0;
    pid_t pid = 0;
    std::string title;
    wxRect rect;
};

class ScreenWindows
{
public:
    ScreenWindows() : display(XOpenDisplay(nullptr)) {}
    ~ScreenWindows()
    {
        if (display) XCloseDisplay(display);
    }
    bool IsOpen() const { return display != nullptr; }

    std::vector<ShownWindow> Windows() const
    {
        std::vector<ShownWindow> shown;
        Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, root, &root, &parent, &children, &count)) return shown;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            ShownWindow w;
            w.id = children[i];
            w.pid = Pid(children[i]);
            w.title = Title(children[i]);
            w.rect = wxRect(attributes.x, attributes.y, attributes.width, attributes.height);
            shown.push_back(w);
        }
        if (children) XFree(children);
        return shown;
    }

    // What a window manager sends when the user clicks the close box.
    void AskToClose(Window window) const
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }

private:
    pid_t Pid(Window window) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        pid_t pid = 0;
        if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                               XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
            data && items == 1 && format == 32)
            pid = pid_t(*reinterpret_cast<unsigned long*>(data));
        if (data) XFree(data);
        return pid;
    }
    std::string Title(Window window) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                               XInternAtom(display, "UTF8_STRING", False), &type, &format, &items, &after,
                               &data) == Success &&
            data && format == 8)
            title.assign(reinterpret_cast<char*>(data), items);
        if (data) XFree(data);
        return title;
    }

    ::Display* display;
};

// The processes this one is the parent of (its own children and the orphans it adopted).
std::set<pid_t> Children()
{
    std::set<pid_t> children;
    for (const auto& task : fs::directory_iterator("/proc/self/task"))
    {
        std::ifstream in(task.path() / "children");
        pid_t pid = 0;
        while (in >> pid)
            children.insert(pid);
    }
    return children;
}

// The files a folder traversal meets, in its order.
class FirstFiles : public wxDirTraverser
{
public:
    explicit FirstFiles(wxArrayString& found) : files(found) {}
    wxDirTraverseResult OnFile(const wxString& name) override
    {
        files.Add(name);
        return wxDIR_CONTINUE;
    }
    wxDirTraverseResult OnDir(const wxString&) override { return wxDIR_CONTINUE; }

private:
    wxArrayString& files;
};

class HelperLaunch : public ::testing::Test
{
protected:
    HelperLaunch() : folder("ovhelperwin")
    {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        fs::create_directories(Work());
        setenv("OV_REPORT_OPENED_JOB", Report().c_str(), 1);
    }
    ~HelperLaunch() override
    {
        // A failed case must not leave its instance behind.
        for (pid_t pid : Children())
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        unsetenv("OV_REPORT_OPENED_JOB");
    }

    // The helper's working folder; its name has a blank, which a shell would split.
    fs::path Work() const { return folder.Root() / "my work"; }
    fs::path Report() const { return folder.Root() / "opened.txt"; }

    fs::path Photo(const std::string& name) const
    {
        const fs::path path = Work() / name;
        fs::create_directories(path.parent_path());
        wxImage image(24, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x)
                image.SetRGB(x, y, (unsigned char)(x * 10), (unsigned char)(y * 15), 128);
        // By type, not by the name's extension: "-ow" has none.
        EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG));
        return path;
    }

    // Runs the helper in Work() with the arguments and waits for it (not for what it starts).
    int RunHelper(const std::vector<std::string>& args) const
    {
        return helpertest::RunProgramIn(kHelper, Work(), args);
    }

    std::vector<std::string> Opened() const
    {
        std::vector<std::string> lines;
        std::ifstream in(Report());
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }

    // The started instance's main window, once it is on the screen.
    bool WaitForMainWindow(ShownWindow& found) const
    {
        return WaitFor(
            [&]
            {
                for (const ShownWindow& w : display.Windows())
                    if (w.title == kTitle && w.pid != getpid())
                    {
                        found = w;
                        return true;
                    }
                return false;
            });
    }

    // Closes the instance's main window as a user would; the instance's exit status.
    int CloseAndReap(const ShownWindow& window) const
    {
        display.AskToClose(window.id);
        int status = 0;
        const bool ended = WaitFor([&] { return waitpid(window.pid, &status, WNOHANG) == window.pid; });
        if (!ended) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The helper's whole request: the job the instance opened, and that it closes cleanly.
    void ExpectOpens(const std::vector<std::string>& args, const fs::path& expected)
    {
        ASSERT_TRUE(display.IsOpen());
        ASSERT_EQ(RunHelper(args), 0);
        ShownWindow window;
        ASSERT_TRUE(WaitForMainWindow(window)) << "no main window of a started instance";
        ASSERT_TRUE(Children().count(window.pid)) << "the window is not the helper's instance";
        ASSERT_TRUE(WaitFor([&] { return !Opened().empty(); })) << "the instance opened nothing";
        EXPECT_FALSE(testsupport::gui::SaveScreenshotOfRect(window.rect).empty());
        EXPECT_EQ(CloseAndReap(window), 0);
        EXPECT_EQ(Opened(), std::vector<std::string>{expected.string()});
        EXPECT_TRUE(Children().empty());
    }

    testsupport::TempFolder folder;
    ScreenWindows display;
};

// What the desktop hands the helper, in its working folder, and the job the instance must open.
struct Request
{
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> args;
    // Relative to the working folder; empty: the first file that the toolkit's own traversal of
    // the one folder asked for finds (its order is the platform's, subfolders included).
    std::string expected;
};

void PrintTo(const Request& request, std::ostream* out)
{
    *out << request.name;
}

class HelperOpens : public HelperLaunch, public ::testing::WithParamInterface<Request>
{
};

TEST_P(HelperOpens, TheStartedWindowsJobIsTheFirstFileOfTheRequest)
{
    for (const std::string& file : GetParam().files)
        Photo(file);
    fs::path expected = Work() / GetParam().expected;
    if (GetParam().expected.empty())
    {
        wxArrayString found;
        FirstFiles collect(found);
        wxDir(wxString::FromUTF8((Work() / GetParam().args.front()).string()))
            .Traverse(collect, wxString(), wxDIR_FILES | wxDIR_DIRS);
        ASSERT_FALSE(found.empty());
        expected = std::string(found.front().utf8_str());
    }
    ExpectOpens(GetParam().args, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HelperOpens,
    ::testing::Values(Request{"two_files", {"a.png", "b.png"}, {"a.png", "b.png"}, "a.png"},
                      Request{"a_file_named_like_an_option", {"-ow"}, {"-ow"}, "-ow"},
                      Request{"a_folder_searched_through_its_subfolders",
                              {"shots/2026/december/c.png"},
                              {"shots"},
                              "shots/2026/december/c.png"},
                      // Files beside a subfolder: whichever the traversal meets first, not the
                      // first by name or the shallowest.
                      Request{"a_folder_with_files_and_a_subfolder",
                              {"shots/sub/a.png", "shots/m.png", "shots/x.png", "shots/c.png"},
                              {"shots"},
                              ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
