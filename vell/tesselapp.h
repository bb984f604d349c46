// The product's application object: the output format the user last chose, the main window,
// the command-line parser, the batch of the run and the numbered setting keys. Every layer
// reaches the batch, the main window and the document manager through it.
#pragma once
#include <cstdint>
#include <wx/cmdline.h>
#include <wx/string.h>
#include "vell/oxappbase.h"

class BatchDoc;
class FilterDoc;
class wxWindow;

class TesselApp : public oxAppBase
{
public:
    TesselApp();
    ~TesselApp() override;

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
    BatchDoc* GetBatch() const { return batch; }
    // Takes ownership; the batch held before is deleted.
    void SetBatch(BatchDoc* newBatch);
    const wxString& GetOutputFormat() const { return outputFormat; }
    void SetOutputFormat(const wxString& key) { outputFormat = key; }
    wxCmdLineParser& GetParser() { return parser; }

private:
    wxString outputFormat;
    wxWindow* mainWindow = nullptr;
    wxCmdLineParser parser;
    BatchDoc* batch = nullptr;
};

// The running application object; null when none is a TesselApp.
TesselApp* GetTesselApp();
