/*
 * The constructor creates the folder and fixes root; the path helpers only join names to it,
 * without checking that they exist, while Listing reads the disk afresh.
 */
#include "testsupport/tempfolder.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace testsupport
{

TempFolder::TempFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so pattern then holds the real name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder from " + pattern);
    root = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    // With ec, a failed removal is ignored instead of throwing from the destructor.
    if (!std::getenv("OV_KEEP_TEST_FILES")) std::filesystem::remove_all(root, ec);
}

std::string TempFolder::operator/(const std::string& name) const
{
    return (root / name).string();
}

wxString TempFolder::Path(const wxString& name) const
{
    return wxString::FromUTF8(root.string()) + L"/" + name;
}

std::string TempFolder::Listing() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        names.push_back(entry.path().filename().string());
    // Directory iteration order is unspecified; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : " ") + n;
    return out;
}

} // namespace testsupport
