#include "vell/tests/velltestapp.h"

#include <gtk/gtk.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/init.h>

#include "common/jobs/cmdlinesetup.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/jobservices.h"
#include "common/oxsizesettings.h"
#include "common/methodregistry.h"
#include "common/sizepresets.h"
#include "formats/codecmessages.h"
#include "formats/codecregistry.h"
#include "formats/formatdecoder.h"
#include "formats/standardcodecs.h"
#include "libs/units/units.h"
#include "src/cache/memcache.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/headeronlycodec.h"
#include "vell/batchdoc.h"
#include "vell/codechooks.h"
#include "vell/oxdocmanager.h"

namespace
{
// The host's document as a plain grey picture: every "plugin" source opens.
FormatCodec* CreateFakeHostCodec()
{
    return new testsupport::HeaderOnlyCodec("Plugin", "plugin", {40, 30, PixelFormat(21), 72, 72});
}

CodecFactory hostCodecFactory = &CreateFakeHostCodec;
} // namespace

void SetTestHostCodec(CodecFactory factory)
{
    hostCodecFactory = factory ? factory : &CreateFakeHostCodec;
}

VellTestApp::VellTestApp()
{
    // The body ends the loop itself.
    SetExitOnFrameDelete(false);
}

bool VellTestApp::OnAppInit()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    CodecWarningHook = &IgnoreCodecWarning;
    CodecErrorHook = &ImageCodecLogError;
    CodecWriteRetryHook = &AskRetryWrite;
    SetMaxPixelSize(1000000);
    BuildSizePresetList(nullptr, 0);
    RegisterStandardCodecs(hostCodecFactory);
    oxAppBase::RegisterResizeMethods(this, nullptr);
    // Each application object has a parser of its own.
    AddJobCommandLineOptions(GetApplicationCommandLineParser());
    AddApplicationCommandLineOptions(GetApplicationCommandLineParser());
    SetBatch(new BatchDoc);
    CallAfter(
        [this]
        {
            if (inLoop) inLoop(*this);
            SetBatch(nullptr);
            SetDocManager(nullptr);
            ResetImageCaches();
            UnregisterMethods();
            UnregisterAllCodecs();
            FreeSizePresets();
            CodecErrorHook = nullptr;
            CodecWriteRetryHook = nullptr;
            ExitMainLoop();
        });
    return true;
}

bool RunInApp(const std::function<void(VellTestApp&)>& body)
{
    auto* app = new VellTestApp;
    app->inLoop = body;
    std::vector<std::string> storage = {"vell_tests"};
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = int(storage.size());
    wxApp::SetInstance(app);
    return wxEntry(argc, argv.data()) == 0;
}

bool WriteTestImage(const std::string& path, int width, int height)
{
    wxImage image(width, height);
    unsigned char* p = image.GetData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 3)
        {
            p[0] = (unsigned char)(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = (unsigned char)(y * 255 / (height > 1 ? height - 1 : 1));
            p[2] = (unsigned char)((x + y) & 0xFF);
        }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    return image.SaveFile(wxString::FromUTF8(path));
}

FilterDoc* MakeFileJob(VellTestApp& app, const std::string& path)
{
    FilterDoc* job = CreateJobDocument(&app, app.GetBatch());
    if (!job) return nullptr;
    if (!job->SetSource(wxString::FromUTF8(path), wxString()))
    {
        CloseJobDocument(job);
        return nullptr;
    }
    return job;
}

LogRecorder::LogRecorder() : previous(wxLog::SetActiveTarget(this)) {}

LogRecorder::~LogRecorder()
{
    wxLog::FlushActive();
    wxLog::SetActiveTarget(previous);
}

bool LogRecorder::Contains(const wxString& part) const
{
    for (const Record& r : records)
        if (r.text.Contains(part)) return true;
    return false;
}

void LogRecorder::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    records.push_back({msg, level, wxString::FromUTF8(info.func ? info.func : "")});
}

FileDialogAnswer::FileDialogAnswer(const wxString& chosenFolder, const wxString& chosenName)
    : folder(chosenFolder), name(chosenName)
{
    Register();
}

FileDialogAnswer::~FileDialogAnswer()
{
    Unregister();
}

int FileDialogAnswer::Enter(wxDialog* dialog)
{
    auto* fileDialog = dynamic_cast<wxFileDialog*>(dialog);
    // The GTK file dialog passes the hook twice on its way to the modal loop.
    if (!fileDialog || fileDialog == answered) return wxID_NONE;
    answered = fileDialog;
    ++count;
    dialog->CallAfter([this, fileDialog] { Answer(fileDialog); });
    return wxID_NONE;
}

void FileDialogAnswer::Answer(wxFileDialog* dialog)
{
    namespace gui = testsupport::gui;
    GtkWidget* widget = static_cast<GtkWidget*>(dialog->GetHandle());
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
    gui::PumpUntil([&] { return gtk_widget_get_mapped(widget) != FALSE; });
    gchar* proposed = gtk_file_chooser_get_current_name(chooser);
    proposedName = wxString::FromUTF8(proposed ? proposed : "");
    g_free(proposed);
    if (name.empty())
    {
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
        return;
    }
    gtk_file_chooser_set_current_folder(chooser, folder.utf8_str());
    gui::PumpUntil(
        [&]
        {
            gchar* now = gtk_file_chooser_get_current_folder(chooser);
            const bool there = now && wxString::FromUTF8(now) == folder;
            g_free(now);
            return there;
        });
    gtk_file_chooser_set_current_name(chooser, name.utf8_str());
    // As a user who has confirmed replacing an existing file.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    gui::FlushEvents();
    gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
}
