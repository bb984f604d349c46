// The standalone program. With job options it sets up one job document from its arguments,
// runs it on the job thread and writes the result with the codecs: no display is needed and the
// window system is never started. With no arguments, image paths, or "--lr" and paths (the
// helper's launch) it opens the main window.
#include <csignal>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

#include <wx/cmdline.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/strconv.h>

#include "app/commandlinejob.h"
#include "common/gfxlibinterface/externalscaler.h"
#include "common/gfxlibinterface/filtertesselmax.h"
#include "common/jobs/cmdlinesetup.h"
#include "common/jobs/jobservices.h"
#include "common/jobs/resamplejobmain.h"
#include "common/oximage.h"
#include "common/oxsizesettings.h"
#include "formats/codecmessages.h"
#include "formats/codecregistry.h"
#include "formats/savesettings.h"
#include "libs/i18n/translate.h"
#include "libs/misc/neuralenlarge.h"
#include "libs/misc/neuralnetwork.h"
#include "libs/misc/oclnetworkpool.h"
#include "libs/gpucheck/gpuoptimization.h"
#include "libs/guicontrols/methodviewservice.h"
#include "libs/guicontrols/prefsdialog.h"
#include "libs/guicontrols/sizeviews.h"
#include "libs/printsys/printdialogs.h"
#include "libs/printsys/printercodec.h"
#include "libs/units/units.h"
#include "libs/wxfuncs/openclloader.h"
#include "privlibs/update/wiring/installupdatecheck.h"
#include "ovversion.h"
#include "src/resizers/previewnavigatorview.h"
#include "src/resizers/savedialog.h"
#include "vell/launcharguments.h"
#include "vell/oxp2app.h"

namespace
{

// Exit statuses; scripts that run the program test these numbers.
enum ExitStatus : int
{
    kExitOk = 0,
    // The source could not be read, the job failed, or it was skipped.
    kExitFailed = 1,
    // The command line cannot describe a job.
    kExitBadCommandLine = 2,
    // 128 + SIGINT, as shells report an interrupted command.
    kExitInterrupted = 130,
};

volatile sig_atomic_t interrupted = 0;

void OnInterrupt(int)
{
    interrupted = 1;
}

void PrintLine(FILE* stream, const wxString& text)
{
    // Through the file-name conversion, so that a name is shown with the bytes it has.
    std::fprintf(stream, "%s\n", (const char*)text.mb_str(*wxConvFileName));
    std::fflush(stream);
}

void Fail(const wxString& text)
{
    PrintLine(stderr, L"ornaxo-vell: " + text);
}

// Errors of the job and the codecs go to stderr, the job report to stdout.
class ConsoleLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Warning)
            Fail(msg);
        else if (level <= wxLOG_Info)
            PrintLine(stdout, msg);
    }
};

void CodecError(const char* text)
{
    Fail(wxString::FromUTF8(text));
}

void CodecWarning(const char* text)
{
    Fail(wxString(Translate(L"Warning: ")) + wxString::FromUTF8(text));
}

wxString SizeOptionMessage(int32_t code)
{
    switch (code)
    {
    case kSizeBadWidth:
        return Translate(L"The pixel width (-w) could not be read.");
    case kSizeBadHeight:
        return Translate(L"The pixel height (-h) could not be read.");
    case kSizeBadPrintWidth:
        return Translate(L"The print width (-printw) could not be read.");
    case kSizeBadPrintHeight:
        return Translate(L"The print height (-printh) could not be read.");
    case kSizeBadResolution:
        return Translate(L"The resolution (-res) could not be read.");
    default:
        return wxString::Format(Translate(L"The size options could not be read (%d)."), code);
    }
}

int Run(int argc, wchar_t** argv)
{
    wxCmdLineParser& parser = GetApplicationCommandLineParser();
    parser.SetLogo(wxString::Format(L"%s %s\nBuild date: %s", kProductName, kProductVersion, __DATE__));
    parser.SetCmdLine(argc, argv);

    ResampleJobMain doc;
    const int32_t code = ConfigureDocFromCommandLine(&doc, kPathNative, true);
    const CommandLineNotes& notes = GetLastCommandLineNotes();
    wxString value;
    switch (code)
    {
    case kConfigureOk:
        break;
    case kConfigureHelp:
        parser.Usage();
        return kExitOk;
    case kConfigureBadCommandLine:
    {
        wxString message = notes.parserMessage;
        message.Trim(true);
        Fail(message.empty() ? wxString(Translate(L"The command line could not be read.")) : message);
        Fail(Translate(L"Use -? for the list of options."));
        return kExitBadCommandLine;
    }
    case kConfigureNoInput:
        Fail(Translate(L"No input file given: use -i <file>."));
        return kExitBadCommandLine;
    case kConfigureAllSizes:
        Fail(Translate(L"Width, height, print width and print height cannot all be given together."));
        return kExitBadCommandLine;
    case kConfigureUnknownMethod:
        parser.Found(L"m", &value);
        Fail(wxString::Format(Translate(L"Unknown resize method '%s' (-m); -? lists the methods."), value));
        return kExitBadCommandLine;
    default:
        Fail(SizeOptionMessage(code));
        return kExitBadCommandLine;
    }
    // A crop the user typed and that cannot be used is refused: writing the uncropped image
    // would be a result nobody asked for.
    if (notes.cropIgnored && parser.Found(L"crop", &value))
    {
        Fail(wxString::Format(Translate(L"The crop rectangle '%s' (--crop) is not understood."), value));
        return kExitBadCommandLine;
    }
    if (!notes.fallbackMethod.empty())
    {
        Fail(notes.unavailableMessage.empty() ? notes.unavailableMethod : notes.unavailableMessage);
        Fail(wxString::Format(Translate(L"%s is not available here; the job runs with %s instead."),
                              notes.unavailableMethod, notes.fallbackMethod));
    }
    if (notes.settingsIgnored && parser.Found(L"s", &value))
        Fail(wxString::Format(Translate(L"Warning: the method settings '%s' (-s) change nothing."), value));
    if (notes.rotateIgnored && parser.Found(L"rotate", &value))
        Fail(wxString::Format(
            Translate(L"Warning: the rotation '%s' (--rotate) is not a number of degrees and is ignored."),
            value));

    // The internal formats write into the host, onto the printer's pages or into memory: none
    // of them is a file a job on the command line can write.
    if (const FormatCodec* codec = FindCodecByExtension(std::string(doc.GetOutputFormat().utf8_str()).c_str());
        codec && codec->IsInternal())
    {
        Fail(wxString::Format(Translate(L"No encoder writes the output format '%s' (-f)."), doc.GetOutputFormat()));
        // The printer's own reason: a command line never has a printer set up.
        if (doc.GetOutputFormat().IsSameAs(wxS("printer"), false))
            Fail(wxString::FromUTF8("No printer is set up for printing."));
        return kExitFailed;
    }
    // The source image has said why it cannot be read.
    if (!doc.GetImage().IsValid()) return kExitFailed;
    if (doc.GetTestFlag())
    {
        Describe(&doc, Units::kInch, Units::kPixelsPerInch, true);
        PrintLine(stdout, doc.DescribeResizing());
        return kExitOk;
    }
    // A closed terminal or a dropped connection (SIGHUP) must not kill the run half way with
    // its temporary file left over, any more than an interrupt.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(signal, OnInterrupt);
    CommandLineJob job;
    PrintLine(stdout, doc.DescribeResizing());
    // Only Tessel Max can use OpenCL networks: the devices and the pool exist around its job
    // alone, and every other method never touches OpenCL. Processor devices are left out, as in
    // the application: they share the cores the engine already uses.
    std::unique_ptr<OpenCLManager> openCL;
    if (dynamic_cast<FilterTesselMax*>(doc.GetMethod()))
    {
        openCL = std::make_unique<OpenCLManager>(false);
        CreateOCLNetworkPool(openCL.get(), reinterpret_cast<const int32_t*>(kBuiltinNetworkBlob));
    }
    const JobOutcome outcome = job.RunAndWait(&doc, isatty(2) != 0, &interrupted);
    if (openCL)
    {
        DestroyOCLNetworkPool();
        openCL.reset();
    }
    const wxString reason = job.GetOutcomeReason();
    switch (outcome)
    {
    case JobOutcome::written:
        PrintLine(stdout, wxString::Format(Translate(L"Wrote '%s'."), doc.GetOutputFullPath()));
        return kExitOk;
    case JobOutcome::copied:
        PrintLine(stdout, reason);
        return kExitOk;
    case JobOutcome::skipped:
        // The command line never sets a not-resizing action, so a skip is always the existing
        // output under the skip policy: the runner has looked at the file already.
        if (doc.GetWhenFileExists() == kFileExistsSkip)
            Fail(reason + L" " + Translate(L"Give -ow to overwrite it, or another name with -o."));
        else
            Fail(reason);
        return kExitFailed;
    case JobOutcome::cancelled:
        Fail(Translate(L"Cancelled; nothing was written."));
        return kExitInterrupted;
    case JobOutcome::failed:
        break;
    }
    Fail(reason.empty()
             ? wxString::Format(Translate(L"The job failed; '%s' was not written."), doc.GetOutputFullPath())
             : reason);
    return kExitFailed;
}

// ---- The user interface's views and dialogs ------------------------------------------------
// The real views (preview navigator, original image, destination size, method panel), the save
// and progress dialogs, the preferences and the update check are installed here into the
// shell's hooks, before the toolkit makes the application. Until they are, the shell's plain
// stand-ins stand in.
void InstallUserInterface()
{
    InstallPreviewNavigator();
    InstallSizeViews();
    InstallMethodView();
    prefs::InstallPreferences();
    InstallSaveDialogs();
    InstallPrintDialog();
    // A finished speed check rebuilds the pool as the application builds it at start-up.
    SetRecreateNetworkPoolHook([] {
        if (TesselApp* app = GetTesselApp()) app->RecreateNetworkPool();
    });
    InstallUpdateCheck();
}
// ---------------------------------------------------------------------------------------------

bool HasDisplay()
{
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(variable); value && *value) return true;
    return false;
}

int RunJob(int argc, wchar_t** argv)
{
    // The toolkit keeps its plain console application: no window system is started.
    InstallProductAppFactory(false);
    wxInitializer toolkit(argc, argv);
    if (!toolkit.IsOk())
    {
        std::fprintf(stderr, "ornaxo-vell: the toolkit could not be initialised\n");
        return kExitFailed;
    }
    delete wxLog::SetActiveTarget(new ConsoleLog);
    wxLog::SetTimestamp(wxString());
    CodecErrorHook = &CodecError;
    CodecWarningHook = &CodecWarning;
    // The job's own parser, for the life of the job.
    wxCmdLineParser parser;
    SetApplicationCommandLineParser(&parser);
    // The in-house network replaces the engine's stand-in neural stage before any job runs.
    RegisterNeuralFilters();
    // A source whose rendering changes makes the Tessel Max AI tiles stale.
    SetImageChangedCallback(&ReleaseExternalScalerCache);
    // The real printer codec takes the printer's place in the registry; without a printer set
    // up, a job to the "printer" format fails with its message instead of printing nothing.
    InstallPrinterCodec();
    InitJobServices();
    // The user's JPEG quality, PNG compression and TIFF options apply here as in the
    // application.
    LoadSaveFormatSettings();
    const int status = Run(argc, argv);
    // Stops and joins the tile generator's worker before the process goes.
    ReleaseExternalScalerCache();
    ShutdownJobServices();
    SetApplicationCommandLineParser(nullptr);
    return status;
}

int RunWindow(int argc, wchar_t** argv)
{
    if (!HasDisplay())
    {
        Fail(Translate(L"The window needs a display (DISPLAY is not set). Give job options for a run "
                       L"without one; -? lists them."));
        return kExitFailed;
    }
    InstallUserInterface();
    RegisterNeuralFilters();
    InstallPrinterCodec();
    InstallProductAppFactory(true);
    const int status = wxEntry(argc, argv);
    return status == 0 ? kExitOk : kExitFailed;
}

} // namespace

int main(int argc, char** argv)
{
    // File names are bytes. Read as UTF-8, with any byte that is not valid UTF-8 kept in a
    // private-use character that turns back into the same byte, so a name in another encoding
    // still opens the file it names instead of a Latin-1 reading of it.
    static wxMBConvUTF8 fileNames(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    wxConvFileName = &fileNames;
    std::vector<wxWCharBuffer> wideArgs;
    std::vector<wchar_t*> wideArgv;
    for (int i = 0; i < argc; ++i)
        wideArgs.push_back(fileNames.cMB2WC(argv[i]));
    for (wxWCharBuffer& a : wideArgs)
        wideArgv.push_back(a.data());
    wideArgv.push_back(nullptr);
    wxArrayString arguments;
    for (int i = 1; i < argc; ++i)
        arguments.Add(wideArgv[size_t(i)]);
    if (ClassifyLaunch(arguments).jobMode) return RunJob(argc, wideArgv.data());
    return RunWindow(argc, wideArgv.data());
}
