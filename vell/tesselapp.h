// The product's application object: the output format the user last chose, the main window,
// the command-line parser, the batch of the run and the numbered setting keys. Every layer
// reaches the batch, the main window and the document manager through it. Its start-up decides
// the run: the about box alone, a recorded host run without a window, or the main window.
#pragma once
#include <cstdint>
#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/string.h>
#include "vell/oxappbase.h"

class BatchDoc;
class FilterDoc;
class MainFrame;
class wxWindow;

// The host document's name, made at start-up (empty in automation and standalone runs); owned
// by the application object.
extern wxFileName* HostDocumentName;
// Milliseconds since 1970 when the start-up began.
extern int64_t StartTime;
// An address inside this module, set first thing at start-up; the bundle path is found from it.
extern const void* ModuleImageHandle;
// Whether the original image's memory and file sizes are shown.
extern bool ShowImageSizeDetails;

// How the application runs: on its own, or inside the host as the automation or the export
// plug-in.
enum class RunMode
{
    standalone,
    automation,
    exporter,
};
RunMode GetRunMode();

class TesselApp : public oxAppBase
{
public:
    TesselApp();
    ~TesselApp() override;

    int OnExit() override;
    void MacOpenFiles(const wxArrayString& paths) override;
    bool OnAppInit() override;
    wxWindow* GetMainWindow() const override { return mainWindow; }
    int32_t GetProductId() const override { return 25; }
    wxString GetVersionString() const override;
    bool OpenFile(const wxString& path, int32_t flags) override;
    void CancelPreview() override;
    void EnableAutoRender(bool on) override;
    void SpareHook() override {}
    bool SaveToTempFile() override;
    // Renders the current job to a new temporary TIFF file; on success the file's name and
    // the window to parent what follows.
    bool SaveToTempFile(wxFileName& file, wxWindow*& parent);
    int32_t PrintImage() override;

    // The main window is not owned (the toolkit destroys it).
    void SetMainWindow(wxWindow* window) { mainWindow = window; }
    // The main window as the product's frame; null before it is made and after it is gone.
    MainFrame* GetMainFrame() const;
    BatchDoc* GetBatch() const { return batch; }
    // Takes ownership; the batch held before is deleted.
    void SetBatch(BatchDoc* newBatch);
    const wxString& GetOutputFormat() const { return outputFormat; }
    void SetOutputFormat(const wxString& key) { outputFormat = key; }
    wxCmdLineParser& GetParser() { return parser; }
    // What the start-up opens once the loop runs: the host image, or the paths given on the
    // command line.
    const wxArrayString& GetFilesToOpen() const { return filesToOpen; }

    // Shows the main window modally, then closes it with force and destroys it.
    void ShowMainWindowModal();
    // Runs the recorded host batch, drops the batch and the document manager and ends the loop.
    bool RunRecordedBatchAndExit();
    void RecreateNetworkPool();

private:
    wxString outputFormat;
    wxWindow* mainWindow = nullptr;
    wxCmdLineParser parser;
    BatchDoc* batch = nullptr;
    wxArrayString filesToOpen;
};

// The running application object; null when none is a TesselApp.
TesselApp* GetTesselApp();

// The start-up reminder of the update check: when the user wants to check now, the main
// window gets the check-for-updates command.
class ShowCheckForUpdatesTask : public DoAtStartupTask
{
public:
    ShowCheckForUpdatesTask() : DoAtStartupTask(0) {}
    void Run(tcImageApp& app) override;
};

// The standalone start-up's paths, handed to the toolkit's open-files request once the loop
// runs.
class OpenPathsAtStartupTask : public DoAtStartupTask
{
public:
    explicit OpenPathsAtStartupTask(const wxArrayString& list) : DoAtStartupTask(50), paths(list) {}
    void Run(tcImageApp& app) override;

    wxArrayString paths;
};
