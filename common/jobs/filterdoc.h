// The document of one resize job: which source to read and how, the source image state, the
// output size (the document is its own oxSizeSettings), the resize method with its setting
// values, and the output options (file name, format, root folder, subfolders, what to do when
// the file exists or no resize is needed). Batch documents list these, the job runner reads one
// to produce its output, and the views and panels point at one.
#pragma once

#include <cstdint>

#include <wx/arrstr.h>
#include <wx/docview.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "common/oximage.h"
#include "common/oxsizesettings.h"
#include "zel/zelgeometry.h"

class Filter;
class tcCommandProcessor;
class wxView;

// Actions when the output would be as large as the source.
enum
{
    kNotResizingSaveAsFormat = 0,
    kNotResizingCopyOriginal = 1,
    kNotResizingSkip = 2,
    kNotResizingNone = 3
};

// Policies when the output file exists already.
enum
{
    kFileExistsSkip = 0,
    kFileExistsUniqueName = 1,
    kFileExistsOverwrite = 2
};

class FilterDoc : public wxDocument, public oxSizeSettings
{
    wxDECLARE_DYNAMIC_CLASS(FilterDoc);

public:
    FilterDoc();
    // Takes the job (method, names, options, size, source state); the root folder, the
    // leading entry, the preview rectangle and the host document name stay behind.
    FilterDoc(const FilterDoc& other);
    FilterDoc& operator=(const FilterDoc&) = delete;
    ~FilterDoc() override;

    void Init();

    // Toolkit document operations: a job never asks, never makes views by itself, and passes a
    // change on to the document that lists it.
    bool OnSaveModified() override { return true; }
    bool OnCreate(const wxString&, long) override { return true; }
    wxCommandProcessor* OnCreateCommandProcessor() override;
    void Modify(bool modified) override;
    bool DeleteAllViews() override;

    void SetSizeMode(int mode) override;

    // The document that lists this job (a selection or batch), not owned.
    wxDocument* GetOwnerDocument() const { return ownerDocument; }
    void SetOwnerDocument(wxDocument* owner) { ownerDocument = owner; }
    int32_t GetLeadingEntry() const { return leadingEntry; }
    void SetLeadingEntry(int32_t entry) { leadingEntry = entry; }

    // Source.
    bool SetSource(const wxString& path, const wxString& kind);
    bool OpenSource();
    oxImage& GetImage();
    bool IsOpenFailed() const { return openFailed; }
    PixelFormat GetOriginalPixelFormat();
    PixelFormat GetPixelFormat();
    wxFileName GetDisplayFileName() const;
    void SetHostDocumentName(const wxFileName& name) { hostDocumentName = name; }
    const wxString& GetSourceKind() const { return sourceKind; }
    void SetSourceKind(const wxString& kind) { sourceKind = kind; }
    // True for sources read from files (no codec key given).
    bool IsFileSource() const { return sourceKind.empty(); }

    // Output options.
    void SetOutputFileName(const wxFileName& name) { outputFileName = name; }
    wxFileName GetOutputFileName() const { return outputFileName; }
    wxString GetOutputFullPath() const { return outputFileName.GetFullPath(); }
    void SetOutputDirectory(const wxFileName& folder);
    void SetOutputFormat(const wxString& format);
    wxString GetOutputFormat() const { return outputFormat; }
    void SetCreateSubfolders(bool on) { createSubfolders = on; }
    bool GetCreateSubfolders() const { return createSubfolders; }
    void SetIfNotResizing(int32_t action) { ifNotResizing = action; }
    int32_t GetIfNotResizing() const { return ifNotResizing; }
    void SetWhenFileExists(int32_t policy) { whenFileExists = policy; }
    int32_t GetWhenFileExists() const { return whenFileExists; }
    void SetTestFlag(bool on) { testFlag = on; }
    bool GetTestFlag() const { return testFlag; }
    void SetRootFolder(const wxFileName& folder) { rootFolder = folder; }
    const wxFileName& GetRootFolder() const { return rootFolder; }
    bool HasRootFolder() const { return !rootFolder.GetPath().empty(); }
    bool OutputFileExists() const;
    // The source's name below the root folder (its relative path when it lies inside).
    wxFileName GetSubfolderPath() const;

    // Method.
    Filter* GetMethod() const { return method; }
    void SetMethodSettings(const Filter* settings);
    void SetMethodByIndex(int64_t index);

    // Size against the source.
    oxSizeSource GetSizeSource();
    void ComputeDestSize(oxSizeValue* width, oxSizeValue* height, oxSizeValue* printWidth,
                         oxSizeValue* printHeight, oxSizeValue* resolution);
    void GetDestSize(oxSizeValue* width, oxSizeValue* height);
    void GetDestPrintSize(oxSizeValue* printWidth, oxSizeValue* printHeight);
    double GetDestResolution(int unit);
    void GetDestPixelSize(int32_t& width, int32_t& height);
    bool IsDestTooLarge();
    wxString DescribeSize();
    void UpdateCropAspect();
    void ResetDependentSize();

    // Preview rectangle of the navigator.
    void SetPreviewRect(const SourceRect& rect) { previewRect = rect; }
    SourceRect GetPreviewRect() const { return previewRect; }
    uint32_t GetPreviewCacheKey(const Filter* runMethod, const FloatRect& sourceRect,
                                const IntRect& destRect);

    // Edits of the source, each an undoable command where the edit allows it.
    tcCommandProcessor* GetProcessor();
    bool Crop(const SourceRect& selection, bool scale);
    bool FlipHorizontal(wxView* navigator);
    bool FlipVertical(wxView* navigator);
    bool RotateLeft(wxView* navigator);
    bool RotateRight(wxView* navigator);
    bool SetExposure(float value);
    bool ResetImage();
    void TransformPreviewRect(int quarterTurns, bool mirror);
    void SwapSizeEntries();

    // Texts.
    wxString DescribeMethodSettings();
    wxString DescribeResizing();
    wxString BuildCommandLine();
    void MoveSizeToCategory();

private:
    void MoveGroup(int category);

    wxDocument* ownerDocument = nullptr;
    int32_t leadingEntry = 0;
    wxFileName rootFolder;
    bool openFailed = false;
    // The source file's modification time when the open failed (invalid when it has none).
    wxDateTime failedTime;
    Filter* method = nullptr;
    SourceRect previewRect;
    oxImage image;
    wxFileName outputFileName;
    wxString outputFormat;
    bool createSubfolders = false;
    int32_t ifNotResizing = kNotResizingNone;
    int32_t whenFileExists = kFileExistsSkip;
    bool testFlag = false;
    wxString sourceKind;
    wxFileName hostDocumentName;
};

// Writes the job report (input, resize and output information) into the toolkit log.
void Describe(FilterDoc* doc, int printUnit, int resolutionUnit, bool listUnset);

// A path or text quoted for a job command line: quotes and backslashes inside are escaped, so
// a name cannot end the quoted item early.
wxString QuoteCommandLineText(const wxString& text);
// Splits a job command line into arguments: blanks separate, double quotes group, and a
// backslash takes the next character literally (the escaping of QuoteCommandLineText).
wxArrayString SplitJobCommandLine(const wxString& text);
