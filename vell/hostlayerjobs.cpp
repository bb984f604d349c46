#include "vell/hostlayerjobs.h"

#include <wx/filename.h>
#include <wx/log.h>

#include "formats/codecregistry.h"
#include "libs/i18n/translate.h"
#include "libs/units/units.h"
#include "vell/batchdoc.h"
#include "vell/services/hostservices.h"
#include "vell/services/uiservices.h"
#include "vell/tesselapp.h"

double HostScaleWidthPercent = 100.0;
double HostScaleHeightPercent = 100.0;

namespace
{
bool ContainsIgnoringCase(const Strings& list, const wxString& text)
{
    for (uint64_t i = 0; i < list.Count(); ++i)
        if (wxString::FromUTF8(list[i].c_str()).CmpNoCase(text) == 0) return true;
    return false;
}

void AppendJob(BatchDoc* batch, FilterDoc* job)
{
    batch->GetJobList().Append(job);
    batch->Modify(true);
}
} // namespace

bool StartAutomationBatch(TesselApp* app)
{
    AutomationData* data = GetCurrentAutomationData();
    if (!data || !app || !app->GetBatch()) return false;
    BatchDoc* batch = app->GetBatch();
    FilterDoc* edited = batch->GetSingleDoc();
    if (!edited) return false;
    oxSizeValue width, height;
    width.unit = Units::kPixelPercent;
    height.unit = Units::kPixelPercent;
    edited->GetDestSize(&width, &height);
    HostScaleWidthPercent = width.value;
    HostScaleHeightPercent = height.value;
    const double resolution = edited->GetDestResolution(Units::kPixelsPerInch);
    data->ComputeHostGeometry(HostScaleWidthPercent / 100.0, HostScaleHeightPercent / 100.0, resolution);
    AddHostLayerDocuments(data, batch);
    batch->SetCloseWhenDone(true);
    const bool ok = StartBatch(app);
    if (ok)
    {
        HostCalls::WriteRecordedSettings(edited);
        SetCurrentAutomationData(nullptr);
    }
    return ok;
}

void AddHostLayerDocuments(AutomationData* data, BatchDoc* batch)
{
    TesselApp* app = GetTesselApp();
    if (!data || !batch) return;
    const bool background = data->HasBackgroundLayer();
    const int32_t layers = (background ? 1 : 0) + data->GetLayerCount();
    for (int32_t i = 0; i < layers; ++i)
    {
        const int32_t layer = background ? i : i + 1;
        if (FilterDoc* job = CreateHostLayerDocument(app, batch, layer, -1, -1)) AppendJob(batch, job);
    }
    int32_t skipped = 0;
    for (int32_t j = 0; j < data->GetChannelCount(); ++j)
    {
        if (data->GetChannelAlpha(j) != 1)
        {
            ++skipped;
            continue;
        }
        if (FilterDoc* job = CreateHostLayerDocument(app, batch, 0, j, skipped)) AppendJob(batch, job);
    }
}

tcPsFilterDoc* CreateHostLayerDocument(TesselApp* app, BatchDoc* batch, int32_t layer, int32_t channel,
                                       int32_t skipped)
{
    AutomationData* data = GetCurrentAutomationData();
    if (!data || !batch) return nullptr;
    if (app) app->EnsureDocManager();
    HostCalls::PrepareHostLayerRegion(layer, 1);
    data->ProbeLayer(layer);
    if (layer != 0 && !data->IsLayerUsable(layer))
    {
        auto* placeholder = new tcPsFilterDoc;
        placeholder->SetLayerIndex(layer);
        placeholder->SetChannelIndex(-1);
        placeholder->SetUsable(false);
        placeholder->SetOwnerDocument(batch);
        return placeholder;
    }
    if (channel >= 0)
        data->SelectChannel(channel);
    else
        data->SelectColourChannels();
    // A layer the host cannot hand over is dropped without a word.
    wxLogNull quiet;
    FilterDoc* edited = batch->GetSingleDoc();
    if (!edited) return nullptr;
    auto* job = new tcPsFilterDoc(*edited);
    job->SetLayerIndex(layer);
    job->SetChannelIndex(channel);
    job->SetUsable(true);
    wxString name;
    if (channel >= 0)
    {
        name = wxString::Format(wxString(Translate(L"Alpha channel %u")), unsigned(channel - skipped + 1));
    }
    else
    {
        name = data->GetLayerName(layer);
        if (name.empty()) name = wxS("Layer");
    }
    if (!job->SetSource(wxString::Format(wxS("%d:%s"), int(layer), name), wxS("plugin")))
    {
        delete job;
        return nullptr;
    }
    job->SetOwnerDocument(batch);
    if (layer != 0)
    {
        bool absolute = false;
        for (int e = 0; e < oxSizeSettings::kEntries; ++e)
            if (job->IsSet(e) && Units::IsAbsolute(job->GetUnit(e))) absolute = true;
        if (absolute)
        {
            job->Clear();
            job->SetSizeMode(0);
            job->SetValue(oxSizeSettings::kWidth, Units::kPixelPercent, HostScaleWidthPercent);
            job->SetValue(oxSizeSettings::kHeight, Units::kPixelPercent, HostScaleHeightPercent);
        }
    }
    return job;
}

bool StartBatch(TesselApp* app)
{
    if (!app || !app->GetBatch()) return false;
    BatchDoc* batch = app->GetBatch();
    if (batch->GetWhenFileExists() != kFileExistsUniqueName)
    {
        batch->SetWhenFileExists(kFileExistsUniqueName);
        batch->Modify(true);
    }
    const bool automation = HostCalls::IsAutomationMode();
    if (automation) app->CancelPreview();
    const wxString formatKey = batch->GetOutputFormat();
    Strings extensions;
    if (FormatCodec* codec = FindCodecByExtension(formatKey.utf8_str())) extensions = GetCodecExtensions(*codec);
    DynList<FilterDoc>& jobs = batch->GetJobList();
    for (uint64_t i = 0; i < jobs.Count(); ++i)
    {
        FilterDoc* job = jobs.Get(i);
        wxFileName folder = wxFileName::DirName(batch->GetOutputFolder());
        if (automation)
        {
            job->SetOutputFormat(wxS("plugin"));
        }
        else
        {
            if (batch->GetCreateSubfolders() && job->HasRootFolder())
            {
                const wxFileName below = job->GetSubfolderPath();
                for (const wxString& part : below.GetDirs()) folder.AppendDir(part);
                bool made = folder.DirExists();
                if (!made)
                {
                    // The message below says it for the user, once.
                    wxLogNull quiet;
                    made = folder.Mkdir(0777, wxPATH_MKDIR_FULL);
                }
                if (!made)
                {
                    wxLogError("%s", wxString::Format(wxString(Translate(L"Could not create folder '%s'.")),
                                                      folder.GetFullPath()));
                    return false;
                }
            }
            job->SetOutputDirectory(folder);
            job->SetOutputFormat(formatKey);
        }
        job->SetCreateSubfolders(batch->GetCreateSubfolders());
        wxFileName output = job->GetOutputFileName();
        const wxString sourceExtension = wxFileName(job->GetFilename()).GetExt();
        output.SetExt(ContainsIgnoringCase(extensions, sourceExtension) && !sourceExtension.empty() ? sourceExtension
                                                                                                    : formatKey);
        job->SetOutputFileName(output);
        job->SetIfNotResizing(batch->GetIfNotResizing());
        job->SetWhenFileExists(batch->GetWhenFileExists());
    }
    return RunBatchSaveDialog(app->GetMainWindow(), batch);
}
