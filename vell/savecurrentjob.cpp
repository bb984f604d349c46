/*
 * Saves or prints the batch's job, provided the batch holds exactly one. SaveImageCondAskName asks
 * for name and format and goes on to SaveSingleDocument, where PrintImage and SaveToTempFile join
 * with forPrint set. That function pauses the previews around DoSaveSingleDocument, which puts the
 * target on the job and runs the save dialog. PrintStatus carries the outcome to PrintImage, and
 * PreviewPauseCount lets pauses nest.
 */
#include "vell/savecurrentjob.h"

#include <algorithm>
#include <cmath>

#include <wx/filefn.h>
#include <wx/log.h>

#include "common/jobs/oxupdateviewhint.h"
#include "formats/codecregistry.h"
#include "libs/i18n/translate.h"
#include "libs/settings/settingskeys.h"
#include "libs/settings/settingsstore.h"
#include "libs/units/units.h"
#include "libs/wxapp/printjobtitle.h"
#include "vell/appsettings.h"
#include "vell/batchdoc.h"
#include "vell/services/printservices.h"
#include "vell/services/uiservices.h"
#include "vell/tesselapp.h"
#include "zel/zelimage.h"

// Set to 1 from the print dialog until the run returns, 2 without a single job, for an empty
// output or after a failed print run, 3 when the print dialog returns false, and 0 otherwise; a
// plain save that fails also leaves 0.
int32_t PrintStatus = 0;
int32_t PreviewPauseCount = 0;

namespace
{
const wchar_t kSaveNameChangedCount[] = L"/SaveNameChangedCount";
const wchar_t kResizedTag[] = L"%s (resized)";
const wchar_t kLargeImages[] = L"The selected output format does not support large images.";
const wchar_t kRecommendation[] = L"For this resolution or file size we recommend using PNG or TIFF.";

FilterDoc* SingleJob(TesselApp* app)
{
    if (!app || !app->GetBatch()) return nullptr;
    BatchDoc* batch = app->GetBatch();
    return batch->GetDocCount() == 1 ? batch->GetSingleDoc() : nullptr;
}

// Resumes on every way out of the scope.
class PreviewPause
{
public:
    PreviewPause() { PausePreviews(); }
    ~PreviewPause() { ResumePreviews(); }
    PreviewPause(const PreviewPause&) = delete;
    PreviewPause& operator=(const PreviewPause&) = delete;
};

void ComputePixelSize(FilterDoc* job, double* width, double* height, double* resolution)
{
    oxSizeValue w, h, r;
    w.unit = Units::kPixels;
    h.unit = Units::kPixels;
    r.unit = Units::kPixelsPerInch;
    job->ComputeDestSize(&w, &h, nullptr, nullptr, resolution ? &r : nullptr);
    *width = w.value;
    *height = h.value;
    if (resolution) *resolution = r.value;
}
} // namespace

// Returns false when a dialog is declined, the format cannot hold the image or the save fails.
// Having no single job counts as done and returns true.
bool SaveImageCondAskName(TesselApp* app)
{
    FilterDoc* job = SingleJob(app);
    if (!job) return true;
    wxFileName name = job->GetDisplayFileName();
    int32_t count = 0;
    if (!ProductConfigReadInt(kSaveNameChangedCount, &count)) count = 0;
    // Up to a count of 2 the tag is proposed, so photo becomes "photo (resized)"; at 3 the plain
    // name is proposed.
    if (count <= 2) name.SetName(wxString::Format(wxString(Translate(kResizedTag)), name.GetName()));
    wxString format = app->GetOutputFormat();
    const tc::BasicImageInfo info = job->GetImage().GetBasicInfo(false);
    if (!app->AskSaveFileName(name, format, true)) return false;
    if (!ShowSaveOptionsDialog(app->GetMainWindow(), format, false, info)) return false;

    wxString tag = wxString(Translate(kResizedTag));
    // Leaves the bare tag to search for: "%s (resized)" becomes "(resized)".
    tag.Replace(wxS("%s"), wxString());
    tag.Trim(true).Trim(false);
    // Keeping the tag lowers the count by 1, choosing the source's own path raises it by 2, and
    // another name raises it by 1. The stored count stays within 1 to 3: from 2, the source's path
    // gives 4, stored as 3; from 1, keeping the tag gives 0 and the entry is removed.
    int32_t delta = 1;
    if (!tag.empty() && name.GetName().Contains(tag))
        delta = -1;
    else if (name.SameAs(wxFileName(job->GetFilename())))
        delta = 2;
    const int32_t next = count + delta;
    if (next <= 0)
        ConfigDeleteEntry(kSaveNameChangedCount);
    else if (next != count)
        ProductConfigWriteInt(kSaveNameChangedCount, std::min(next, 3));

    if (format != app->GetOutputFormat())
    {
        app->SetOutputFormat(format);
        SetAppSettingString(kKeyOutputFormat, format);
    }
    // The name count and the format are stored by now, so a refusal here keeps both.
    if (job->IsDestTooLarge() && !FormatSupportsLargeImages(String(format.utf8_str())))
    {
        wxString message(Translate(kLargeImages));
        const int32_t language = GetCurrentLanguage();
        // In a language other than 0 that has no translation of the advice, the first message
        // stands alone.
        if (language == 0 || LookupTranslation(kRecommendation, language))
            message << wxS("\n\n") << Translate(kRecommendation);
        // Passing the text as an argument keeps a percent sign in a translation from being read as
        // a format.
        wxLogError("%s", message);
        return false;
    }
    return SaveSingleDocument(app, name, format, false);
}

bool SaveSingleDocument(TesselApp* app, const wxFileName& file, const wxString& format, bool forPrint)
{
    PreviewPause pause;
    return DoSaveSingleDocument(app, file, format, forPrint);
}

bool DoSaveSingleDocument(TesselApp* app, const wxFileName& file, const wxString& format, bool forPrint)
{
    PrintStatus = 2;
    FilterDoc* job = SingleJob(app);
    if (!job) return true;
    BatchDoc* batch = app->GetBatch();
    PrintStatus = 0;

    wxFileName keptName;
    wxString keptFormat;
    int32_t keptIfNotResizing = 0;
    int32_t keptWhenExists = 0;
    if (forPrint)
    {
        double width = 0, height = 0, resolution = 0;
        ComputePixelSize(job, &width, &height, &resolution);
        // The conversion cuts the fraction, so a width of 0.6 becomes 0 and is refused below.
        const int32_t pixelWidth = int32_t(width);
        const int32_t pixelHeight = int32_t(height);
        // An empty output has no aspect to draw a preview in.
        if (pixelWidth <= 0 || pixelHeight <= 0)
        {
            wxLogError("%s", wxString(Translate(L"The output size is empty: there is nothing to print.")));
            PrintStatus = 2;
            return false;
        }
        // A very wide output still gets a preview of at least one row.
        const int previewHeight = std::max(1, int(std::trunc(height * 800.0 / width)));
        // The width is fixed at 800 and the height follows the aspect: 4000 x 3000 gives 600 rows,
        // while 4000 x 2 gives 0.4, raised to 1.
        ZelImage preview(800, previewHeight, PixelFormat(21));
        oxImage& source = job->GetImage();
        const IntPoint region = source.GetRegionSize();
        source.DrawScaled(FloatRect(0, 0, float(region.x), float(region.y)), preview, 0, 0, 800, previewHeight, 0);
        PrintJobTitle = job->GetOutputFileName().GetName();
        PrintStatus = 1;
        if (!ShowPrintDialog(app->GetMainWindow(), pixelWidth, pixelHeight, &preview, &OnPrintResolutionChanged, job,
                             resolution, resolution))
        {
            PrintStatus = 3;
            return false;
        }
        // A print only borrows the job's name, format and rules, so they are kept for putting back
        // after the run. A plain save leaves the new values on the job.
        keptName = job->GetOutputFileName();
        keptFormat = job->GetOutputFormat();
        keptIfNotResizing = job->GetIfNotResizing();
        keptWhenExists = job->GetWhenFileExists();
    }
    job->SetOutputFileName(file);
    job->SetOutputFormat(format);
    // The file dialog has asked about overwriting already.
    job->SetIfNotResizing(kNotResizingNone);
    job->SetWhenFileExists(kFileExistsOverwrite);
    bool result = false;
    {
        // Nested inside the pause of SaveSingleDocument, this one just raises the count; leaving
        // the block does not yet resume the previews.
        PreviewPause pause;
        result = RunSaveDialog(app->GetMainWindow(), batch, forPrint);
        if (forPrint)
        {
            job->SetOutputFileName(keptName);
            job->SetOutputFormat(keptFormat);
            job->SetIfNotResizing(keptIfNotResizing);
            job->SetWhenFileExists(keptWhenExists);
            PrintStatus = result ? 0 : 2;
        }
    }
    return result;
}

void OnPrintResolutionChanged(FilterDoc* job, double horizontal, double vertical, int32_t* width, int32_t* height)
{
    if (!job) return;
    job->SetValue(oxSizeSettings::kResolution, Units::kPixelsPerInch, horizontal);
    job->SetValue(oxSizeSettings::kSecondResolution, Units::kPixelsPerInch, vertical);
    if (wxDocument* owner = job->GetOwnerDocument())
    {
        owner->Modify(true);
        oxUpdateViewHint hint(4, 6, true);
        owner->UpdateAllViews(nullptr, &hint);
    }
    // Computed after both resolutions are set, so the caller gets the pixel size that follows from
    // them; either output pointer may be null.
    double w = 0, h = 0;
    ComputePixelSize(job, &w, &h, nullptr);
    if (width) *width = int32_t(w);
    if (height) *height = int32_t(h);
}

void PausePreviews()
{
    TesselApp* app = GetTesselApp();
    if (PreviewPauseCount == 0 && app && app->GetMainWindow())
    {
        app->EnableAutoRender(false);
        app->CancelPreview();
    }
    // Counted even without a main window, so that each resume still matches its pause.
    ++PreviewPauseCount;
}

void ResumePreviews()
{
    // Lowered before the test, so only the call matching the outermost pause finds 0 and turns
    // automatic rendering back on.
    --PreviewPauseCount;
    TesselApp* app = GetTesselApp();
    if (PreviewPauseCount == 0 && app && app->GetMainWindow())
    {
        app->EnableAutoRender(true);
        // The navigator renders again once it hears of the change; it comes with the main
        // window's views.
    }
}

FilterDoc* GetCurrentJobDocument()
{
    return SingleJob(GetTesselApp());
}

bool TesselApp::SaveToTempFile()
{
    wxFileName file;
    wxWindow* parent = nullptr;
    return SaveToTempFile(file, parent);
}

// Takes the print path, so the print dialog is shown and the job's own output settings are
// restored. On success the file is left for the caller and parent is set.
bool TesselApp::SaveToTempFile(wxFileName& file, wxWindow*& parent)
{
    if (!SingleJob(this)) return false;
    file = wxFileName(wxFileName::CreateTempFileName(wxFileName::GetTempDir() + wxS("/ox")));
    if (!SaveSingleDocument(this, file, wxS("tif"), true)) return false;
    parent = GetMainWindow();
    return true;
}

int32_t TesselApp::PrintImage()
{
    if (!SingleJob(this)) return 2;
    // CreateTempFileName also creates the file, so the target exists before the run and the
    // overwrite rule set on the job applies to it.
    const wxFileName file(wxFileName::CreateTempFileName(wxFileName::GetTempDir() + wxS("/ox")));
    if (SaveSingleDocument(this, file, wxS("printer"), true))
    {
        // The print is done by now, so a failed removal is neither logged nor changes the result.
        wxLogNull quiet;
        wxRemoveFile(file.GetFullPath());
        return 0;
    }
    return PrintStatus;
}
