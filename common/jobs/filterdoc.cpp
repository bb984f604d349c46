#include "common/jobs/filterdoc.h"

#include <cmath>

#include <wx/log.h>

#include "common/filter.h"
#include "common/jobs/oxfiltercommand.h"
#include "common/jobs/tccommandprocessor.h"
#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "common/filtersettinginfo.h"
#include "common/previewcache.h"
#include "libs/i18n/translate.h"
#include "libs/units/numbertext.h"
#include "libs/units/units.h"

wxIMPLEMENT_DYNAMIC_CLASS(FilterDoc, wxDocument);

namespace
{

constexpr int kPixelPair = 0;
constexpr int kPrintPair = 2;

wxString Tr(const wchar_t* text)
{
    return wxString(Translate(text));
}

// Output sizes are whole pixels; the tolerance keeps a value that only arithmetic noise put
// above a whole number from gaining a pixel.
int32_t WholePixels(double value)
{
    return static_cast<int32_t>(std::ceil(value - 0.000001));
}

void LogLine(int line, const wxString& text)
{
    wxLog::OnLog(wxLOG_Message, text, wxLogRecordInfo("resamplejob", line, "Describe", "ornaxo"));
}

bool SetWithAbsoluteUnit(const oxSizeSettings& s, int index)
{
    return s.IsSet(index) && Units::IsAbsolute(s.GetUnit(index));
}

} // namespace

FilterDoc::FilterDoc()
{
    Init();
}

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

void FilterDoc::SetSizeMode(int mode)
{
    oxSizeSettings::SetSizeMode(mode);
    UpdateCropAspect();
}

// Source ------------------------------------------------------------------------------------

bool FilterDoc::SetSource(const wxString& path, const wxString& kind)
{
    SetFilename(path, false);
    sourceKind = kind;
    outputFileName = wxFileName(path);
    openFailed = false;
    image = oxImage();
    return OpenSource();
}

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

int64_t FindMethod(const wxString& text)
{
    const int64_t count = GetMethodCount();
    for (int64_t i = 0; i < count; ++i)
        if (Filter* m = GetMethod(i); m && KeyEqualsNoCase(m->GetKey().wc_str(), text.wc_str())) return i;
    for (int64_t i = 0; i < count; ++i)
        if (Filter* m = GetMethod(i); m && KeyEqualsNoCase(m->GetName().wc_str(), text.wc_str())) return i;
    return -1;
}

// Size --------------------------------------------------------------------------------------

oxSizeSource FilterDoc::GetSizeSource()
{
    const tc::BasicImageInfo info = GetImage().GetBasicInfo(false);
    oxSizeSource source;
    source.width = info.GetWidth();
    source.height = info.GetHeight();
    source.resolution = info.GetXDpi();
    return source;
}

void FilterDoc::ComputeDestSize(oxSizeValue* width, oxSizeValue* height, oxSizeValue* printWidth,
                                oxSizeValue* printHeight, oxSizeValue* resolution)
{
    oxSizeSettings::ComputeDestSize(GetSizeSource(), width, height, printWidth, printHeight, resolution);
}

void FilterDoc::GetDestSize(oxSizeValue* width, oxSizeValue* height)
{
    ComputeDestSize(width, height, nullptr, nullptr, nullptr);
}

void FilterDoc::GetDestPrintSize(oxSizeValue* printWidth, oxSizeValue* printHeight)
{
    ComputeDestSize(nullptr, nullptr, printWidth, printHeight, nullptr);
}

double FilterDoc::GetDestResolution(int unit)
{
    oxSizeValue r;
    r.unit = unit;
    ComputeDestSize(nullptr, nullptr, nullptr, nullptr, &r);
    return r.value;
}

void FilterDoc::GetDestPixelSize(int32_t& width, int32_t& height)
{
    oxSizeValue w, h;
    w.unit = Units::kPixels;
    h.unit = Units::kPixels;
    GetDestSize(&w, &h);
    double dw = w.value;
    double dh = h.value;
    if (GetSizeMode() == kSizeModeFit)
    {
        const oxSizeSource source = GetSizeSource();
        double fw = source.width;
        double fh = source.height;
        Units::FitSize(fw, fh, dw, dh, false);
        dw = fw;
        dh = fh;
    }
    width = WholePixels(dw);
    height = WholePixels(dh);
}

bool FilterDoc::IsDestTooLarge()
{
    int32_t w = 0, h = 0;
    GetDestPixelSize(w, h);
    return static_cast<uint32_t>(w) > 65500u || static_cast<uint32_t>(h) > 65500u;
}

wxString FilterDoc::DescribeSize()
{
    bool has[2] = {false, false};
    double values[2] = {0, 0};
    int units[2] = {Units::kNone, Units::kNone};
    int32_t pw = 0, ph = 0;
    bool pixelsKnown = false;
    for (int d = 0; d < 2; ++d)
    {
        if (IsSet(d))
        {
            has[d] = true, values[d] = GetValue(d), units[d] = GetUnit(d);
        }
        else if (IsSet(2 + d))
        {
            has[d] = true, values[d] = GetValue(2 + d), units[d] = GetUnit(2 + d);
        }
        else if (IsSet(1 - d) && !Units::IsPercent(GetUnit(1 - d)))
        {
            if (!pixelsKnown) GetDestPixelSize(pw, ph), pixelsKnown = true;
            has[d] = true, values[d] = d == 0 ? pw : ph, units[d] = GetUnit(1 - d);
        }
        else if (IsSet(3 - d) && !Units::IsPercent(GetUnit(3 - d)))
        {
            oxSizeValue v;
            v.unit = GetUnit(3 - d);
            if (d == 0)
                GetDestPrintSize(&v, nullptr);
            else
                GetDestPrintSize(nullptr, &v);
            has[d] = true, values[d] = v.value, units[d] = v.unit;
        }
    }
    auto number = [](double v, int unit) { return FormatNumber(0, 0, unit == Units::kPixels ? 0 : 2, v); };
    auto withUnit = [&](int d)
    {
        if (!has[d]) return wxString();
        wxString t = number(values[d], units[d]);
        if (Units::IsPercent(units[d]))
            t += Units::GetName(units[d], true);
        else
            t += L" " + Units::GetName(units[d], false);
        return t;
    };
    wxString text;
    if (has[0] && has[1] && units[0] == units[1])
    {
        const int u = units[0];
        const wxString suffix = Units::GetSuffix(u);
        text = number(values[0], u) + ((Units::IsPercent(u) || u == Units::kInch) ? suffix : wxString()) +
               L" x " + number(values[1], u) + suffix;
    }
    else
    {
        text = withUnit(0);
        const wxString h = withUnit(1);
        if (!h.empty())
        {
            if (!text.empty()) text += L" x ";
            text += h;
        }
    }
    if (IsSet(kResolution))
    {
        if (!text.empty()) text += L" @ ";
        const int u = GetUnit(kResolution);
        text += FormatNumber(0, 0, u == Units::kPixels ? 0 : 4, GetValue(kResolution));
        if (!Units::IsPercent(u)) text += L" ";
        text += Units::GetName(u, true);
    }
    if (text.empty()) return L"100%";
    if (!text.Contains(L"%"))
    {
        oxSizeValue w, h;
        w.unit = Units::kPixels;
        h.unit = Units::kPixels;
        GetDestSize(&w, &h);
        const oxSizeSource source = GetSizeSource();
        const wxString a = FormatNumber(0, 0, 2, source.width > 0 ? w.value * 100.0 / source.width : 0);
        const wxString b = FormatNumber(0, 0, 2, source.height > 0 ? h.value * 100.0 / source.height : 0);
        if (a == b)
            text += wxString::Format(L" (%s%%)", a);
        else
            text += wxString::Format(L" (%s%% x %s%%)", a, b);
    }
    return text;
}

void FilterDoc::UpdateCropAspect()
{
    oxImageTransform& t = image.GetTransform();
    if (!t.cropRect.valid) return;
    t.cropAspect = -1;
    if (GetSizeMode() == kSizeModeCrop && image.IsValid())
    {
        int32_t w = 0, h = 0;
        GetDestPixelSize(w, h);
        if (w > 0 && h > 0) t.cropAspect = double(w) / double(h);
    }
}

void FilterDoc::ResetDependentSize()
{
    if (leadingEntry % 2 == 0)
    {
        SetValue(kHeight, Units::kNone, -1.0), SetUnit(kHeight, Units::kNone);
        SetValue(kPrintHeight, Units::kNone, -1.0), SetUnit(kPrintHeight, Units::kNone);
        SetSizeMode(kSizeModeHeightFromWidth);
    }
    else
    {
        SetValue(kWidth, Units::kNone, -1.0), SetUnit(kWidth, Units::kNone);
        SetValue(kPrintWidth, Units::kNone, -1.0), SetUnit(kPrintWidth, Units::kNone);
        SetSizeMode(kSizeModeWidthFromHeight);
    }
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
    if (!GetCommandProcessor()) SetCommandProcessor(OnCreateCommandProcessor());
    return static_cast<tcCommandProcessor*>(GetCommandProcessor());
}

bool FilterDoc::Crop(const SourceRect& selection, bool scale)
{
    auto* c = new oxFilterCommand(scale ? oxFilterCommand::kCrop : oxFilterCommand::kCropExtend, this);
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
    p->ClearCommands();
    p->SetMenuStrings();
    return p->Submit(new oxFilterCommand(oxFilterCommand::kResetImage, this), true);
}

void FilterDoc::TransformPreviewRect(int quarterTurns, bool mirror)
{
    const IntPoint size = GetImage().GetRegionSize();
    SourceRect turned = previewRect.Transform(size.x, size.y, quarterTurns, mirror);
    turned.unit = previewRect.unit;
    turned.valid = previewRect.valid;
    previewRect = turned;
}

void FilterDoc::SwapSizeEntries()
{
    for (int a = 0; a < kEntries; a += 2)
    {
        const double va = GetValue(a), vb = GetValue(a + 1);
        const int ua = GetUnit(a), ub = GetUnit(a + 1);
        SetValue(a, vb >= 0 ? ub : Units::kNone, vb >= 0 ? vb : -1.0);
        SetValue(a + 1, va >= 0 ? ua : Units::kNone, va >= 0 ? va : -1.0);
    }
    if (GetSizeMode() == kSizeModeHeightFromWidth)
        SetSizeMode(kSizeModeWidthFromHeight);
    else if (GetSizeMode() == kSizeModeWidthFromHeight)
        SetSizeMode(kSizeModeHeightFromWidth);
}

// Texts -------------------------------------------------------------------------------------

wxString FilterDoc::DescribeMethodSettings()
{
    if (!method) return wxString();
    for (oxMethodPreset* preset : GetAllPresets(method))
        if (preset && preset->IsEqual(*method))
            return method->GetName() + L" (" + preset->GetDisplayName() + L")";
    wxString text = method->GetName() + L"(";
    const std::vector<const FilterSettingInfo*>* infos = GetMethodSettingInfos(method);
    if (infos)
        for (size_t i = 0; i < infos->size(); ++i)
        {
            const FilterSettingInfo* info = (*infos)[i];
            if (!info) continue;
            const int32_t state = method->GetState(int64_t(i));
            const float value = method->GetValue(int64_t(i));
            wxString item;
            if (info->type == FilterSettingInfo::kSwitch && state == 0)
                item = wxString::Format(L"%s:%s", info->shortKey, Tr(L"Yes"));
            else if (info->type == FilterSettingInfo::kSlider && state == 1)
                item = wxString(info->shortKey) + L":" + FormatNumber(0, 0, 2, value);
            else if (info->type == FilterSettingInfo::kCheck && state == 1)
                item = wxString(info->shortKey) + L":" + (int(value) == 1 ? Tr(L"Yes") : Tr(L"No"));
            if (!item.empty()) text += item + L", ";
        }
    if (text.EndsWith(L", ")) text.RemoveLast(2);
    return text + L")";
}

wxString QuoteCommandLineText(const wxString& text)
{
    wxString out = L"\"";
    for (wxUniChar c : text)
    {
        if (c == L'"' || c == L'\\') out += L'\\';
        out += c;
    }
    return out + L"\"";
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

wxString FilterDoc::DescribeResizing()
{
    wxString pixels;
    if (SetWithAbsoluteUnit(*this, kWidth) || SetWithAbsoluteUnit(*this, kHeight))
    {
        int32_t w = 0, h = 0;
        GetDestPixelSize(w, h);
        pixels = wxString::Format(L"%u x %u", unsigned(w), unsigned(h));
    }
    wxString print;
    if (SetWithAbsoluteUnit(*this, kPrintWidth) || SetWithAbsoluteUnit(*this, kPrintHeight))
    {
        const int u = SetWithAbsoluteUnit(*this, kPrintWidth) ? GetUnit(kPrintWidth) : GetUnit(kPrintHeight);
        oxSizeValue w, h;
        w.unit = u;
        h.unit = u;
        GetDestPrintSize(&w, &h);
        print = wxString::Format(L"%s x %s %s", FormatNumber(0, 0, 2, w.value),
                                 FormatNumber(0, 0, 2, h.value), Units::GetName(u, false));
    }
    wxString resolution;
    if (SetWithAbsoluteUnit(*this, kResolution) || SetWithAbsoluteUnit(*this, kSecondResolution))
    {
        const int u =
            SetWithAbsoluteUnit(*this, kResolution) ? GetUnit(kResolution) : GetUnit(kSecondResolution);
        resolution =
            wxString::Format(L"%s %s", FormatNumber(0, 0, 2, GetDestResolution(u)), Units::GetName(u, true));
    }
    wxString size = !print.empty() ? print : pixels;
    if (!resolution.empty()) size = size.empty() ? resolution : size + L" @ " + resolution;

    oxSizeValue pw, ph;
    pw.unit = Units::kPixelPercent;
    ph.unit = Units::kPixelPercent;
    GetDestSize(&pw, &ph);
    const wxString a = FormatNumber(0, 0, 1, pw.value);
    const wxString b = FormatNumber(0, 0, 1, ph.value);
    const wxString percent = a != b ? a + L"% x " + b + L"%" : a + L"%";

    wxString name = wxFileName(GetFilename()).GetFullName();
    if (IsFileSource()) name = L"'" + name + L"'";
    if (!size.empty()) return wxString::Format(Tr(L"Resizing %s to %s (%s)"), name, size, percent);
    return wxString::Format(Tr(L"Resizing %s %s"), name, percent);
}

void FilterDoc::MoveSizeToCategory()
{
    MoveGroup(Units::GetSizeCategory());
}

void FilterDoc::MoveGroup(int c)
{
    if (c == Units::kCategoryResolution || c >= Units::kCategoryNone) return;
    const int k = c == Units::kCategoryPixels ? kPixelPair : kPrintPair;
    const int o = c == Units::kCategoryPixels ? kPrintPair : kPixelPair;
    const bool kSet = IsSet(k) || IsSet(k + 1);
    const bool oWidth = IsSet(o), oHeight = IsSet(o + 1);
    if (!oWidth && !oHeight) return;

    // The computed values of K's entries for the axes O describes.
    auto compute = [&](int unit, double& w, double& h)
    {
        oxSizeValue vw, vh;
        vw.unit = unit;
        vh.unit = unit;
        if (k == kPixelPair)
            GetDestSize(&vw, &vh);
        else
            GetDestPrintSize(&vw, &vh);
        w = vw.value;
        h = vh.value;
    };
    auto clearOther = [&]()
    {
        SetValue(o, Units::kNone, -1.0), SetUnit(o, Units::kNone);
        SetValue(o + 1, Units::kNone, -1.0), SetUnit(o + 1, Units::kNone);
    };
    auto store = [&](int unit, double w, double h)
    {
        if (oWidth) SetWidthValue(unit, w);
        if (oHeight) SetHeightValue(unit, h);
    };

    double w = 0, h = 0;
    if (kSet)
    {
        const int u = IsSet(k) ? GetUnit(k) : GetUnit(k + 1);
        compute(u, w, h);
        const bool noResolution = !IsSet(kResolution) && !IsSet(kSecondResolution);
        const double r = noResolution ? GetDestResolution(Units::kPixelsPerInch) : 0;
        clearOther();
        store(u, w, h);
        if (noResolution) SetValue(kResolution, Units::kPixelsPerInch, r);
        return;
    }
    const bool percent =
        (oWidth && Units::IsPercent(GetUnit(o))) || (oHeight && Units::IsPercent(GetUnit(o + 1)));
    if (percent)
    {
        const int u = k == kPixelPair ? Units::kPixelPercent : Units::kPrintPercent;
        compute(u, w, h);
        clearOther();
        store(u, w, h);
        return;
    }
    if (c == Units::kCategoryAllSizes) return;
    const int u = c == Units::kCategoryPixels ? Units::kPixels : Units::kInch;
    compute(u, w, h);
    clearOther();
    store(u, w, h);
}

// Job report --------------------------------------------------------------------------------

void Describe(FilterDoc* doc, int printUnit, int resolutionUnit, bool listUnset)
{
    if (!doc) return;
    if (!Units::IsInCategory(printUnit, Units::kCategoryPrint)) printUnit = Units::kInch;
    if (!Units::IsResolution(resolutionUnit)) resolutionUnit = Units::kPixelsPerInch;
    oxImage& image = doc->GetImage();
    const tc::BasicImageInfo info = image.GetBasicInfo(false);
    const double dpi = info.GetXDpi();
    auto printText = [&](double w, double h, double resolution)
    {
        return wxString::Format(L": %s x %s %s @ %s %s", FormatNumber(0, 0, 2, w), FormatNumber(0, 0, 2, h),
                                Units::GetName(printUnit, false), FormatNumber(0, 0, 3, resolution),
                                Units::GetName(resolutionUnit, false));
    };
    auto lengthOf = [&](double pixels, double reference)
    {
        if (printUnit == Units::kPrintPercent) return 100.0;
        return Units::PixelsToLength(printUnit, pixels, reference);
    };

    LogLine(__LINE__, Tr(L"Input Information"));
    LogLine(__LINE__, L"\t" + Tr(L"Name:") + wxString::Format(L" '%s'", doc->GetFilename()));
    LogLine(__LINE__,
            L"\t" + Tr(L"Pixel size") + wxString::Format(L": %d x %d", info.GetWidth(), info.GetHeight()));
    LogLine(__LINE__, L"\t" + Tr(L"Print size") +
                          printText(lengthOf(info.GetWidth(), dpi), lengthOf(info.GetHeight(), dpi),
                                    Units::ConvertResolution(Units::kPixelsPerInch, resolutionUnit, dpi)));
    const String mode = doc->GetOriginalPixelFormat().GetDescription();
    LogLine(__LINE__,
            L"\t" + Tr(L"Color-mode") + wxString::Format(L": %s", wxString::FromUTF8(mode.c_str())));

    LogLine(__LINE__, Tr(L"Resize information"));
    if (doc->GetIfNotResizing() != kNotResizingNone)
    {
        static const wchar_t* const actions[] = {L"Save as specified file format", L"Copy original file",
                                                 L"Skip file"};
        wxString text = Tr(L"If not resizing:") + L" ";
        const int32_t a = doc->GetIfNotResizing();
        if (a >= 0 && a < 3) text += Tr(actions[a]);
        LogLine(__LINE__, L"\t" + text);
    }
    {
        static const wchar_t* const policies[] = {L"Skip file", L"Create unique name",
                                                  L"Overwrite existing file"};
        const int32_t p = doc->GetWhenFileExists();
        LogLine(__LINE__,
                L"\t" + Tr(L"When file exists:") + L" " + Tr(p >= 0 && p < 3 ? policies[p] : L"Unknown"));
    }
    static const wchar_t* const labels[] = {L"Pixel width:",  L"Pixel height:",     L"Print width:",
                                            L"Print height:", L"Resolution width:", L"Resolution height:"};
    for (int i = 0; i < oxSizeSettings::kEntries; ++i)
    {
        wxString text;
        if (doc->IsSet(i))
            text = wxString::Format(L"%s %s %s", Tr(labels[i]), FormatNumber(0, 0, 3, doc->GetValue(i)),
                                    Units::GetName(doc->GetUnit(i), false));
        else if (listUnset)
            text = Tr(labels[i]) + Tr(L"Not specified");
        if (!text.empty()) LogLine(__LINE__, L"\t" + text);
    }

    LogLine(__LINE__, Tr(L"Output Information"));
    LogLine(__LINE__, L"\t" + Tr(L"Name:") + wxString::Format(L" '%s'", doc->GetOutputFullPath()));
    int32_t w = 0, h = 0;
    doc->GetDestPixelSize(w, h);
    LogLine(__LINE__, L"\t" + Tr(L"Pixel size") + wxString::Format(L": %d x %d", w, h));
    oxSizeValue pw, ph, r;
    pw.unit = printUnit;
    ph.unit = printUnit;
    r.unit = resolutionUnit;
    doc->ComputeDestSize(nullptr, nullptr, &pw, &ph, &r);
    LogLine(__LINE__, L"\t" + Tr(L"Print size") + printText(pw.value, ph.value, r.value));
    const wxString format = doc->GetOutputFormat();
    LogLine(__LINE__,
            L"\t" + Tr(L"Format:") + L" " + (format.empty() ? Tr(L"Same as input format") : format));
}
