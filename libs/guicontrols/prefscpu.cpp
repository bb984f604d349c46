#include "libs/guicontrols/prefscpu.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/bmpbndl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/fileconf.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "libs/gfxlib/neuralstages.h"
#include "libs/gpucheck/gpuoptimization.h"
#include "libs/guicontrols/base/tcsettingsbagsizer.h"
#include "libs/i18n/translate.h"
#include "libs/misc/oclnetworkpool.h"
#include "libs/settings/settingsstore.h"
#include "libs/wxfuncs/openclloader.h"
#include "zel/zelthread.h"

int32_t PreviewThreadCount = 0;
int32_t SaveThreadCount = 0;
int32_t PreviewPriority = 1;
int32_t SavePriority = 1;

namespace
{
const wchar_t* const kProcessingPath = L"/Processing/";

struct PriorityEntry
{
    const wchar_t* name;
    int32_t value;
};
const PriorityEntry kPriorities[] = {{L"Low", 1}, {L"Normal", 3}, {L"High", 5}};

int (*processorCount)() = nullptr;

int RealProcessorCount()
{
    return ZelThread::GetCPUCount();
}

int32_t& ThreadCountOf(int32_t kind)
{
    return kind == 0 ? PreviewThreadCount : SaveThreadCount;
}

int32_t& PriorityOf(int32_t kind)
{
    return kind == 0 ? PreviewPriority : SavePriority;
}

void ReadCount(wxConfigBase* config, const wchar_t* key, int32_t* value)
{
    long v = 0;
    if (config->Read(key, &v)) *value = int32_t(v);
}

OCLNetworkPool* Pool()
{
    return GetOCLNetworkPool();
}

OpenCLManager* Manager()
{
    OCLNetworkPool* pool = Pool();
    return pool ? pool->manager : nullptr;
}

size_t SupportedCount()
{
    OCLNetworkPool* pool = Pool();
    return pool ? size_t(pool->supported.Count()) : 0;
}

// A speed gauge: an arc of ticks, a needle leaning to the fast end and its hub. Every stroke is
// "#010101" so that the dark look can swap that one colour.
const char* const kSpeedGaugeSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1100 500\" width=\"1100\" height=\"500\">"
    "<path d=\"M 150 470 A 400 400 0 0 1 950 470\" fill=\"none\" stroke=\"#010101\" stroke-width=\"36\"/>"
    "<path d=\"M 720 112 A 400 400 0 0 1 950 470\" fill=\"none\" stroke=\"#d02828\" stroke-width=\"36\"/>"
    "<g stroke=\"#010101\" stroke-width=\"14\">"
    "<line x1=\"210\" y1=\"470\" x2=\"290\" y2=\"470\"/>"
    "<line x1=\"268\" y1=\"250\" x2=\"337\" y2=\"290\"/>"
    "<line x1=\"430\" y1=\"88\" x2=\"470\" y2=\"157\"/>"
    "<line x1=\"550\" y1=\"45\" x2=\"550\" y2=\"125\"/>"
    "<line x1=\"670\" y1=\"88\" x2=\"630\" y2=\"157\"/>"
    "<line x1=\"832\" y1=\"250\" x2=\"763\" y2=\"290\"/>"
    "<line x1=\"890\" y1=\"470\" x2=\"810\" y2=\"470\"/>"
    "</g>"
    "<line x1=\"550\" y1=\"470\" x2=\"800\" y2=\"230\" stroke=\"#010101\" stroke-width=\"28\" stroke-linecap=\"round\"/>"
    "<circle cx=\"550\" cy=\"470\" r=\"48\" fill=\"#010101\"/>"
    "</svg>";
} // namespace

void SetProcessorCountFunction(int (*count)())
{
    processorCount = count;
}

int GetPrefsProcessorCount()
{
    const int n = processorCount ? processorCount() : RealProcessorCount();
    return std::max(n, 1);
}

int32_t ParsePriority(const wxString& text)
{
    for (const PriorityEntry& p : kPriorities)
        if (text == p.name) return p.value;
    return 1;
}

wxString PriorityName(int32_t value)
{
    for (const PriorityEntry& p : kPriorities)
        if (value == p.value) return p.name;
    return kPriorities[0].name;
}

void prefs::LoadProcessingSettings()
{
    std::unique_ptr<wxFileConfig> config(OpenProductConfig());
    if (!config) return;
    config->SetPath(kProcessingPath);
    ReadCount(config.get(), L"PreviewThreads", &PreviewThreadCount);
    ReadCount(config.get(), L"SaveThreads", &SaveThreadCount);
    wxString text;
    config->Read(L"PreviewPriority", &text);
    PreviewPriority = text.empty() ? 1 : ParsePriority(text);
    // A missing save priority follows the preview priority.
    config->Read(L"SavePriority", &text);
    SavePriority = text.empty() ? 1 : ParsePriority(text);
    if (PreviewThreadCount < 0) PreviewThreadCount = 0;
    if (SaveThreadCount < 0) SaveThreadCount = 0;
}

wxChoice* CreateThreadCountChoice(int32_t kind, wxWindow* parent, int32_t current)
{
    auto* choice = new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                wxDefaultValidator, "choice");
    choice->SetToolTip(kind == 0 ? Translate(L"Sets the maximum number of simultaneous calculations for previewing")
                                 : Translate(L"Sets the maximum number of simultaneous calculations for saving"));
    const unsigned n = unsigned(GetPrefsProcessorCount());
    choice->Append(wxString::Format(Translate(L"Autodetect (%u)"), n));
    for (unsigned i = 1; i <= n; ++i)
        choice->Append(wxString::Format(L"%u", i));
    // A stored count beyond this machine's processors names no item: the largest one stands
    // for it, and the stored value stays until the page is confirmed.
    const int32_t last = int32_t(choice->GetCount()) - 1;
    choice->SetSelection(std::clamp<int32_t>(current, 0, last));
    return choice;
}

wxChoice* CreatePriorityChoice(int32_t kind, wxWindow* parent, int32_t current)
{
    auto* choice = new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                wxDefaultValidator, "choice");
    choice->SetToolTip(kind == 0 ? Translate(L"Sets the priority for previewing") : Translate(L"Sets the priority for saving"));
    choice->Append(Translate(L"Low"));
    choice->Append(Translate(L"Normal"));
    choice->Append(Translate(L"High"));
    choice->SetSelection(current == 3 ? 1 : current > 3 ? 2 : 0);
    return choice;
}

PriorityAndThreadsControls::PriorityAndThreadsControls(int32_t k, tcSettingsBagSizer* sizer) : kind(k)
{
    wxWindow* parent = sizer->GetWindow();
    sizer->AddLabel(kind == 0 ? Translate(L"Parallel jobs for previewing:") : Translate(L"Parallel jobs for saving:"));
    threads = CreateThreadCountChoice(kind, parent, ThreadCountOf(kind));
    sizer->AddControl(threads);
    sizer->AddLabel(Translate(L"Priority:"));
    priority = CreatePriorityChoice(kind, parent, PriorityOf(kind));
    sizer->AddControl(priority);
    const int width = std::max(threads->GetBestSize().x, priority->GetBestSize().x);
    const int wide = int(std::lround(width * 1.1));
    threads->SetInitialSize(wxSize(wide, -1));
    priority->SetInitialSize(wxSize(wide, -1));
}

void PriorityAndThreadsControls::Apply()
{
    ThreadCountOf(kind) = std::max(threads->GetSelection(), 0);
    const int sel = priority->GetSelection();
    PriorityOf(kind) = sel == 2 ? 5 : sel == 1 ? 3 : 1;
    std::unique_ptr<wxFileConfig> config(OpenProductConfig());
    if (!config) return;
    config->SetPath(kProcessingPath);
    config->Write(L"PreviewThreads", long(PreviewThreadCount));
    config->Write(L"SaveThreads", long(SaveThreadCount));
    config->Write(L"PreviewPriority", PriorityName(PreviewPriority));
    config->Write(L"SavePriority", PriorityName(SavePriority));
}

wxString GetSpeedGaugeSvg(bool dark)
{
    wxString svg = wxString::FromUTF8(kSpeedGaugeSvg);
    if (dark) svg.Replace("#010101", "#fefefe");
    return svg;
}

oxCpuPrefsPanel::oxCpuPrefsPanel(wxWindow* parent) : tcPrefsPanel(parent)
{
    BuildLayout();
}

oxCpuPrefsPanel::~oxCpuPrefsPanel()
{
    delete previewBlock;
    delete saveBlock;
}

void oxCpuPrefsPanel::CreateControls()
{
    prefs::LoadProcessingSettings();
    tcSettingsBagSizer* s = settingsSizer;
    previewBlock = new PriorityAndThreadsControls(0, s);
    s->AddSeparator();
    saveBlock = new PriorityAndThreadsControls(1, s);
    s->AddSeparator();

    s->AddLabel(Translate(L"GPU acceleration:"));
    gpuCheck = new wxCheckBox(this, wxWindow::NewControlId(),
                              TranslateWithFallback(L"Enable GPU acceleration", L"Use GPU acceleration"),
                              wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
    gpuCheck->Bind(wxEVT_CHECKBOX, &oxCpuPrefsPanel::OnGpuCheckbox, this);
    OpenCLManager* manager = Manager();
    gpuCheck->SetValue(manager && manager->useOpenCL);
    s->AddControl(gpuCheck);

    auto* noticeBox = new wxBoxSizer(wxVERTICAL);
    noticeBox->Add(new wxStaticText(this, wxID_ANY, Translate(L"No supported GPU found."), wxDefaultPosition,
                                    wxDefaultSize, 0, "staticText"),
                   wxSizerFlags().Expand().Border(wxTOP, 5));
    noticeRow = s->GetCurrentRow();
    s->AddSizerTop(noticeBox, 1);

    auto* button = new wxButton(this, wxWindow::NewControlId(), Translate(L"Run GPU speed optimization"),
                                wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
    button->Bind(wxEVT_BUTTON, &oxCpuPrefsPanel::OnRunGpuOptimization, this);
    buttonRow = s->GetCurrentRow();
    s->AddControlFlags(button, wxSizerFlags().CentreVertical().Border(wxBOTTOM | wxRIGHT, 5).ReserveSpaceEvenIfHidden());

    const bool dark = wxSystemSettings::GetAppearance().IsDark();
    const wxScopedCharBuffer svg = GetSpeedGaugeSvg(dark).utf8_str();
    const wxBitmapBundle gauge = wxBitmapBundle::FromSVG(svg.data(), wxSize(165, 75));
    auto* picture = new wxStaticBitmap(this, wxID_ANY, gauge, wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    s->AddLabelWindow(picture, wxSizerFlags().Centre().Border(wxTOP | wxBOTTOM | wxRIGHT, 75 / 4).ReserveSpaceEvenIfHidden());

    devices = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                                 "listBox");
    FillDevices();
    deviceRow = s->GetCurrentRow();
    s->AddControlFlags(devices, wxSizerFlags().Expand().ReserveSpaceEvenIfHidden());

    UpdateGpuControls();
    outerSizer = WrapWithPageMargins(settingsSizer);
}

void oxCpuPrefsPanel::FillDevices()
{
    OCLNetworkPool* pool = Pool();
    OpenCLManager* manager = Manager();
    if (!pool || !manager) return;
    for (uint64_t i = 0; i < pool->supported.Count(); ++i)
    {
        OpenCLDeviceInfo* device = pool->supported[i]->device;
        if (!device) continue;
        const int item = devices->Append(OpenCLManager::GetDeviceInfo(device->handle, device->platformIndex,
                                                                      device->deviceIndex));
        devices->Check(item, manager->IsDeviceEnabled(device));
    }
}

void oxCpuPrefsPanel::UpdateGpuControls()
{
    const bool possible = gpuCheck->GetValue() && SupportedCount() > 0;
    settingsSizer->ShowRow(buttonRow, true);
    settingsSizer->ShowRow(deviceRow, possible);
    if (possible)
    {
        if (devices->IsEmpty()) FillDevices();
        settingsSizer->ShowRow(noticeRow, false);
    }
    else if (gpuCheck->GetValue())
    {
        // Switched on, but no device can do the work: say so instead of pretending.
        gpuCheck->SetValue(false);
        settingsSizer->ShowRow(noticeRow, true);
    }
    else
    {
        settingsSizer->ShowRow(noticeRow, false);
    }
    Layout();
}

void oxCpuPrefsPanel::OnGpuCheckbox(wxCommandEvent&)
{
    if (OCLNetworkPool* pool = Pool()) pool->SetOpenCLEnabled(gpuCheck->GetValue());
    if (gpuCheck->GetValue()) AskGpuOptimization(wxGetTopLevelParent(this));
    OpenCLManager* manager = Manager();
    gpuCheck->SetValue(manager && manager->useOpenCL);
    UpdateGpuControls();
}

void oxCpuPrefsPanel::OnRunGpuOptimization(wxCommandEvent&)
{
    AskAndRunGpuOptimization(wxGetTopLevelParent(this), true, true);
    OpenCLManager* manager = Manager();
    gpuCheck->SetValue(manager && manager->useOpenCL);
    UpdateGpuControls();
}

void oxCpuPrefsPanel::Apply()
{
    previewBlock->Apply();
    saveBlock->Apply();
    OCLNetworkPool* pool = Pool();
    if (!pool) return;
    pool->SetOpenCLEnabled(gpuCheck->GetValue());
    OpenCLManager* manager = pool->manager;
    if (!gpuCheck->GetValue() || !manager) return;
    const uint64_t n = std::min<uint64_t>(devices->GetCount(), pool->supported.Count());
    for (uint64_t i = 0; i < n; ++i)
    {
        OpenCLDeviceInfo* device = pool->supported[i]->device;
        const bool checked = devices->IsChecked(unsigned(i));
        if (device && checked != manager->IsDeviceEnabled(device))
        {
            manager->SetDeviceEnabled(device, checked);
            pool->RebuildNetworks();
        }
    }
}
