/*
 * Most of these functions turn a small request into one call of the toolkit or the settings layer,
 * with a fixed answer for an empty caption, an unknown folder kind or a null blob. Starting a
 * program goes through one process-wide function pointer, so replacing it redirects RevealInFinder
 * without touching the code that builds the command. The message boxes share one source for their
 * default title.
 */
#include "libs/wxapp/platformhelpers.h"

#include <cstring>
#include <vector>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "libs/i18n/translate.h"
#include "libs/settings/bundlepath.h"
#include "libs/settings/settingsstore.h"
#include "libs/settings/tcproduct.h"

namespace
{
void LaunchDetached(const wxArrayString& arguments)
{
    if (arguments.empty()) return;
    // Holds pointers, not copies of the text, so the arguments must outlive the call.
    std::vector<const wchar_t*> argv;
    for (const wxString& argument : arguments)
        argv.push_back(argument.wc_str());
    // This form of wxExecute gets no count; the null pointer marks the end.
    argv.push_back(nullptr);
    wxExecute(argv.data(), wxEXEC_ASYNC);
}

CommandLauncher launcher = LaunchDetached;

wxString ApplicationName()
{
    // Without an application object the title is empty rather than a crash.
    return wxTheApp ? wxTheApp->GetAppDisplayName() : wxString();
}
} // namespace

wxString GetSuiteVersion()
{
    return ReadSuiteVersion(wxS("1.2.0"));
}

wxFileName GetStandardFolder(int kind)
{
    switch (kind)
    {
    case kTemporaryFolder:
        return wxFileName::DirName(wxFileName::GetTempDir());
    case kDocumentsFolder:
        return wxFileName::DirName(wxStandardPaths::Get().GetDocumentsDir());
    case kBundleFolder:
        return GetBundlePath();
    case kProcessNamedFolder:
    {
        // The name without its directories: a program at /opt/app/tool gives the relative folder
        // "tool".
        const wxString program = GetRunningExecutable().GetFullName();
        return program.empty() ? wxFileName() : wxFileName::DirName(program);
    }
    case kUserConfigFolder:
        return wxFileName::DirName(GetUserConfigRoot());
    default:
        return wxFileName();
    }
}

void RevealInFinder(const wxFileName& item)
{
    wxFileName absolute = item;
    absolute.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE);
    // For a file its folder, for a folder the folder itself.
    wxString folder = absolute.GetPath();
    if (folder.empty()) folder = wxS("/");
    wxArrayString arguments;
    arguments.Add(wxS("xdg-open"));
    arguments.Add(folder);
    launcher(arguments);
}

void SetCommandLauncher(CommandLauncher l)
{
    launcher = l ? l : LaunchDetached;
}

bool AskYesNo(const wxString& message, wxWindow* parent, const wxString& caption)
{
    const wxString title = caption.empty() ? ApplicationName() : caption;
    // Only an explicit Yes gives true.
    return wxMessageBox(message, title, wxYES_NO | wxICON_QUESTION | wxCENTRE, parent) == wxYES;
}

void ShowWarning(const wxString& message, wxWindow* parent, const wxString& caption)
{
    if (!caption.empty())
    {
        wxMessageBox(message, caption, wxOK | wxCENTRE, parent);
        return;
    }
    wxMessageBox(message, ApplicationName() + wxS(" - ") + Translate(L"Warning"),
                 wxOK | wxCENTRE | wxICON_EXCLAMATION, parent);
}

void ShowWarning(const wchar_t* message, wxWindow* parent, const wchar_t* caption)
{
    // The explicit wxString arguments select the other overload; raw pointers would call this one
    // again. A null caption becomes empty and so gets the default title.
    ShowWarning(wxString(message ? message : L""), parent, wxString(caption ? caption : L""));
}

wxImage LoadEmbeddedImage(const void* blob, wxBitmapType type)
{
    wxImage image;
    if (!blob) return image;
    uint32_t length = 0;
    // Copied bytewise because the blob need not be aligned for a 32-bit read. The length is in the
    // machine's byte order and does not count its own four bytes: with length 100 the image
    // occupies bytes 4 to 103.
    std::memcpy(&length, blob, sizeof(length));
    wxMemoryInputStream in(static_cast<const unsigned char*>(blob) + sizeof(length), length);
    // A blob that does not decode gives an invalid image, not a message for the user.
    wxLogNull quiet;
    image.LoadFile(in, type, -1);
    return image;
}
