/*
 * Runs a TestImageApp to test its queue of start-up tasks, the opening of files, the order of
 * registered codecs and the about box. In the task tests atInit fills the queue before the main
 * loop starts, and inLoop pumps events until the queue has drained. NotingTask writes its run and
 * its deletion into a TaskLog, so order and ownership can be checked together. The codec list and
 * the about function outlive the hook that sets them, so the tests that change them also clear
 * them.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/stdpaths.h>

#include "formats/codecregistry.h"
#include "formats/standardcodecs.h"
#include "formats/zelimagecodec.h"
#include "libs/settings/settingsstore.h"
#include "libs/wxapp/services/aboutdialog.h"
#include "libs/wxapp/services/saveoptionsdialog.h"
#include "libs/wxapp/tcimageapp.h"
#include "libs/wxapp/tests/testapp.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"

namespace
{
namespace fs = std::filesystem;
namespace gui = testsupport::gui;

// atInit returns whether start-up succeeded; with false the loop never starts and body may be
// empty. Both may hold references to the caller's locals, since RunTestApp returns first.
void InImageApp(const std::function<void(TestImageApp&)>& body,
                const std::function<bool(TestImageApp&)>& atInit = {})
{
    auto* app = new TestImageApp;
    app->atInit = atInit;
    app->inLoop = body;
    RunTestApp(app);
}

// A task that notes its name when it runs and when it is deleted.
struct TaskLog
{
    std::vector<std::string> ran;
    std::vector<std::string> deleted;
};

// The log is held by reference and written to from the destructor, so it must outlive the task,
// even one deleted only when the application ends.
class NotingTask : public DoAtStartupTask
{
public:
    NotingTask(int32_t priority, std::string taskName, TaskLog& taskLog,
               std::function<void(tcImageApp&)> extra = {})
        : DoAtStartupTask(priority), name(std::move(taskName)), log(taskLog), also(std::move(extra))
    {
    }
    ~NotingTask() override { log.deleted.push_back(name); }
    void Run(tcImageApp& app) override
    {
        // Noted before the extra step, so a task queued there is logged after the one that queued
        // it, even if it runs at once.
        log.ran.push_back(name);
        if (also) also(app);
    }

private:
    std::string name;
    TaskLog& log;
    std::function<void(tcImageApp&)> also;
};

using Names = std::vector<std::string>;

TEST(StartupTasks, RunByPriorityOnTheLoopsFirstTurn)
{
    struct Task
    {
        int32_t priority;
        const char* name;
        // A task this one queues when it runs (priority, name), if any.
        std::optional<std::pair<int32_t, const char*>> queues;
    };
    struct Case
    {
        const char* what;
        std::vector<Task> tasks;
        Names order;
    };
    // In the second case a50 runs before b50 because it was queued first. It queues new55, which
    // outranks the waiting b50 and runs next. z0 then queues last with -5, and the drain goes on
    // until that has run too.
    const Case cases[] = {
        {"highest first, equal priorities in queue order, 0 last",
         {{50, "a50", {}}, {0, "z0", {}}, {50, "b50", {}}, {60, "c60", {}}},
         {"c60", "a50", "b50", "z0"}},
        {"a task queued by a running task takes part in the same drain",
         {{50, "a50", std::make_pair(55, "new55")}, {50, "b50", {}}, {0, "z0", std::make_pair(-5, "last")}},
         {"a50", "new55", "b50", "z0", "last"}},
        {"negative priorities come after 0", {{-1, "m1", {}}, {0, "z0", {}}}, {"z0", "m1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TaskLog log;
        InImageApp(
            [&](TestImageApp&)
            {
                // Nothing runs before the loop gets to the start-up event.
                EXPECT_TRUE(log.ran.empty());
                EXPECT_TRUE(gui::PumpUntil([&] { return log.ran.size() == c.order.size(); }));
                EXPECT_EQ(log.ran, c.order);
                // Each task is deleted once, right after running.
                EXPECT_EQ(log.deleted, c.order);
            },
            [&](TestImageApp& app)
            {
                for (const Task& t : c.tasks)
                {
                    std::function<void(tcImageApp&)> extra;
                    if (t.queues)
                    {
                        // Copied, because the lambda runs after this loop has moved on; the log
                        // can stay a reference as it outlives the run.
                        const auto queued = *t.queues;
                        extra = [&log, queued](tcImageApp& a)
                        { a.AddStartupTask(new NotingTask(queued.first, queued.second, log)); };
                    }
                    app.AddStartupTask(new NotingTask(t.priority, t.name, log, extra));
                }
                return true;
            });
    }
}

TEST(StartupTasks, AfterTheDrainATaskRunsInsideTheCaller)
{
    TaskLog log;
    InImageApp(
        [&](TestImageApp& app)
        {
            // The drain must be over first, since before that a new task would only be queued.
            ASSERT_TRUE(gui::PumpUntil([&] { return log.ran.size() == 1; }));
            // No events are pumped after this call, so the checks below pass only if the task ran
            // and was deleted inside AddStartupTask. Its priority of 0 causes no delay.
            app.AddStartupTask(new NotingTask(0, "late", log));
            EXPECT_EQ(log.ran, (Names{"first", "late"}));
            EXPECT_EQ(log.deleted, (Names{"first", "late"}));
        },
        [&](TestImageApp& app)
        {
            app.AddStartupTask(new NotingTask(10, "first", log));
            return true;
        });
}

TEST(StartupTasks, RemoveDeletesOnlyAQueuedTask)
{
    TaskLog log;
    // It lies on the stack, so the queue must not delete it. Declared after the log, it is
    // destroyed before it and can still write its name.
    NotingTask stranger(50, "stranger", log);
    InImageApp(
        [&](TestImageApp&)
        {
            ASSERT_TRUE(gui::PumpUntil([&] { return log.ran.size() == 1; }));
            EXPECT_EQ(log.ran, (Names{"kept"}));
        },
        [&](TestImageApp& app)
        {
            // With 60 it would run before kept, so its absence from ran shows that it was taken
            // out. The pointer is dead after RemoveStartupTask.
            auto* gone = new NotingTask(60, "gone", log);
            app.AddStartupTask(gone);
            app.AddStartupTask(new NotingTask(50, "kept", log));
            app.RemoveStartupTask(gone);
            EXPECT_EQ(log.deleted, (Names{"gone"}));
            // Not in the queue: left alone (it lives on this test's stack).
            app.RemoveStartupTask(&stranger);
            EXPECT_EQ(log.deleted, (Names{"gone"}));
            return true;
        });
    // The stranger is missing here because it lives until the end of the test.
    EXPECT_EQ(log.deleted, (Names{"gone", "kept"}));
}

TEST(StartupTasks, TasksLeftWhenTheApplicationEndsAreDeletedUnrun)
{
    TaskLog log;
    // A start-up that fails never runs a loop.
    InImageApp({},
               [&](TestImageApp& app)
               {
                   app.AddStartupTask(new NotingTask(50, "a", log));
                   app.AddStartupTask(new NotingTask(0, "b", log));
                   return false;
               });
    EXPECT_TRUE(log.ran.empty());
    // The queue still owns what it never ran and has deleted it by the time RunTestApp returns.
    EXPECT_EQ(log.deleted, (Names{"a", "b"}));
}

TEST(StartupTasks, OpenFilesOpensTheFirstExistingPathAtPriority50)
{
    testsupport::TempFolder folder("ovopen");
    const fs::path existing = folder.Root() / "there.jpg";
    const fs::path other = folder.Root() / "also.jpg";
    std::ofstream(existing) << "x";
    std::ofstream(other) << "x";
    const wxString missing = wxString::FromUTF8((folder.Root() / "missing.jpg").string());
    InImageApp(
        [&](TestImageApp& app)
        {
            wxArrayString paths;
            paths.Add(missing);
            paths.Add(wxString::FromUTF8(existing.string()));
            paths.Add(wxString::FromUTF8(other.string()));
            // The missing path is skipped, the first existing one is opened and the one after it
            // is ignored, so opened grows by one.
            app.MacOpenFiles(paths);
            ASSERT_EQ(app.opened.size(), 1u);
            EXPECT_EQ(app.opened[0].first, wxString::FromUTF8(existing.string()));
            EXPECT_EQ(app.opened[0].second, 0);
            wxArrayString none;
            none.Add(missing);
            app.MacOpenFiles(none);
            EXPECT_EQ(app.opened.size(), 1u);
            // A file given at start-up opens from its task, ahead of lower priorities.
            TaskLog log;
            // Run directly and not through the queue, so the test deletes it. The task passes its
            // path and the number 3 on unchanged.
            auto* task = new OpenAtStartupTask(wxS("/given.jpg"), 3);
            EXPECT_EQ(task->priority, 50);
            task->Run(app);
            delete task;
            ASSERT_EQ(app.opened.size(), 2u);
            EXPECT_EQ(app.opened[1].first, wxS("/given.jpg"));
            EXPECT_EQ(app.opened[1].second, 3);
        });
}

// Codec stand-ins for the layers above: a host codec and an installed printer.
class TestHostCodec : public FormatCodec
{
public:
    String GetDescription() const override { return String("Host"); }
    FormatDecoder* CreateDecoder() const override { return nullptr; }
    FormatEncoder* CreateEncoder() const override { return nullptr; }
    String GetExtensions() const override { return String("plugin"); }
    static FormatCodec* Create() { return new TestHostCodec; }
};
class TestPrinterCodec : public FormatCodec
{
public:
    // By this the test below counts the printer among the writable codecs, although it creates no
    // encoder.
    bool IsInternal() const override { return true; }
    String GetDescription() const override { return String("Installed printer"); }
    FormatDecoder* CreateDecoder() const override { return nullptr; }
    FormatEncoder* CreateEncoder() const override { return nullptr; }
    String GetExtensions() const override { return String("printer"); }
    static FormatCodec* Create() { return new TestPrinterCodec; }
};

TEST(RegisterImageCodecs, BetweenTheHostAndTheInternalCodec)
{
    InImageApp(
        [](TestImageApp&)
        {
            // Starts from an empty list, so the indexes below count only what is registered here.
            UnregisterAllCodecs();
            // Must be set before RegisterImageCodecs, which puts the printer into the list along
            // with its own codecs.
            SetPrinterCodecFactory(&TestPrinterCodec::Create);
            RegisterCodec(&TestHostCodec::Create);
            RegisterImageCodecs();
            RegisterCodec(&ZelImageCodec::Create);
            SetPrinterCodecFactory(nullptr);
            std::vector<std::string> all;
            std::vector<std::string> writable;
            for (uint32_t i = 0; i < GetCodecCount(); ++i)
            {
                const FormatCodec& codec = *GetCodec(i);
                const std::string key = GetCodecExtensions(codec)[0].c_str();
                all.push_back(key);
                // The plugin and internal codecs are let in whatever CodecCanWrite says, since the
                // two test classes have no encoder.
                if (CodecCanWrite(codec) || codec.IsInternal() || key == "plugin") writable.push_back(key);
            }
            // The host is at 0 and the codec registered last at 12, with those from
            // RegisterImageCodecs at 1 to 11. The printer ends that block, hence the index 11 used
            // below.
            EXPECT_EQ(all, (Names{"plugin", "arw", "tif", "png", "jpg", "psd", "webp", "exr", "bmp", "tga",
                                  "gif", "printer", "zelimage"}))
                << "the read-only codecs sit between JPEG and BMP, and GIF before the printer";
            EXPECT_EQ(writable, (Names{"plugin", "tif", "png", "jpg", "bmp", "tga", "printer", "zelimage"}));
            EXPECT_EQ(std::string(GetCodec(0)->GetDescription().c_str()), "Host");
            EXPECT_EQ(std::string(GetCodec(11)->GetDescription().c_str()), "Installed printer");
            // The toolkit's own handlers are there too.
            EXPECT_NE(wxImage::FindHandler(wxBITMAP_TYPE_PNG), nullptr);
            UnregisterAllCodecs();
            // Without an installed printer the stand-in holds its place.
            RegisterStandardCodecs();
            EXPECT_EQ(std::string(GetCodec(11)->GetDescription().c_str()), "Printer");
            UnregisterAllCodecs();
        });
}

// The about box's arguments as the user interface's box would get them.
struct AboutSeen
{
    int calls = 0;
    wxWindow* parent = nullptr;
    wxString name, version, credits, buildDate;
    int32_t style = 0;
    wxArrayString texts;
};
// A global, because RecordAbout is a plain function and has no object to write to.
AboutSeen aboutSeen;
void RecordAbout(wxWindow* parent, const wxString& name, const wxString& version, int32_t style,
                 const wxString& credits, const wxString& buildDate, const wxArrayString& texts)
{
    // The values follow the order of the fields, not of the parameters: style comes after
    // buildDate here. The old count is read before the assignment replaces the whole record, so
    // nothing else of an earlier call is left over.
    aboutSeen = {aboutSeen.calls + 1, parent, name, version, credits, buildDate, style, texts};
}

class DatedImageApp : public TestImageApp
{
public:
    // A fixed date lets the test compare whole texts, whatever day the program was built.
    wxString GetBuildDate() const override { return wxS("2026-12-31"); }
};

TEST(ShowAbout, HandsNameVersionStyleAndBuildDateToTheAboutBox)
{
    auto* app = new DatedImageApp;
    app->inLoop = [](TestImageApp& a)
    {
        SetAboutDialogFunction(&RecordAbout);
        wxArrayString texts;
        texts.Add(wxS("one"));
        a.ShowAbout(nullptr, wxS("Ornaxo Vell"), wxS("credits"), texts);
        // Without a registered function ShowAbout falls back to the plain box tested below.
        SetAboutDialogFunction(nullptr);
        EXPECT_EQ(aboutSeen.calls, 1);
        EXPECT_EQ(aboutSeen.name, wxS("Ornaxo Vell"));
        EXPECT_EQ(aboutSeen.version, wxS("9.0.2"));
        EXPECT_EQ(aboutSeen.style, 7);
        EXPECT_EQ(aboutSeen.credits, wxS("credits"));
        EXPECT_EQ(aboutSeen.buildDate, wxS("2026-12-31"));
        EXPECT_EQ(aboutSeen.texts, texts);
        // The stand-in: a plain box with name, version and build date.
        MessageBoxAnswerer answer(GTK_RESPONSE_OK, true);
        // The answerer has to exist before this call, as the box is shown and answered inside it.
        a.ShowAbout(nullptr, wxS("Ornaxo Vell"), wxString(), wxArrayString());
        ASSERT_EQ(answer.seen.size(), 1u);
        EXPECT_EQ(answer.seen[0].caption, wxS("About Ornaxo Vell"));
        EXPECT_EQ(answer.seen[0].message, wxS("Ornaxo Vell 9.0.2\n2026-12-31"));
    };
    RunTestApp(app);
}

} // namespace
