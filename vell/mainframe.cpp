#include "vell/mainframe.h"

#include <algorithm>
#include <cmath>

#include <wx/button.h>
#include <wx/collpane.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/timer.h>

#include "common/jobs/filterdoc.h"
#include "common/jobs/tccommandprocessor.h"
#include "libs/guicontrols/base/forcerelayout.h"
#include "libs/guicontrols/base/oxcollapsiblepane.h"
#include "libs/i18n/translate.h"
#include "libs/settings/settingskeys.h"
#include "libs/settings/settingsstore.h"
#include "libs/settings/tcproduct.h"
#include "libs/settings/weblinks.h"
#include "libs/units/units.h"
#include "libs/wxapp/assignmnemonics.h"
#include "vell/appsettings.h"
#include "vell/batchdoc.h"
#include "vell/hostlayerjobs.h"
#include "vell/savecurrentjob.h"
#include "vell/services/updateservices.h"
#include "vell/tesselapp.h"
#include "vell/windowgeometry.h"

namespace
{
// The unit whose short (or long) name the text is, among the units of the category; false for
// any other text, which leaves the unit as it was.
bool FindNamedUnit(const wxString& text, int category, int32_t* unit)
{
    if (text.empty()) return false;
    for (int u = Units::kPixelPercent; u <= Units::kNone; ++u)
    {
        if (!Units::IsInCategory(u, category)) continue;
        if (Units::GetName(u, true).IsSameAs(text, false) || Units::GetName(u, false).IsSameAs(text, false))
        {
            *unit = u;
            return true;
        }
    }
    return false;
}

FilterDoc* CurrentJob()
{
    TesselApp* app = GetTesselApp();
    BatchDoc* batch = app ? app->GetBatch() : nullptr;
    return batch ? batch->GetCurrentDocument() : nullptr;
}

// The version text the check-for-updates command passes, computed once.
const wxString& UpdateCheckVersion()
{
    static const wxString version = GetTesselApp() ? GetTesselApp()->GetVersionString() : wxString();
    return version;
}
} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrame, wxDialog)
    EVT_CLOSE(MainFrame::OnClose)
    EVT_BUTTON(wxID_ANY, MainFrame::OnButton)
    EVT_COLLAPSIBLEPANE_CHANGED(wxID_ANY, MainFrame::OnPaneChanged)
    EVT_MENU(wxID_ANY, MainFrame::OnMenu)
    EVT_TIMER(wxID_ANY, MainFrame::OnTimer)
wxEND_EVENT_TABLE()
// clang-format on

oxFrameView::~oxFrameView()
{
    AttachBatch(nullptr);
}

void oxFrameView::AttachBatch(BatchDoc* batch)
{
    if (wxDocument* doc = GetDocument())
    {
        doc->RemoveView(this);
        SetDocument(nullptr);
    }
    if (batch) SetDocument(batch);
}

MainPanel::MainPanel(MainFrame* frame)
    : wxPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, wxS("panel"))
{
    const RunMode mode = GetRunMode();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                              wxS("staticLine")),
             0, wxEXPAND);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    top->Add(row, 3, wxEXPAND | wxLEFT | wxRIGHT, 4);
    top->AddSpacer(2);

    // Left column: the scrolling views, then the buttons.
    auto* left = new wxBoxSizer(wxVERTICAL);
    row->Add(left, 0, wxEXPAND | wxRIGHT, 4);
    auto* scrolled = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL, wxS("panel"));
    scrolled->SetScrollRate(0, 16);
    frame->scrolledPanel = scrolled;
    left->Add(scrolled, 1);
    left->AddSpacer(4);

    auto* views = new wxBoxSizer(wxVERTICAL);
    auto* pane = new oxCollapsiblePane(scrolled, wxID_ANY, Translate(L"Original Image"), wxS("Original Image"));
    views->Add(pane, 0, wxEXPAND);
    wxWindow* paneWindow = pane->GetPane();

    // Right column: the preview, with the gauge under it.
    frame->navigator = CreatePreviewNavigator(this, 149, 100, paneWindow);
    frame->navigator->CreateToolWindow(mode != RunMode::automation);
    frame->navigator->AddExposureControl();

    frame->originalView = CreateOriginalView(paneWindow, 0);
    auto* paneRow = new wxBoxSizer(wxHORIZONTAL);
    paneRow->Add(frame->originalView->GetWindow(), 1, wxEXPAND | wxRIGHT, 2);
    if (wxWindow* navigation = frame->navigator->GetNavigationWindow())
        paneRow->Add(navigation, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL);
    paneWindow->SetSizer(paneRow);

    frame->destSizeView = CreateDestSizeView(scrolled, mode == RunMode::exporter);
    views->Add(frame->destSizeView->GetWindow(), 0, wxEXPAND);
    frame->methodView = CreateMethodView(scrolled);
    views->Add(frame->methodView->GetWindow(), 1, wxEXPAND);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(views, 1, wxEXPAND | wxRIGHT, 8);
    scrolled->SetSizer(outer);
    scrolled->FitInside();

    auto* buttons = new wxFlexGridSizer(3);
    for (int column = 0; column < 3; ++column)
        buttons->AddGrowableCol(column, 1);
    frame->okButton = new wxButton(this, wxID_OK, TranslateLabel(L"OK"), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, wxS("button"));
    frame->aboutButton = new wxButton(this, wxID_ANY, TranslateLabel(L"About"), wxDefaultPosition, wxDefaultSize, 0,
                                      wxDefaultValidator, wxS("button"));
    frame->cancelButton = new wxButton(this, wxID_CANCEL, TranslateLabel(L"Cancel"), wxDefaultPosition,
                                       wxDefaultSize, 0, wxDefaultValidator, wxS("button"));
    buttons->Add(frame->okButton, 0, wxALIGN_LEFT);
    buttons->Add(frame->aboutButton, 0, wxALIGN_CENTER_HORIZONTAL);
    buttons->Add(frame->cancelButton, 0, wxALIGN_RIGHT);
    left->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    left->AddSpacer(12);

    auto* right = new wxBoxSizer(wxVERTICAL);
    row->Add(right, 1, wxEXPAND);
    auto* previewRow = new wxBoxSizer(wxHORIZONTAL);
    previewRow->Add(frame->navigator->GetWindow(), 1, wxEXPAND);
    right->Add(previewRow, 1, wxEXPAND);
    frame->gauge = new wxGauge(this, wxID_ANY, kPreviewGaugeRange, wxDefaultPosition,
                               wxSize(-1, wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this)),
                               wxGA_HORIZONTAL | wxGA_SMOOTH, wxDefaultValidator, wxS("gauge"));
    right->Add(frame->gauge, 0, wxEXPAND | wxTOP | wxBOTTOM, 2);
    SetSizer(top);
}

MainFrame::MainFrame(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxDialog(parent, wxID_ANY, wxString(), position, size,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER, wxS("dialog"))
{
    mainPanel = new MainPanel(this);
    closing = false;

    if (TesselApp* app = GetTesselApp())
    {
        wxString text;
        int32_t unit = 0;
        if (GetAppSettingString(kKeySizeUnit, &text, wxString()) &&
            FindNamedUnit(text, Units::GetSizeCategory(), &unit))
        {
            app->SetSizeUnit(unit);
            destSizeView->SetSizeUnit(unit);
        }
        text.clear();
        if (GetAppSettingString(kKeyDensityUnit, &text, wxString()) &&
            FindNamedUnit(text, Units::kCategoryResolution, &unit))
        {
            app->SetDensityUnit(unit);
            destSizeView->SetResolutionUnit(unit);
        }
    }

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(mainPanel, 1, wxEXPAND);
    SetSizer(sizer);
    Fit();
    sizer->SetSizeHints(this);

    const wxRect area = wxDisplay().GetClientArea();
    SetSize(std::min(area.width, 800), std::min(area.height, 700));

    AssignMnemonics(mainPanel, wxString());
    gauge->SetValue(0);

    timer = new wxTimer(this, kRenderCheckTimerId);
    timer->Start(300);

    frameView = new oxFrameView(this);
    RestoreWindowGeometry(this, false, GeometryName());
}

MainFrame::~MainFrame()
{
    // A window destroyed without its close (a failed start-up) still lets its views go first.
    if (timer) timer->Stop();
    delete timer;
    timer = nullptr;
    DeleteViews();
    if (TesselApp* app = GetTesselApp(); app && app->GetMainWindow() == this) app->SetMainWindow(nullptr);
}

wxString MainFrame::GeometryName()
{
    switch (GetRunMode())
    {
    case RunMode::automation:
        return wxS("Automation");
    case RunMode::exporter:
        return wxS("Export");
    case RunMode::standalone:
        break;
    }
    return wxS("Standalone");
}

void MainFrame::AttachBatch(MainFrame* frame, BatchDoc* batch)
{
    if (!frame) return;
    if (frame->navigator) frame->navigator->AttachBatch(batch);
    if (frame->frameView) frame->frameView->AttachBatch(batch);
    if (frame->originalView) frame->originalView->AttachBatch(batch);
    if (frame->destSizeView) frame->destSizeView->AttachBatch(batch);
    if (frame->methodView) frame->methodView->AttachBatch(batch);
}

void MainFrame::SetAutoPreview(MainFrame* frame, bool on, bool save)
{
    if (save)
    {
        if (on)
        {
            if (TesselApp* app = GetTesselApp(); app && app->GetSettingsKeys())
                app->GetSettingsKeys()->Remove(kKeyAutoPreview);
        }
        else
            SetAppSettingBool(kKeyAutoPreview, false);
    }
    if (frame && frame->navigator) frame->navigator->SetAutoPreview(on);
}

void MainFrame::ResetPreviewProgress(MainFrame* frame)
{
    if (frame && frame->gauge) frame->gauge->SetValue(0);
}

void MainFrame::ClearPreviewProgress(MainFrame* frame)
{
    if (frame && frame->gauge) frame->gauge->SetValue(0);
}

void MainFrame::SetPreviewProgress(MainFrame* frame, double fraction)
{
    if (!frame || !frame->gauge) return;
    frame->gauge->SetValue(int(std::trunc(kPreviewGaugeRange * fraction)));
}

void MainFrame::DeleteViews()
{
    AttachBatch(this, nullptr);
    delete navigator;
    navigator = nullptr;
    delete frameView;
    frameView = nullptr;
    delete originalView;
    originalView = nullptr;
    delete destSizeView;
    destSizeView = nullptr;
    delete methodView;
    methodView = nullptr;
}

void MainFrame::OnClose(wxCloseEvent& event)
{
    // A close that arrives while this one runs (a dialog of its own pumps events) is dropped,
    // and so is anything after the teardown.
    if (closing) return;
    if (!closed)
    {
        closing = true;
        if (timer)
        {
            timer->Stop();
            delete timer;
            timer = nullptr;
        }
        TesselApp* app = GetTesselApp();
        if (app)
        {
            SetAppSettingString(kKeySizeUnit, Units::GetName(app->GetSizeUnit(), true));
            SetAppSettingString(kKeyDensityUnit, Units::GetName(app->GetDensityUnit(), true));
        }
        if (navigator) navigator->CancelRender();
        SaveWindowGeometry(this, GeometryName());
        DeleteViews();
        if (app)
        {
            app->SetBatch(nullptr);
            app->SetDocManager(nullptr);
        }
        closed = true;
        closing = false;
    }
    event.Skip();
}

void MainFrame::OnButton(wxCommandEvent& event)
{
    if (event.GetId() == wxID_CANCEL)
    {
        // The Cancel button, and the toolkit's own close, which sends Cancel too: the render
        // stops and the dialog ends as the toolkit ends it.
        if (navigator) navigator->CancelRender();
        event.Skip();
        return;
    }
    if (okButton && event.GetEventObject() == okButton)
    {
        OnOK();
        return;
    }
    if (aboutButton && event.GetEventObject() == aboutButton)
    {
        if (TesselApp* app = GetTesselApp())
            app->ShowAbout(this, app->GetProductName(), wxS("Tessel: Telmarc"), wxArrayString());
        return;
    }
    event.Skip();
}

void MainFrame::OnOK()
{
    TesselApp* app = GetTesselApp();
    if (!app) return;
    if (GetRunMode() == RunMode::automation)
    {
        StartAutomationBatch(app);
        if (navigator) navigator->CancelRender();
        EndModal(wxID_OK);
        return;
    }
    // Export mode, and the standalone window, which exports like it.
    if (!SaveImageCondAskName(app)) return;
    if (navigator) navigator->CancelRender();
    EndModal(wxID_OK);
}

void MainFrame::OnMenu(wxCommandEvent& event)
{
    FilterDoc* job = CurrentJob();
    switch (event.GetId())
    {
    case kMenuUndo:
        if (job) job->GetProcessor()->Undo();
        return;
    case kMenuRedo:
        if (job) job->GetProcessor()->Redo();
        return;
    case kMenuHelp:
        ShowHelp();
        return;
    case kMenuPreferences:
    {
        const bool dark = wxSystemSettings::GetAppearance().IsDark();
        ShowPreferencesDialog(this);
        if (navigator && wxSystemSettings::GetAppearance().IsDark() != dark) navigator->UpdateView(true);
        return;
    }
    case kMenuCheckForUpdates:
        if (TesselApp* app = GetTesselApp())
            DoCheckForUpdatesDialog(app->GetAppName(), UpdateCheckVersion(), GetInstallationBuildCode(), wxString());
        return;
    case kMenuSupportPage:
        OpenSupportPage(kRunningProductId);
        return;
    case kMenuHomePage:
        OpenHomePage();
        return;
    case kMenuAutoPreview:
        SetAutoPreview(this, event.IsChecked(), true);
        return;
    default:
        break;
    }
    if (!navigator)
    {
        event.Skip();
        return;
    }
    switch (event.GetId())
    {
    case kMenuSelectionTool:
        navigator->UseSelectionTool(0);
        return;
    case kMenuCropToSelection:
        navigator->CropToSelection(true);
        return;
    case kMenuClearSelection:
        navigator->ClearSelection();
        return;
    case kMenuFlipHorizontal:
        navigator->FlipHorizontal();
        return;
    case kMenuFlipVertical:
        navigator->FlipVertical();
        return;
    case kMenuRotateLeft:
        navigator->RotateLeft();
        return;
    case kMenuRotateRight:
        navigator->RotateRight();
        return;
    case kMenuResetImage:
        navigator->ResetImage();
        return;
    case kMenuRenderNow:
        navigator->StartRender();
        return;
    default:
        event.Skip();
    }
}

void MainFrame::OnPaneChanged(wxCollapsiblePaneEvent&)
{
    ForceRelayout(mainPanel);
}

void MainFrame::OnTimer(wxTimerEvent& event)
{
    if (event.GetId() != kRenderCheckTimerId)
    {
        event.Skip();
        return;
    }
    if (navigator) navigator->CheckRenderStatus();
}

void UpdateMainWindowTitle()
{
    TesselApp* app = GetTesselApp();
    if (!app || !app->GetMainWindow()) return;
    wxString title = GetTitleText(*app);
    if (GetRunMode() == RunMode::exporter) title += wxS(" ") + wxString(Translate(L"Exporter"));
    if (MainFrame* frame = app->GetMainFrame()) frame->SetTitle(title);
}
