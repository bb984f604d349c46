/*
 * Turns command-line options into a configured job document. The two Add functions fill a parser's
 * option table, which has to happen before anything is parsed. A job line given as text is split
 * and loaded into the shared parser, and one set-up routine reads that parser and writes method,
 * paths, sizes and transform into the document. Parser and notes are shared by the whole process,
 * and each set-up clears the notes first, so read them before the next one runs.
 */
#include "common/jobs/cmdlinesetup.h"

#include <string>
#include <vector>

#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgout.h>

#include "common/filter.h"
#include "common/jobs/filterdoc.h"
#include "common/methodregistry.h"
#include "formats/codecregistry.h"
#include "libs/units/numbertext.h"

namespace
{

CommandLineNotes notes;

// Collects what the parser would print, so that a set-up never writes to the console or opens
// a message box, and a front end can still say what was wrong.
class CapturedOutput : public wxMessageOutput
{
public:
    explicit CapturedOutput(wxString& target) : text(target) {}
    void Output(const wxString& str) override { text += str; }

private:
    wxString& text;
};

const wxString kCropDescription =
    wxString(L"Cropping rectangle (in the format ") + L"\"x;y;w;h\"" + L", with values in range [0,1]";

} // namespace

void AddJobCommandLineOptions(wxCmdLineParser& parser)
{
    parser.AddSwitch(L"?", L"help", L"Show this help message", wxCMD_LINE_OPTION_HELP);
    parser.AddSwitch(L"test", L"test",
                     L"Go into test mode. This merely shows output information given the input. It doesn't "
                     L"perform the resizing",
                     wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(L"i", L"input", L"Input file", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(wxString(), L"rootdir", L"Root directory", wxCMD_LINE_VAL_STRING,
                     wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(L"o", L"output", L"Output file", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(L"d", L"directory", L"Output directory", wxCMD_LINE_VAL_STRING,
                     wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddSwitch(L"ow", L"overwrite",
                     L"Overwrite existing files. (Default is to not overwrite existing files)");
    parser.AddOption(L"w", L"width",
                     L"Pixel width of output image (By default in pixels, append a % for pixel-percentage)");
    parser.AddOption(L"h", L"height",
                     L"Pixel height of output image (By default in pixels, append a % for pixel-percentage)");
    parser.AddOption(L"printw", L"printwidth", L"Printing width of output file");
    parser.AddOption(L"printh", L"printheight", L"Printing height of output file");
    parser.AddOption(L"res", L"resolution", L"Resolution of the image in DPI");
    parser.AddOption(wxString(), L"crop", kCropDescription);
    parser.AddSwitch(wxString(), L"fliphorz", L"Flip the image horizontally");
    parser.AddOption(wxString(), L"rotate", L"Rotate the image");
}

void AddApplicationCommandLineOptions(wxCmdLineParser& parser)
{
    wxString formats = L"Output format. Can be:\n";
    for (uint32_t i = 0; i < GetCodecCount(); ++i)
    {
        FormatCodec* codec = GetCodec(i);
        if (!codec || codec->IsInternal() || !CodecCanWrite(*codec)) continue;
        const Strings extensions = GetCodecExtensions(*codec);
        wxString line;
        for (uint64_t k = 0; k < extensions.Count(); ++k)
        {
            if (k) line += L", ";
            line += wxString::FromUTF8(extensions[k].c_str());
        }
        formats += L"\t\t\t" + line + L"\n";
    }
    wxString methods = L"Resizing method that will be used. Can be:\n";
    const int64_t defaultIndex = GetDefaultMethodIndex();
    for (int64_t i = 0; i < GetMethodCount(); ++i)
    {
        const Filter* m = GetMethod(i);
        if (!m) continue;
        methods += L"\t\t\t" + m->GetKey() + L" (" + m->GetName() + L")";
        if (i == defaultIndex) methods += L" [Default]";
        methods += L"\n";
    }
    parser.AddOption(L"f", L"format", formats, wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(L"m", L"method", methods, wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption(L"s", L"settings", L"Resize method specific settings", wxCMD_LINE_VAL_STRING,
                     wxCMD_LINE_PARAM_OPTIONAL);
}

namespace
{
// Borrowed, not deleted here: whoever installs a parser has to pass null to
// SetApplicationCommandLineParser before destroying it.
wxCmdLineParser* installedParser = nullptr;
} // namespace

wxCmdLineParser& GetApplicationCommandLineParser()
{
    static wxCmdLineParser parser;
    return installedParser ? *installedParser : parser;
}

void SetApplicationCommandLineParser(wxCmdLineParser* parser)
{
    installedParser = parser;
}

const CommandLineNotes& GetLastCommandLineNotes()
{
    return notes;
}

// Loads the text into the shared parser as if it had come from the shell, then runs the same
// set-up. These arguments replace the ones the parser held before.
int32_t ConfigureDocFromString(const wxString& text, FilterDoc* doc, int pathFormat)
{
    wxArrayString args = SplitJobCommandLine(text);
    args.Insert(L"ornaxo-vell", 0);
    std::vector<wxChar*> argv;
    // argv holds bare pointers into these buffers, so they have to live until SetCmdLine has read
    // them. The closing null is not part of the count that is passed.
    std::vector<wxWCharBuffer> buffers;
    buffers.reserve(args.size());
    for (const wxString& a : args)
        buffers.push_back(a.wc_str());
    for (wxWCharBuffer& b : buffers)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    GetApplicationCommandLineParser().SetCmdLine(int(args.size()), argv.data());
    return ConfigureDocFromCommandLine(doc, pathFormat);
}

// Crop, rotation or settings texts that cannot be used are noted and passed over; a bad line, a
// missing input, a size error or an unknown method ends the set-up with a negative code. The parse
// checks return before the document is touched, but the later ones return with part of it already
// set.
int32_t ConfigureDocFromCommandLine(FilterDoc* doc, int pathFormat, bool wholeSizeTexts)
{
    wxLogNull quiet;
    notes = CommandLineNotes();
    wxCmdLineParser& parser = GetApplicationCommandLineParser();

    // Set returns the output that was active before; the second Set puts that one back and returns
    // the capturing one, which is then deleted. This has to come before the result is checked, or
    // an early return would leave the capturing output installed.
    wxMessageOutput* previous = wxMessageOutput::Set(new CapturedOutput(notes.parserMessage));
    // Passing false keeps the usage text from being shown. The parser answers -1 for a help
    // request, 0 for success and a positive number for a syntax error.
    const int parsed = parser.Parse(false);
    delete wxMessageOutput::Set(previous);
    if (parsed > 0) return kConfigureBadCommandLine;
    if (parsed < 0) return kConfigureHelp;

    doc->SetUnit(oxSizeSettings::kWidth, Units::kPixels);
    doc->SetUnit(oxSizeSettings::kHeight, Units::kPixels);
    doc->SetUnit(oxSizeSettings::kPrintWidth, Units::kInch);
    doc->SetUnit(oxSizeSettings::kPrintHeight, Units::kInch);

    // SetMethodSettings keeps a clone, so the created object is deleted here. With this default in
    // place, settings given without -m have a method to apply to.
    if (Filter* defaults = CreateMethod(kDefaultMethod))
    {
        doc->SetMethodSettings(defaults);
        delete defaults;
    }
    doc->SetOutputFormat(L"tif");
    if (parser.Found(L"test")) doc->SetTestFlag(true);
    wxString value;
    if (parser.Found(L"rootdir", &value)) doc->SetRootFolder(wxFileName::DirName(value));

    if (!parser.Found(L"i", &value)) return kConfigureNoInput;
    const wxPathFormat format = pathFormat == kPathClassicVolumes ? wxPATH_MAC : wxPATH_NATIVE;
    const wxFileName input(value, format);
    wxFileName path;
    // The input is taken relative to the root folder: root /photos and input 2020/a.tif give
    // /photos/2020/a.tif. This joins again what FilterDoc::BuildCommandLine splits.
    if (doc->HasRootFolder())
    {
        path = wxFileName::DirName(doc->GetRootFolder().GetPath(wxPATH_GET_VOLUME));
        for (const wxString& dir : input.GetDirs())
            path.AppendDir(dir);
        path.SetFullName(input.GetFullName());
    }
    else
        path = input;
    if (pathFormat == kPathClassicVolumes) path.InsertDir(0, L"Volumes");
    doc->SetFilename(path.GetFullPath(), false);
    // The output path begins as the input path, then -f changes its extension, -o its name and -d
    // its folder. As -d comes last, input /in/a.jpg with -o sub/b.png and -d /out gives
    // /out/b.png.
    wxFileName output = path;

    wxString formatText;
    const bool hasFormat = parser.Found(L"f", &formatText);
    if (hasFormat) output.SetExt(formatText);
    if (parser.Found(L"o", &value))
    {
        const wxFileName named(value);
        output.SetFullName(named.GetFullName());
        // A folder given with the name is where the name lives; a name never carries folders.
        if (named.GetDirCount() > 0 || named.IsAbsolute()) output.SetPath(named.GetPath(wxPATH_GET_VOLUME));
    }
    // Without -f the format follows the extension the output name has by now, which comes from -o
    // or else from the input. An extension that no codec claims gives tif as the format but stays
    // in the name.
    if (!hasFormat)
    {
        const std::string ext(output.GetExt().utf8_str());
        formatText = !ext.empty() && FindCodecByExtension(ext.c_str()) ? output.GetExt() : wxString(L"tif");
    }
    doc->SetOutputFormat(formatText);
    if (parser.Found(L"d", &value)) output.SetPath(wxFileName::DirName(value).GetPath(wxPATH_GET_VOLUME));
    output.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_CASE | wxPATH_NORM_ABSOLUTE |
                     wxPATH_NORM_LONG);
    doc->SetOutputFileName(output);
    if (parser.Found(L"ow")) doc->SetWhenFileExists(kFileExistsOverwrite);

    const int sizeResult = doc->FromCommandLine(parser, kSizeAllowPresets | (wholeSizeTexts ? kSizeWholeText : 0));
    if (sizeResult < 0) return sizeResult;

    if (parser.Found(L"m", &value))
    {
        int64_t index = FindMethod(value);
        if (index < 0) return kConfigureUnknownMethod;
        // A method that cannot run here (Tessel Max AI without a GPU) hands the job to the one it
        // names for that, as the method panel does; the front end says so.
        const Filter* chosen = GetMethod(index);
        if (chosen && !chosen->IsAvailable())
        {
            const uint32_t fallback = chosen->GetFallbackId();
            // The replacement has to be another registered method that carries the fallback id and
            // can run itself; its own fallback is not followed. If there is none, the notes stay
            // empty and the document gets the method that was asked for.
            for (int64_t i = 0; i < GetMethodCount(); ++i)
            {
                const Filter* m = GetMethod(i);
                if (i == index || !m || m->GetId() != fallback || !m->IsAvailable()) continue;
                notes.unavailableMessage = chosen->GetUnavailableMessage();
                notes.unavailableMethod = chosen->GetName();
                notes.fallbackMethod = m->GetName();
                index = i;
                break;
            }
        }
        doc->SetMethodByIndex(index);
    }
    if (parser.Found(L"s", &value) && doc->GetMethod())
    {
        // The copy shows whether the text changed anything, so settings that only repeat the
        // current values count as ignored too.
        Filter* before = doc->GetMethod()->CloneWithSettings();
        const bool read = doc->GetMethod()->FromCommandLine(value);
        notes.settingsIgnored = !read || (before && before->IsEqual(*doc->GetMethod()));
        delete before;
    }

    oxImageTransform& transform = doc->GetImage().GetTransform();
    if (parser.Found(L"crop", &value)) notes.cropIgnored = !SetCropRectFromString(transform, value);
    const bool flip = parser.Found(L"fliphorz");
    double angle = 0;
    if (parser.Found(L"rotate", &value) && !ParseDouble(value, angle))
    {
        angle = 0;
        notes.rotateIgnored = true;
    }
    // Also called when neither option was given, which sets the transform to no flip and no turn.
    transform.SetFlipRotation(flip, float(angle));

    // Four sizes can contradict each other: 3000 by 2000 pixels on 10 by 5 inches would need 300
    // DPI one way and 400 the other.
    if (doc->IsSet(oxSizeSettings::kWidth) && doc->IsSet(oxSizeSettings::kHeight) &&
        doc->IsSet(oxSizeSettings::kPrintWidth) && doc->IsSet(oxSizeSettings::kPrintHeight))
        return kConfigureAllSizes;
    doc->MoveSizeToCategory();
    return kConfigureOk;
}

wxString GetDocCommandLine(FilterDoc* doc)
{
    return doc->BuildCommandLine();
}
