// A fresh folder below the system's temporary folder, removed with everything in it when the
// object goes. Setting OV_KEEP_TEST_FILES keeps it, to look at the files of a failing test.
#pragma once

#include <filesystem>
#include <string>

#include <wx/string.h>

namespace testsupport
{

class TempFolder
{
public:
    // The prefix starts the folder's name, so that a kept folder says which tests made it.
    explicit TempFolder(const std::string& prefix = "ovtest");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Root() const { return root; }
    // The path of a name inside the folder, for the standard library and the shell.
    std::string operator/(const std::string& name) const;
    // The same for the toolkit's file functions.
    wxString Path(const wxString& name) const;
    // Names of the files and folders directly inside, sorted, joined by blanks.
    std::string Listing() const;

private:
    std::filesystem::path root;
};

} // namespace testsupport
