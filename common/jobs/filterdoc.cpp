/*
 * Holds the state of one resize job: source file and image, output name and format, method, and
 * the edits made to the picture. GetImage opens the image on first need, so the file name and
 * source kind have to be set before it is called. Edits are submitted to the command processor as
 * commands, so they pass through its history. The document owns its method and deletes the old one
 * when another is set. The last functions write the job as a command line and split such a line
 * into arguments.
 */
#include "common/jobs/filterdoc.h"

#include "common/filter.h"
#include "common/jobs/oxfiltercommand.h"
#include "common/jobs/tccommandprocessor.h"
#include "common/methodregistry.h"
#include "common/previewcache.h"

wxIMPLEMENT_DYNAMIC_CLASS(FilterDoc, wxDocument);

FilterDoc::FilterDoc()
{
    Init();
}

// The copy gets its own clone of the method but starts with no views and no command history, since
// the wxDocument base is built fresh. GetImage may open the file of the source document, which is
// why the const is cast away; the copy then takes over that image instead of opening the file
// itself.
FilterDoc::FilterDoc(const FilterDoc& other) : wxDocument(), oxSizeSettings()
{
    Init();
    ownerDocument = other.ownerDocument;
    if (other.method) method = other.method->CloneWithSettings();
    SetFilename(other.GetFilename(), false);
    outputFileName = other.outputFileName;
    SetOutputFormat(other.outputFormat);
    createSubfolders = other.createSubfolders;
    ifNotResizing = other.ifNotResizing;
    whenFileExists = other.whenFileExists;
    other.CopyTo(this);
    FilterDoc& source = const_cast<FilterDoc&>(other);
    source.GetImage();
    image = source.image;
    testFlag = other.testFlag;
    sourceKind = other.sourceKind;
}

FilterDoc::~FilterDoc()
{
    delete method;
    method = nullptr;
}

void FilterDoc::Init()
{
    ownerDocument = nullptr;
    openFailed = false;
    SetFilename(wxString(), false);
    sourceKind.clear();
    outputFormat.clear();
    leadingEntry = 0;
    createSubfolders = false;
    ifNotResizing = kNotResizingNone;
    whenFileExists = kFileExistsSkip;
    outputFileName.Clear();
    SetSizeMode(kSizeModeNotChosen);
    Clear();
    delete method;
    method = nullptr;
    testFlag = false;
}

wxCommandProcessor* FilterDoc::OnCreateCommandProcessor()
{
    return new tcCommandProcessor(-1);
}

// Only setting the flag reaches the owner; clearing it for one job leaves the owner's flag as it
// is, since other changes may still be unsaved there.
void FilterDoc::Modify(bool modified)
{
    m_documentModified = modified;
    if (modified && ownerDocument) ownerDocument->Modify(true);
}

bool FilterDoc::DeleteAllViews()
{
    // The views belong to the batch document's windows and outlive the job.
    m_documentViews.Clear();
    return wxDocument::DeleteAllViews();
}

// Source ------------------------------------------------------------------------------------

bool FilterDoc::SetSource(const wxString& path, const wxString& kind)
{
    SetFilename(path, false);
    sourceKind = kind;
    outputFileName = wxFileName(path);
    // Both resets are needed: GetImage would go on returning the old image while it is valid, and
    // an earlier failure could keep it from trying the new file.
    openFailed = false;
    image = oxImage();
    return OpenSource();
}

// Succeeds only when the header can be read as well. If the image is valid but its header cannot
// be read, the failure is recorded, yet GetImage goes on returning that image because it tests
// validity first.
bool FilterDoc::OpenSource()
{
    oxImage& source = GetImage();
    if (source.IsValid() && source.ReadHeader(false)) return true;
    openFailed = true;
    ReadFileStamp(GetFilename(), &failedTime, nullptr);
    return false;
}

oxImage& FilterDoc::GetImage()
{
    if (image.IsValid()) return image;
    if (openFailed)
    {
        // Opening again only helps once the file was changed.
        wxDateTime now;
        ReadFileStamp(GetFilename(), &now, nullptr);
        // No retry while the file looks as it did at the failure: no valid time stamp on both
        // occasions, or the same one. A file that has appeared, vanished or changed is tried
        // again. Validity is compared first because wxDateTime does not allow comparing invalid
        // dates.
        if (now.IsValid() == failedTime.IsValid() && (!now.IsValid() || now == failedTime)) return image;
    }
    image = oxImage::Create(GetFilename(), sourceKind);
    if (!image.IsValid())
    {
        openFailed = true;
        failedTime = wxDateTime();
        ReadFileStamp(GetFilename(), &failedTime, nullptr);
    }
    return image;
}

PixelFormat FilterDoc::GetOriginalPixelFormat()
{
    return GetImage().GetSourcePixelFormat();
}

PixelFormat FilterDoc::GetPixelFormat()
{
    return GetImage().GetPixelFormat();
}

wxFileName FilterDoc::GetDisplayFileName() const
{
    if (sourceKind == L"plugin") return hostDocumentName;
    return wxFileName(wxFileName(GetFilename()).GetFullName());
}

// Output options ----------------------------------------------------------------------------

void FilterDoc::SetOutputDirectory(const wxFileName& folder)
{
    outputFileName.SetPath(folder.GetPath(wxPATH_GET_VOLUME));
}

void FilterDoc::SetOutputFormat(const wxString& format)
{
    outputFormat = format;
    // One leading dot is dropped, so .tif and tif name the same format.
    if (outputFormat.StartsWith(L".")) outputFormat.Remove(0, 1);
}

bool FilterDoc::OutputFileExists() const
{
    if (outputFormat == L"plugin") return false;
    return wxFileName::FileExists(GetOutputFullPath());
}

wxFileName FilterDoc::GetSubfolderPath() const
{
    const wxFileName source(GetFilename());
    wxFileName result;
    result.SetFullName(source.GetFullName());
    if (!HasRootFolder()) return result;
    const wxArrayString& sourceDirs = source.GetDirs();
    const wxArrayString& rootDirs = rootFolder.GetDirs();
    // Once one folder differs, every deeper folder of the source belongs to the result, even
    // when a later name happens to match the root's folder at the same depth.
    bool differs = false;
    for (size_t i = 0; i < sourceDirs.size(); ++i)
    {
        if (!differs && i < rootDirs.size() && rootDirs[i] == sourceDirs[i]) continue;
        differs = true;
        result.AppendDir(sourceDirs[i]);
    }
    return result;
}

// Method ------------------------------------------------------------------------------------

void FilterDoc::SetMethodSettings(const Filter* settings)
{
    delete method;
    method = settings ? settings->CloneWithSettings() : nullptr;
}

void FilterDoc::SetMethodByIndex(int64_t index)
{
    delete method;
    method = CreateMethod(index);
}

uint32_t FilterDoc::GetPreviewCacheKey(const Filter* runMethod, const FloatRect& sourceRect,
                                       const IntRect& destRect)
{
    return ComputePreviewCacheKey(runMethod->GetId(), sourceRect, destRect, GetImage().GetHash(),
                                  runMethod->GetHash());
}

// Edits -------------------------------------------------------------------------------------

tcCommandProcessor* FilterDoc::GetProcessor()
{
    // Created on demand through OnCreateCommandProcessor, which has to keep returning a
    // tcCommandProcessor for the cast to hold.
    if (!GetCommandProcessor()) SetCommandProcessor(OnCreateCommandProcessor());
    return static_cast<tcCommandProcessor*>(GetCommandProcessor());
}

bool FilterDoc::Crop(const SourceRect& selection, bool scale)
{
    auto* c = new oxFilterCommand(scale ? oxFilterCommand::kCrop : oxFilterCommand::kCropExtend, this);
    // Filled in before Submit, because Submit runs the command.
    c->selection = selection;
    return GetProcessor()->Submit(c, true);
}

bool FilterDoc::FlipHorizontal(wxView* navigator)
{
    return GetProcessor()->Submit(new oxFilterCommand(oxFilterCommand::kFlipHorizontal, this, navigator),
                                  true);
}

bool FilterDoc::FlipVertical(wxView* navigator)
{
    return GetProcessor()->Submit(new oxFilterCommand(oxFilterCommand::kFlipVertical, this, navigator), true);
}

bool FilterDoc::RotateLeft(wxView* navigator)
{
    return GetProcessor()->Submit(new oxFilterCommand(oxFilterCommand::kRotateLeft, this, navigator), true);
}

bool FilterDoc::RotateRight(wxView* navigator)
{
    return GetProcessor()->Submit(new oxFilterCommand(oxFilterCommand::kRotateRight, this, navigator), true);
}

bool FilterDoc::SetExposure(float value)
{
    auto* c = new oxFilterCommand(oxFilterCommand::kExposure, this);
    c->exposure = value;
    return GetProcessor()->Submit(c, true);
}

bool FilterDoc::ResetImage()
{
    tcCommandProcessor* p = GetProcessor();
    // Clearing first makes the reset the first entry of a new history, so the edits before it can
    // no longer be undone one by one.
    p->ClearCommands();
    p->SetMenuStrings();
    return p->Submit(new oxFilterCommand(oxFilterCommand::kResetImage, this), true);
}

void FilterDoc::TransformPreviewRect(int quarterTurns, bool mirror)
{
    const IntPoint size = GetImage().GetRegionSize();
    SourceRect turned = previewRect.Transform(size.x, size.y, quarterTurns, mirror);
    // Unit and validity come from the old rectangle, so a turn cannot make an unset preview area
    // count as set.
    turned.unit = previewRect.unit;
    turned.valid = previewRect.valid;
    previewRect = turned;
}

// Command line ------------------------------------------------------------------------------

wxString QuoteCommandLineText(const wxString& text)
{
    wxString out = L"\"";
    for (wxUniChar c : text)
    {
        // The added backslash is what SplitJobCommandLine takes away again: C:\a b is written as
        // "C:\\a b".
        if (c == L'"' || c == L'\\') out += L'\\';
        out += c;
    }
    return out + L"\"";
}

// A backslash takes the next character literally, inside quotes or outside, so an unquoted C:\a
// comes out as C:a. Quotes only switch the splitting at blanks off and on: --x="a b" is the single
// argument --x=a b. An empty pair of quotes gives an empty argument, and an unclosed quote runs to
// the end of the text.
wxArrayString SplitJobCommandLine(const wxString& text)
{
    wxArrayString args;
    wxString current;
    bool inArg = false, quoted = false;
    for (auto it = text.begin(); it != text.end(); ++it)
    {
        const wxUniChar c = *it;
        if (c == L'\\')
        {
            auto next = it;
            ++next;
            if (next != text.end())
            {
                current += *next;
                it = next;
            }
            else
                current += c;
            inArg = true;
        }
        else if (c == L'"')
        {
            quoted = !quoted;
            inArg = true;
        }
        else if (!quoted && (c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'))
        {
            if (inArg) args.Add(current);
            current.clear();
            inArg = false;
        }
        else
        {
            current += c;
            inArg = true;
        }
    }
    if (inArg) args.Add(current);
    return args;
}

wxString FilterDoc::BuildCommandLine()
{
    wxString line;
    if (HasRootFolder())
    {
        line += L"--rootdir=" + QuoteCommandLineText(rootFolder.GetPath(wxPATH_GET_VOLUME)) + L" ";
        line += L"-i " + QuoteCommandLineText(GetSubfolderPath().GetFullPath()) + L" ";
    }
    else
        line += L"-i " + QuoteCommandLineText(GetFilename()) + L" ";
    line += GetImage().GetTransform().GetCommandLine();
    line += ToCommandLine();
    if (method) line += BuildMethodCommandLine(method);
    line.Trim(true);
    return line;
}
