#include "common/jobs/resizesavebase.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "common/corelog.h"
#include "common/filter.h"
#include "common/jobs/filterdoc.h"
#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "libs/i18n/translate.h"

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
    if (source.GetWidth() == w && source.GetHeight() == h)
    {
        switch (document->GetIfNotResizing())
        {
        case kNotResizingSkip:
            return false;
        case kNotResizingCopyOriginal:
        {
            wxFileName name = document->GetOutputFileName();
            name.SetFullName(wxFileName(document->GetFilename()).GetFullName());
            document->SetOutputFileName(name);
            copyOriginal = true;
            break;
        }
        case kNotResizingSaveAsFormat:
        {
            // Re-encode pixel for pixel with the simplest method and no sharpening.
            ZelLockGuard guard(jobLock, __LINE__, __FILE__);
            delete methodCopy;
            methodCopy = CreateMethod(GetMethodCount() - 1);
            if (methodCopy)
                if (oxMethodPreset* preset = FindPreset(methodCopy, L"without unsharp masking", false))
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
            return false;
        case kFileExistsUniqueName:
        {
            wxFileName name = document->GetOutputFileName();
            const wxString base = name.GetName();
            const wxString ext = name.GetExt();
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
        wxCopyFile(document->GetFilename(), document->GetOutputFullPath(), true);
        return false;
    }
    return methodCopy != nullptr;
}

void ResizeSaveBase::DoProcessCleanUp()
{
    if (!IsOutputToFile(document)) return;
    const wxString finalPath = GetOutputPath();
    const wxString tempPath = GetTempPath();
    if (result)
    {
        // The finished file replaces the reserved or existing one in one step, so a failed
        // rename leaves the earlier output (if any) as it was.
        if (!wxRenameFile(tempPath, finalPath, true))
        {
            result = false;
            LogCoreError("resizebase", __LINE__, "DoProcessCleanUp",
                         wxString::Format(Translate(L"Unable to rename '%s' to '%s'."), tempPath, finalPath));
            if (placeholder && wxFileName::FileExists(finalPath))
            {
                wxLogNull quiet;
                wxRemoveFile(finalPath);
            }
        }
        placeholder = false;
        return;
    }
    if (placeholder && wxFileName::FileExists(finalPath) && !wxRemoveFile(finalPath))
        LogCoreError("resizebase", __LINE__, "DoProcessCleanUp",
                     wxString::Format(Translate(L"Unable to remove the file '%s'."), finalPath));
    placeholder = false;
    if (wxFileName::FileExists(tempPath))
    {
        wxLogNull quiet;
        wxRemoveFile(tempPath);
    }
}
