/*
 * Decides before a run whether anything is to be filtered, and afterwards whether the finished
 * file is kept. PrepareOutput applies the policy for an unchanged size first, because it can
 * change the output name that the policy for existing files then tests. When it returns false the
 * base class runs no method; when it returns true, DoProcessCleanUp later commits or aborts the
 * file the run has begun.
 */
#include "common/jobs/resizesavebase.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "common/filter.h"
#include "common/jobs/filterdoc.h"
#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "formats/outputfile.h"
#include "libs/i18n/translate.h"
#include "zel/zelfile.h"
#include "zel/zellog.h"

wxString ResizeSaveBase::GetOutputPath() const
{
    return document ? document->GetOutputFullPath() : wxString();
}

bool ResizeSaveBase::PrepareOutput()
{
    const tc::BasicImageInfo source = document->GetImage().GetBasicInfo(false);
    int32_t w = 0, h = 0;
    document->GetDestPixelSize(w, h);
    bool copyOriginal = false;
    // Both sides must match exactly: 1000 x 800 to 1000 x 801 is an ordinary resize.
    if (source.GetWidth() == w && source.GetHeight() == h)
    {
        switch (document->GetIfNotResizing())
        {
        case kNotResizingSkip:
            SetOutcome(JobOutcome::skipped,
                       wxString::Format(Translate(L"'%s' has the requested size already; nothing was written."),
                                        document->GetFilename()));
            return false;
        case kNotResizingCopyOriginal:
        {
            wxFileName name = document->GetOutputFileName();
            // The bytes are copied unchanged, so the copy takes the source's full name with its
            // extension, whatever output format was chosen.
            name.SetFullName(wxFileName(document->GetFilename()).GetFullName());
            document->SetOutputFileName(name);
            copyOriginal = true;
            break;
        }
        case kNotResizingSaveAsFormat:
        {
            // Re-encode pixel for pixel with the simplest method and no sharpening.
            ZelLockGuard guard(jobLock, __LINE__, __FILE__);
            // This replaces the clone made by Run, not the document's method. Without the preset
            // the new method keeps its initial settings; with it, the loop ends at the shorter of
            // the two lists.
            methodCopy.reset(CreateSimplestMethod());
            if (methodCopy)
                if (oxMethodPreset* preset = FindPreset(methodCopy.get(), L"without unsharp masking", false))
                    for (uint64_t i = 0; i < methodCopy->GetCount() && i < preset->GetCount(); ++i)
                        methodCopy->SetSetting(int64_t(i), *preset->GetSetting(i));
            break;
        }
        default:
            break;
        }
    }
    if (document->OutputFileExists())
    {
        switch (document->GetWhenFileExists())
        {
        case kFileExistsSkip:
            SetOutcome(JobOutcome::skipped,
                       wxString::Format(Translate(L"The output file '%s' exists already and was left as it is."),
                                        document->GetOutputFullPath()));
            return false;
        case kFileExistsUniqueName:
        {
            wxFileName name = document->GetOutputFileName();
            const wxString base = name.GetName();
            const wxString ext = name.GetExt();
            // Each try starts from the original base name: photo.jpg becomes photo1.jpg, then
            // photo2.jpg, not photo12.jpg.
            for (int n = 1; document->OutputFileExists(); ++n)
            {
                name.SetFullName(wxString::Format(L"%s%d.%s", base, n, ext));
                document->SetOutputFileName(name);
            }
            break;
        }
        default:
            break;
        }
    }
    if (copyOriginal)
    {
        // The copy goes through the temporary name as a written file does, so a copy that
        // breaks off leaves an earlier file under the output name as it was.
        const wxString from = document->GetFilename();
        OutputFile copy(document->GetOutputFullPath());
        ZelFile* file = copy.Begin(IsOutputDifferentFromSource(document->GetOutputFileName(), from),
                                   document->GetWhenFileExists() == kFileExistsOverwrite);
        if (!file)
        {
            SetOutcome(JobOutcome::failed, copy.GetError());
            return false;
        }
        // wxCopyFile opens the temporary path by itself, so the handle from Begin is closed first.
        file->Close();
        bool copied = false;
        {
            // Silences the messages wxWidgets would log; the outcome reports the failure instead.
            wxLogNull quiet;
            copied = wxCopyFile(from, copy.GetTempPath(), true);
        }
        if (!copied)
        {
            copy.Abort();
            SetOutcome(JobOutcome::failed,
                       wxString::Format(Translate(L"Unable to copy '%s' to '%s'."), from, copy.GetFinalPath()));
            return false;
        }
        if (!copy.Commit())
        {
            SetOutcome(JobOutcome::failed, copy.GetError());
            return false;
        }
        // Returning false keeps Run from filtering, and the recorded outcome keeps it from
        // reporting a failure; SettleOutcome counts copied as success.
        SetOutcome(JobOutcome::copied,
                   wxString::Format(Translate(L"Copied '%s' to '%s'."), from, copy.GetFinalPath()));
        return false;
    }
    // Null here means the simplest method could not be created; Run then records a failure without
    // a reason.
    return methodCopy != nullptr;
}

void ResizeSaveBase::DoProcessCleanUp()
{
    OutputFile* file = GetOutput();
    // Runs into memory or to the host have no output file, and one whose Begin failed has nothing
    // to undo.
    if (!file || !file->IsBegun()) return;
    if (!result)
    {
        file->Abort();
        // Only logged, since the run already has its outcome.
        if (!file->GetError().empty())
            OV_LOG(wxLOG_Error, "resizebase", "DoProcessCleanUp", file->GetError());
        return;
    }
    // The finished file replaces the reserved or existing one in one step, so a failed rename
    // leaves the earlier output (if any) as it was.
    if (!file->Commit())
    {
        // The encoder is closed by now, so this is the last point at which a seemingly successful
        // run can still fail.
        result = false;
        SetOutcome(JobOutcome::failed, file->GetError());
    }
}
