// The application base of the maker's image products, over tcApp: start-up tasks that run once
// the event loop is going, the open-file and preview hooks the product fills in, the Save As
// dialog with its remembered folders and its "save options" checkbox, the registration of the
// file-format codecs and the about box.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/panel.h>

#include "libs/wxapp/tcapp.h"

class OpenCLManager;
class tcImageApp;
class wxCheckBox;
class wxFileDialog;
class wxUpdateUIEvent;

// Work the product wants done once the event loop runs. Made on the heap; the queue owns it
// from the moment it takes it and deletes it after running it.
class DoAtStartupTask
{
public:
    explicit DoAtStartupTask(int32_t taskPriority) : priority(taskPriority) {}
    virtual ~DoAtStartupTask() = default;
    virtual void Run(tcImageApp& app) = 0;

    // The highest runs first; equal priorities run in queue order.
    int32_t priority;
};

// Opens a file given at start-up (or by the desktop before the loop ran).
class OpenAtStartupTask : public DoAtStartupTask
{
public:
    OpenAtStartupTask(const wxString& file, int32_t openFlags)
        : DoAtStartupTask(50), path(file), flags(openFlags)
    {
    }
    void Run(tcImageApp& app) override;

    wxString path;
    int32_t flags;
};

class tcImageApp : public tcApp
{
public:
    tcImageApp();
    ~tcImageApp() override;

    // The OpenCL manager first, then the framework's start-up; the start-up tasks are queued to
    // run on the loop's first turn whatever the start-up answered.
    bool OnInit() override;
    // The desktop's open-files request (wxGTK has none of its own): opens the first path that
    // names an existing file and ignores the rest.
    virtual void MacOpenFiles(const wxArrayString& paths);
    // Opens a file as the current job.
    virtual bool OpenFile(const wxString& path, int32_t flags) = 0;
    // Shown as the build date by the about box; empty here.
    virtual wxString GetBuildDate() const;
    virtual void CancelPreview();
    virtual void EnableAutoRender(bool on);
    // Kept for products that want a hook of their own; nothing calls it.
    virtual void SpareHook();
    // Writes the current result to a temporary file.
    virtual bool SaveToTempFile() = 0;
    // 2 here: nothing printed.
    virtual int32_t PrintImage();

    // Queues the task, or runs (and deletes) it at once when the start-up tasks have run.
    void AddStartupTask(DoAtStartupTask* task);
    // Takes a still-queued task out and deletes it; an unknown task is left alone.
    void RemoveStartupTask(DoAtStartupTask* task);

    // The Save As dialog. The format key is an extension ("tif"); an empty key proposes the
    // first writable format. False, with file and key untouched, when cancelled.
    bool AskSaveFileName(wxFileName& file, wxString& formatKey, bool withOptions);

    void ShowAbout(wxWindow* parent, const wxString& productName, const wxString& credits,
                   const wxArrayString& texts);

    int32_t GetSizeUnit() const { return sizeUnit; }
    void SetSizeUnit(int32_t unit) { sizeUnit = unit; }
    int32_t GetDensityUnit() const { return densityUnit; }
    void SetDensityUnit(int32_t unit) { densityUnit = unit; }
    OpenCLManager* GetOpenCLManager() const { return openclManager; }
    // Whether the original image's memory and file sizes are shown (not inside an automation
    // run); set at start-up.
    bool GetShowByteSizes() const { return showByteSizes; }
    void SetShowByteSizes(bool on) { showByteSizes = on; }

private:
    void RunStartupTasks(wxCommandEvent& event);

    int32_t sizeUnit = 0;
    int32_t densityUnit = 0;
    bool showByteSizes = true;
    // The OpenCL devices of the neural methods: made by OnInit, deleted with the application.
    OpenCLManager* openclManager = nullptr;
    std::vector<DoAtStartupTask*> startupTasks;
    bool startupDone = false;
};

// The folder remembered for saving (index 0, setting "FileDirSave") or opening (index 1,
// "FileDir"). False when nothing was stored: the folder is then the user's documents folder,
// which later calls report as remembered.
bool GetFileDir(wxString& folder, int index);
// Remembers the file's folder under the index and stores it.
void SetFileDir(const wxFileName& file, int index);
// For tests only: the next GetFileDir reads the settings again.
void ForgetFileDirs();

// The codecs of the file formats: the toolkit's own image handlers, then raw, TIFF, PNG, JPEG,
// Photoshop, WebP, OpenEXR, BMP, TGA, GIF and the printer. The application registers the host
// codec before and the internal image codec after them.
void RegisterImageCodecs();

// The Save As dialog's extra control: whether the save-options dialog follows. Only the
// formats with save options (JPEG, TIFF, PNG) enable it.
class SavePanel : public wxPanel
{
public:
    explicit SavePanel(wxWindow* fileDialog);
    ~SavePanel() override;

    wxCheckBox* GetCheckBox() const { return check; }
    // The extra-control creator handed to the file dialog.
    static wxWindow* Create(wxWindow* fileDialog);

private:
    void OnUpdateCheck(wxUpdateUIEvent& event);
    static void OnTypeChanged(SavePanel* panel);

    wxFileDialog* dialog;
    wxCheckBox* check;
};
