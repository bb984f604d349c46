// Small services between the shell and the operating system or the toolkit: the suite's
// version, the standard folders, showing an item in the file browser, the standard question
// and warning boxes, and toolkit images from embedded image blobs.
#pragma once

#include <cstdint>
#include <wx/arrstr.h>
#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/image.h>

class wxWindow;

// The version the maker's suite stored, "1.2.0" when there is none.
wxString GetSuiteVersion();

enum StandardFolderKind
{
    kTemporaryFolder = 0,
    // The folder of installed applications has no counterpart here: empty.
    kApplicationsFolder = 2,
    kDocumentsFolder = 5,
    // The bundle path: the file of the running code.
    kBundleFolder = 6,
    // A relative folder named after the running program.
    kProcessNamedFolder = 7,
    kUserConfigFolder = 8,
};
// Any other kind gives an empty name.
wxFileName GetStandardFolder(int kind);

// Opens the file browser on the folder that holds a file (it cannot select the file there)
// or on a folder itself (a name without file name and extension). The name is made absolute
// first; the command is started, not waited for.
void RevealInFinder(const wxFileName& item);

// What starts a program: the argument vector, the program first, each element handed over as
// it stands (never through a shell); not waited for. The default runs it; tests record it.
using CommandLauncher = void (*)(const wxArrayString& arguments);
// Null restores the default.
void SetCommandLauncher(CommandLauncher launcher);

// Yes and No with the question icon; an empty caption is the application's name.
bool AskYesNo(const wxString& message, wxWindow* parent = nullptr, const wxString& caption = wxString());
// With a caption: that caption and an OK button. Without: the application's name and the
// translated "Warning", with the exclamation icon.
void ShowWarning(const wxString& message, wxWindow* parent = nullptr, const wxString& caption = wxString());
void ShowWarning(const wchar_t* message, wxWindow* parent, const wchar_t* caption);

// A blob is a 32-bit length followed by that many bytes of an image file. The image is
// invalid when the bytes do not decode.
wxImage LoadEmbeddedImage(const void* blob, wxBitmapType type);
