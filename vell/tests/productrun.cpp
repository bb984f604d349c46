/*
 * Starts the whole application inside a test and hands control to the test while the main window
 * is open. RunProduct installs a RecordingApp and enters wxEntry; MainWindowHook notices the
 * window's modal loop, queues the body and ends the loop afterwards. The application notes its
 * opens and its state at exit in the ProductRun that is returned. A fake codec supplies a computed
 * image and counts what is written to it in the one HostImage object.
 */
#include "vell/tests/productrun.h"

#include <cstring>
#include <wx/init.h>

#include "formats/formatcodec.h"
#include "formats/formatdecoder.h"
#include "formats/formatencoder.h"
#include "testsupport/gui/guitest.h"
#include "vell/batchdoc.h"
#include "vell/mainframe.h"
#include "vell/oxdocmanager.h"

// GTK's libraries keep data for the life of the process (fontconfig's font sets, D-Bus's and
// GLib's one-time allocations), which the leak checker counts as lost at exit. Those libraries
// keep no frame pointers, so their stacks end inside them: a leak of the system's own code
// never matches these.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by name, hence the C linkage and default visibility.
    return "leak:libfontconfig.so.1\n"
           "leak:libdbus-1.so.3\n"
           "leak:g_malloc\n";
}

namespace
{
namespace gui = testsupport::gui;

class FakeDecoder : public FormatDecoder
{
public:
    bool ReadHeader(int) override
    {
        SetSizeFormatAndDpi(FakeHostImage::kWidth, FakeHostImage::kHeight, PixelFormat(kPixelRgb24), 72, 72);
        return true;
    }
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t row, ImageRow& out) override
    {
        for (int x = 0; x < out.width; ++x)
        {
            // Colours follow the position: x 3 in row 2 gives 36, 50, 128. Larger products wrap at
            // 256, so x 22 stores 8.
            out.data[3 * x] = uint8_t(x * 12);
            out.data[3 * x + 1] = uint8_t(row * 25);
            out.data[3 * x + 2] = 128;
        }
        return true;
    }
    // Holds because a row is computed from its number alone.
    bool SupportsRowSeek() override { return true; }
};

class FakeEncoder : public FormatEncoder
{
public:
    FakeEncoder() { ++HostImage().encodersMade; }
    uint32_t GetFormatCount() override { return 1; }
    const PixelFormat* GetFormats() override
    {
        // Static, since the caller receives a pointer to it.
        static const PixelFormat formats[1] = {PixelFormat(kPixelRgb24)};
        return formats;
    }
    bool BeginWrite() override { return true; }
    bool WriteRow(const ImageRow& row) override
    {
        ++HostImage().rowsWritten;
        HostImage().lastRowWidth = row.width;
        return true;
    }
};

class FakeCodec : public FormatCodec
{
public:
    bool IsInternal() const override { return true; }
    String GetDescription() const override { return String("Plugin"); }
    FormatDecoder* CreateDecoder() const override { return new FakeDecoder; }
    FormatEncoder* CreateEncoder() const override { return new FakeEncoder; }
    String GetExtensions() const override { return String("plugin"); }
};

// Starts the body once the main window's modal loop runs.
class MainWindowHook : public wxModalDialogHook
{
public:
    MainWindowHook(const std::function<void(TesselApp&, MainFrame&)>& b, ProductRun& r) : body(b), run(r)
    {
        Register();
    }
    ~MainWindowHook() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* frame = dynamic_cast<MainFrame*>(dialog);
        // Other dialogs come through here too; wxID_NONE lets each open as usual.
        if (!frame) return wxID_NONE;
        // The loop has not started yet, so the body is queued for it.
        frame->CallAfter(
            [this, frame]
            {
                run.bodyRan = true;
                TesselApp* app = GetTesselApp();
                // Without a body the run waits for a document, or until time is up.
                if (body)
                    body(*app, *frame);
                else
                    gui::PumpUntil([app] { return app->GetBatch() && app->GetBatch()->GetDocCount() > 0; }, 2000);
                // The body may have closed the window already, by pressing OK for example.
                if (frame->IsModal()) frame->EndModal(wxID_CANCEL);
            });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(TesselApp&, MainFrame&)> body;
    ProductRun& run;
};
} // namespace

FakeHostImage& HostImage()
{
    static FakeHostImage image;
    return image;
}

FormatCodec* CreateFakeHostCodec()
{
    return new FakeCodec;
}

bool RecordingApp::OpenFile(const wxString& path, int32_t flags)
{
    // Counted before the call, so failed opens count too.
    ++run.opens;
    return Oxp2App::OpenFile(path, flags);
}

int RecordingApp::OnExit()
{
    run.exited = true;
    // Read before the base class gets to do its own cleaning up.
    run.batchAtExit = GetBatch() != nullptr;
    run.docManagerAtExit = GetDocManager() != nullptr;
    run.mainWindowAtExit = GetMainWindow() != nullptr;
    return Oxp2App::OnExit();
}

ProductRun RunProduct(const std::vector<std::string>& arguments,
                      const std::function<void(TesselApp&, MainFrame&)>& body, bool asHost)
{
    ProductRun run;
    MainWindowHook hook(body, run);
    // Owns the text that argv points into, so it must stay unchanged until wxEntry returns.
    std::vector<std::string> storage = {"ornaxo-vell"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = int(storage.size());
    // wx owns the application from here and deletes it during its cleanup.
    wxApp::SetInstance(new RecordingApp(run));
    if (asHost)
    {
        // A host passes no command line, so arguments is ignored.
        int none = 0;
        run.entryResult = wxEntry(none, static_cast<char**>(nullptr));
    }
    else
        run.entryResult = wxEntry(argc, argv.data());
    return run;
}
