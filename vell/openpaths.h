// Opening images as the job the user works on: the paths the desktop or the command line hands
// over, files or folders, are collected (folders searched with their subfolders) and the first
// file found is opened.
#pragma once
#include <vector>
#include <wx/arrstr.h>
#include <wx/dir.h>
#include <wx/filename.h>

// A file found for opening and the folder searched to find it (empty for a path given as a file).
struct FolderScanEntry
{
    wxFileName file;
    wxFileName root;
};

// Collects files in traversal order, reporting progress; the user's cancel stops it. Folders
// are entered once each, by their real path: the folder reader follows links, and a link back
// up the tree would otherwise be searched without end.
class DirTraverser : public wxDirTraverser
{
public:
    DirTraverser(std::vector<FolderScanEntry>& found, const wxString& rootFolder);
    wxDirTraverseResult OnFile(const wxString& name) override;
    wxDirTraverseResult OnDir(const wxString& name) override;

    bool keepGoing = true;

private:
    wxDirTraverseResult Report();

    std::vector<FolderScanEntry>& entries;
    wxString root;
    std::vector<wxString> visited;
};

// Opens the first existing file of the paths (folders searched recursively); nothing when a
// path is neither a file nor a readable folder, or when the user cancels the search.
void OpenPaths(const wxArrayString& paths);
// False when the folder cannot be opened or the search was stopped.
bool ScanFolder(const wxString& folder, bool recursive, std::vector<FolderScanEntry>& entries);
