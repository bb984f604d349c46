/*
 * Turns a list of paths into one job in the batch. OpenPaths gathers FolderScanEntry records,
 * directly for files and through ScanFolder and DirTraverser for folders, then passes the first
 * one that still exists to TesselApp::OpenFile, which builds the job, reads its pixels and makes
 * it the current document. The progress display spans both the gathering and the opening; an abort
 * travels back through keepGoing and ScanFolder's result.
 */
#include "vell/openpaths.h"

#include <algorithm>
#include <cstdlib>

#include <wx/log.h>

#include "common/filter.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/oxupdateviewhint.h"
#include "common/oximage.h"
#include "libs/i18n/translate.h"
#include "src/cache/openprogress.h"
#include "vell/batchdoc.h"
#include "vell/mainframe.h"
#include "vell/oxdocmanager.h"
#include "vell/services/hostservices.h"
#include "vell/tesselapp.h"

namespace
{
// The folder's real path (links resolved), or the path as given when it cannot be resolved.
wxString RealFolder(const wxString& folder)
{
    const std::string bytes(folder.fn_str());
    // Given a null buffer, realpath allocates the result, so it has to be freed once copied.
    char* real = realpath(bytes.c_str(), nullptr);
    if (!real) return folder;
    wxString result(real, *wxConvFileName);
    std::free(real);
    return result;
}
} // namespace

bool TesselApp::OpenFile(const wxString& path, int32_t)
{
    MainFrame* frame = GetMainFrame();
    if (!frame || !batch) return false;
    CancelPreview();
    FilterDoc* job = CreateJobDocument(this, batch);
    if (!job) return false;
    // Only the host's image is read through the host codec; the standalone window opens files.
    const bool hostImage = GetRunMode() != RunMode::standalone;
    bool opened = job->SetSource(path, hostImage ? wxString(wxS("plugin")) : wxString()) &&
                  job->GetImage().PrepareRead(PixelFormat(0), true);
    if (opened)
    {
        job->GetImage().LoadPixels();
        job->GetImage().FlushCache();
        // Recorded settings are tried in automation mode only. When they apply, this block is
        // skipped, so the window's method and the host's document name do not overwrite them.
        if (!(GetRunMode() == RunMode::automation && HostCalls::ApplyRecordedSettings(job)))
        {
            job->ResetDependentSize();
            if (HostDocumentName) job->SetHostDocumentName(*HostDocumentName);
            if (MethodView* methods = frame->GetMethodView())
                if (Filter* method = methods->GetSelectedMethod())
                {
                    job->SetMethodSettings(method);
                    delete method;
                }
        }
        batch->SetCurrentDocument(job, true);
        oxUpdateViewHint hint(0xFFFF, 6, true);
        batch->UpdateAllViews(nullptr, &hint);
        UpdateMainWindowTitle();
        return true;
    }
    // The reasons logged on the way are shown now, with the failure they explain.
    wxLog::FlushActive();
    // The job never reached SetCurrentDocument on this path, so it is disposed of here.
    CloseJobDocument(job);
    return false;
}

void OpenPaths(const wxArrayString& paths)
{
    if (paths.empty()) return;
    BeginOpenProgress(Translate(L"Scanning selected folder for images..."), kOpenProgressCanAbort);
    std::vector<FolderScanEntry> entries;
    bool complete = true;
    for (const wxString& path : paths)
    {
        if (wxFileName::FileExists(path))
        {
            entries.push_back({wxFileName(path), wxFileName()});
            continue;
        }
        if (!ScanFolder(path, true, entries))
        {
            // Files already collected are given up too: with a.png followed by a missing folder,
            // a.png is not opened.
            complete = false;
            break;
        }
    }
    if (complete)
        for (const FolderScanEntry& entry : entries)
        {
            if (!entry.file.FileExists()) continue;
            if (TesselApp* app = GetTesselApp()) app->OpenFile(entry.file.GetFullPath(), 0);
            // One attempt is made, whatever OpenFile returns; just files that vanished since the
            // scan are passed over.
            break;
        }
    EndOpenProgress();
}

bool ScanFolder(const wxString& folder, bool recursive, std::vector<FolderScanEntry>& entries)
{
    if (!wxDirExists(folder)) return false;
    wxDir dir;
    {
        wxLogNull quiet;
        if (!dir.Open(folder)) return false;
    }
    DirTraverser traverser(entries, folder);
    const int flags = wxDIR_FILES | (recursive ? wxDIR_DIRS : 0);
    dir.Traverse(traverser, wxString(), flags);
    // An empty folder is still a success; keepGoing turns false on a cancel alone.
    return traverser.keepGoing;
}

DirTraverser::DirTraverser(std::vector<FolderScanEntry>& found, const wxString& rootFolder)
    : entries(found), root(rootFolder)
{
    // OnDir is not called for the root itself, so it is entered here to let a link back to it be
    // recognised.
    visited.push_back(RealFolder(rootFolder));
}

wxDirTraverseResult DirTraverser::OnFile(const wxString& name)
{
    entries.push_back({wxFileName(name), root.empty() ? wxFileName() : wxFileName::DirName(root)});
    return Report();
}

wxDirTraverseResult DirTraverser::OnDir(const wxString& name)
{
    const wxDirTraverseResult answer = Report();
    if (answer != wxDIR_CONTINUE) return answer;
    const wxString real = RealFolder(name);
    // Ignoring skips this folder but goes on with its siblings: under /a, a link /a/b to /a
    // resolves to /a, which is already listed.
    if (std::find(visited.begin(), visited.end(), real) != visited.end()) return wxDIR_IGNORE;
    visited.push_back(real);
    return wxDIR_CONTINUE;
}

wxDirTraverseResult DirTraverser::Report()
{
    if (!keepGoing) return wxDIR_STOP;
    // A zero answer is remembered, so later calls stop without asking again.
    keepGoing = UpdateOpenProgress(-1) != 0;
    return keepGoing ? wxDIR_CONTINUE : wxDIR_STOP;
}
