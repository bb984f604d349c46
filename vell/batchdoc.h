// The batch of one run: the jobs with the output rules that apply to all of them (folder,
// subfolders, format, what to do when no resize is needed or the output exists), the single
// job the user works on, and the batch file that lists the jobs as command lines.
#pragma once
#include <cstdint>
#include <wx/string.h>
#include "common/jobs/filterdoc.h"
#include "common/jobs/oxfilterdocselection.h"
#include "zel/ptrlist.h"
#include "zel/zelthread.h"

class BatchDoc : public oxFilterDocSelection
{
public:
    // The argument is kept with whether it was given; nothing here passes one.
    explicit BatchDoc(void* context = nullptr);
    // Closes every job (and the current document) through the application's document manager.
    ~BatchDoc() override;
    BatchDoc(const BatchDoc&) = delete;
    BatchDoc& operator=(const BatchDoc&) = delete;

    // "Save Batch As": true when saved or cancelled.
    bool SaveAs() override;
    void Modify(bool modified) override;
    bool DoSaveDocument(const wxString& path) override;
    // 1 while a current document is set, else the selection's count.
    int64_t GetDocCount() override;
    // The application owns the batch: the toolkit's default would delete a document whose
    // last view goes, and the main window's views all go when it closes.
    void OnChangedViewList() override {}
    // The current document alone while one is set, else the selection's list.
    DynList<FilterDoc>* GetDocList() override;

    // Takes ownership; with deleteOld the previous current document is deleted first.
    void SetCurrentDocument(FilterDoc* job, bool deleteOld);
    FilterDoc* GetCurrentDocument() const { return currentDocument; }
    int64_t GetJobCount() const { return int64_t(jobs.Count()); }
    DynList<FilterDoc>& GetJobList() { return jobs; }

    const wxString& GetOutputFolder() const { return outputFolder; }
    void SetOutputFolder(const wxString& folder) { outputFolder = folder; }
    bool GetCreateSubfolders() const { return createSubfolders; }
    void SetCreateSubfolders(bool on) { createSubfolders = on; }
    const wxString& GetOutputFormat() const { return outputFormat; }
    void SetOutputFormat(const wxString& key) { outputFormat = key; }
    int32_t GetIfNotResizing() const { return ifNotResizing; }
    void SetIfNotResizing(int32_t action) { ifNotResizing = action; }
    int32_t GetWhenFileExists() const { return whenFileExists; }
    void SetWhenFileExists(int32_t action) { whenFileExists = action; }
    bool GetCloseWhenDone() const { return closeWhenDone; }
    void SetCloseWhenDone(bool on) { closeWhenDone = on; }

    // The batch file's text as the configuration library writes it.
    wxString BuildBatchFileText();

private:
    void* context = nullptr;
    bool hasContext = false;
    FilterDoc* currentDocument = nullptr;
    ZelThreadLock listLock{"bd::gs"};
    wxString outputFolder;
    bool createSubfolders = true;
    wxString outputFormat;
    int32_t ifNotResizing = kNotResizingNone;
    int32_t whenFileExists = kFileExistsSkip;
    bool closeWhenDone = false;
    DynList<FilterDoc> jobs;
};

// Writes the text to a new file beside the target and moves it into place with one rename, so
// the old file stays whole until the new one is complete. False with the reason when a write,
// the flush or the rename fails; the new file is then removed and the old one left alone.
bool WriteFileReplacing(const wxString& path, const wxString& text, wxString* reason);

