// What the shell opens of the user interface: the save options of a format, the save/progress
// dialog for one job or the whole batch, the views the main window lays out (the preview
// navigator with its tool window, the original-image view, the destination-size view and the
// method view) and the preferences dialog. The user interface installs its own at start-up;
// the stand-ins show no options, run the jobs under a plain progress dialog and lay out plain
// panels that name the view that will stand there.
#pragma once
#include <cstdint>
#include <wx/string.h>
#include "formats/imageinfo.h"

class BatchDoc;
class Filter;
class wxWindow;

// What the main window does with each of its views. A view shows the batch's current job and
// follows the batch's updates while it is attached. The main window deletes its views when it
// closes, before its own windows go; a view's window may then be destroyed by the view or be
// left to its parent window, and the main window never touches it again.
class MainWindowView
{
public:
    virtual ~MainWindowView() = default;
    // The window the main window puts into its layout.
    virtual wxWindow* GetWindow() = 0;
    // Shows the batch and follows its updates; null detaches.
    virtual void AttachBatch(BatchDoc* batch) = 0;
};

// The original image: its size, resolution and (when the application shows them) byte sizes.
class OriginalImageView : public MainWindowView
{
};

// The destination size of the current job.
class DestSizeView : public MainWindowView
{
public:
    // Selects the unit (a unit code) in the print-size and resolution choices.
    virtual void SetSizeUnit(int32_t unit) = 0;
    virtual void SetResolutionUnit(int32_t unit) = 0;
};

// The resize method with its settings and presets.
class MethodView : public MainWindowView
{
public:
    // A new copy of the chosen method with its settings, which the caller deletes; null when
    // none is chosen.
    virtual Filter* GetSelectedMethod() = 0;
};

// The preview of the current job. GetWindow is the preview itself (the right-hand column of
// the main window); the navigation window is the overview beside the original-image view.
class PreviewNavigator : public MainWindowView
{
public:
    // Null when the navigator has none.
    virtual wxWindow* GetNavigationWindow() = 0;
    // The tool window with the selection, crop, flip and rotate tools when withTools is set,
    // else without them.
    virtual void CreateToolWindow(bool withTools) = 0;
    virtual void AddExposureControl() = 0;

    // Rendering: the background render is cancelled, started now, and its results taken over
    // by the check (called from the main window's timer on the GUI thread).
    virtual void CancelRender() = 0;
    virtual void StartRender() = 0;
    virtual void CheckRenderStatus() = 0;
    // The delayed automatic render after a change.
    virtual void EnableAutoRender(bool on) = 0;
    // The automatic preview of the whole visible area.
    virtual void SetAutoPreview(bool on) = 0;
    virtual bool GetAutoPreview() const = 0;
    // Draws the view again (quick: from what is already rendered).
    virtual void UpdateView(bool quick) = 0;

    // The navigator's tools and its edits of the current job.
    virtual void UseSelectionTool(int32_t tool) = 0;
    virtual void ClearSelection() = 0;
    // extend: the crop keeps the output's pixel size and extends the scale.
    virtual void CropToSelection(bool extend) = 0;
    virtual void FlipHorizontal() = 0;
    virtual void FlipVertical() = 0;
    virtual void RotateLeft() = 0;
    virtual void RotateRight() = 0;
    virtual void ResetImage() = 0;
};

struct UiServices
{
    bool (*showSaveOptionsDialog)(wxWindow* parent, const wxString& formatKey, bool force,
                                  const tc::BasicImageInfo& info);
    bool (*runSaveDialog)(wxWindow* parent, BatchDoc* batch, bool forPrint);
    bool (*runBatchSaveDialog)(wxWindow* parent, BatchDoc* batch);
    // The main window's views; each call makes a new one that the caller deletes.
    PreviewNavigator* (*createPreviewNavigator)(wxWindow* parent, int navWidth, int navHeight,
                                                wxWindow* navigationParent);
    OriginalImageView* (*createOriginalView)(wxWindow* parent, int32_t flags);
    DestSizeView* (*createDestSizeView)(wxWindow* parent, bool exportMode);
    MethodView* (*createMethodView)(wxWindow* parent);
    // Modal; the pages store what the user confirmed.
    void (*showPreferencesDialog)(wxWindow* parent);
    // The stored preferences read into the settings they govern, at start-up (before the
    // network pool) and once the batch is attached (the processing settings).
    void (*loadPreferences)();
    void (*loadProcessingSettings)();
};

// True when confirmed or not shown.
bool ShowSaveOptionsDialog(wxWindow* parent, const wxString& formatKey, bool force,
                           const tc::BasicImageInfo& info);
// Saves the batch's single job; true when it succeeded.
bool RunSaveDialog(wxWindow* parent, BatchDoc* batch, bool forPrint);
// Runs every job of the batch; true when all of them succeeded.
bool RunBatchSaveDialog(wxWindow* parent, BatchDoc* batch);

// The main window's views through the installed factories. The navigation window of the
// navigator is made on navigationParent, at navWidth x navHeight.
PreviewNavigator* CreatePreviewNavigator(wxWindow* parent, int navWidth, int navHeight,
                                         wxWindow* navigationParent);
OriginalImageView* CreateOriginalView(wxWindow* parent, int32_t flags);
DestSizeView* CreateDestSizeView(wxWindow* parent, bool exportMode);
MethodView* CreateMethodView(wxWindow* parent);
void ShowPreferencesDialog(wxWindow* parent);
void LoadPreferences();
void LoadProcessingSettings();

// The table in use (an installer copies it and changes its own entries).
const UiServices& GetUiServices();
// The table is copied; null puts the stand-ins back, and so does a null entry for itself.
void SetUiServices(const UiServices* services);
