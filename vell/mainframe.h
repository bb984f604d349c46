// The main window: a resizable modal dialog with, on the left in a scrolling column, the
// collapsible original-image pane (with the navigator's overview), the destination-size view and
// the method view; on the right the preview with a progress gauge under it; OK, About and Cancel
// at the bottom. It owns the views of the batch, routes the navigator's menu commands, and when
// it closes stores its geometry and units and tears down the views, the batch and the document
// manager.
#pragma once
#include <cstdint>
#include <wx/dialog.h>
#include <wx/docview.h>
#include <wx/panel.h>

#include "vell/services/uiservices.h"

class BatchDoc;
class MainFrame;
class wxButton;
class wxCollapsiblePaneEvent;
class wxGauge;
class wxTimer;
class wxTimerEvent;

// The menu commands the main window answers (the toolkit's undo, redo, help and preferences
// ids and the navigator's own).
enum MainMenuId : int
{
    kMenuUndo = 5007,
    kMenuRedo = 5008,
    kMenuHelp = 5009,
    kMenuPreferences = 5022,
    kMenuSelectionTool = 6268,
    kMenuCropToSelection = 6269,
    kMenuClearSelection = 6270,
    kMenuFlipHorizontal = 6271,
    kMenuFlipVertical = 6272,
    kMenuRotateLeft = 6273,
    kMenuRotateRight = 6274,
    kMenuResetImage = 6275,
    kMenuRenderNow = 6277,
    kMenuAutoPreview = 6278,
    kMenuCheckForUpdates = 6279,
    kMenuSupportPage = 6281,
    kMenuHomePage = 6282,
};

constexpr int kRenderCheckTimerId = 6307;
constexpr int kPreviewGaugeRange = 1000;

// The batch's view in the main window; it draws nothing and needs no updates.
class oxFrameView : public wxView
{
public:
    explicit oxFrameView(MainFrame* owner) : frame(owner) {}
    ~oxFrameView() override;
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView*, wxObject*) override {}
    // Shows the batch; null detaches.
    void AttachBatch(BatchDoc* batch);
    MainFrame* GetFrame() const { return frame; }

private:
    MainFrame* frame;
};

// The whole layout of the main window; it makes the views and stores them in the frame.
class MainPanel : public wxPanel
{
public:
    explicit MainPanel(MainFrame* frame);
};

class MainFrame : public wxDialog
{
public:
    MainFrame(wxWindow* parent, const wxPoint& position, const wxSize& size);
    ~MainFrame() override;

    PreviewNavigator* GetNavigator() const { return navigator; }
    OriginalImageView* GetOriginalView() const { return originalView; }
    DestSizeView* GetDestSizeView() const { return destSizeView; }
    MethodView* GetMethodView() const { return methodView; }
    oxFrameView* GetFrameView() const { return frameView; }
    wxButton* GetOkButton() const { return okButton; }
    wxButton* GetAboutButton() const { return aboutButton; }
    wxButton* GetCancelButton() const { return cancelButton; }
    wxGauge* GetGauge() const { return gauge; }
    wxTimer* GetTimer() const { return timer; }
    MainPanel* GetMainPanel() const { return mainPanel; }
    // The window name the geometry is stored under.
    static wxString GeometryName();

    // Hands the batch to every view (null detaches them).
    static void AttachBatch(MainFrame* frame, BatchDoc* batch);
    // Switches the navigator's automatic preview; with save, on removes the stored choice (the
    // default applies) and off stores false.
    static void SetAutoPreview(MainFrame* frame, bool on, bool save);
    static void ResetPreviewProgress(MainFrame* frame);
    static void ClearPreviewProgress(MainFrame* frame);
    // fraction 0..1 of the gauge's range, cut to an integer.
    static void SetPreviewProgress(MainFrame* frame, double fraction);

private:
    friend class MainPanel;

    void OnClose(wxCloseEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnOK();
    void OnMenu(wxCommandEvent& event);
    void OnPaneChanged(wxCollapsiblePaneEvent& event);
    void OnTimer(wxTimerEvent& event);
    void DeleteViews();

    PreviewNavigator* navigator = nullptr;
    OriginalImageView* originalView = nullptr;
    DestSizeView* destSizeView = nullptr;
    MethodView* methodView = nullptr;
    oxFrameView* frameView = nullptr;
    wxButton* okButton = nullptr;
    wxButton* aboutButton = nullptr;
    wxButton* cancelButton = nullptr;
    wxGauge* gauge = nullptr;
    wxTimer* timer = nullptr;
    MainPanel* mainPanel = nullptr;
    wxWindow* scrolledPanel = nullptr;
    bool closing = false;
    bool closed = false;

    wxDECLARE_EVENT_TABLE();
};

// The title: the application's display title, with " Exporter" (translated) in export mode.
void UpdateMainWindowTitle();
