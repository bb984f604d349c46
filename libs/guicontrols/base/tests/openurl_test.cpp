#include <gtest/gtest.h>

#include <vector>

#include "libs/guicontrols/base/openurl.h"

namespace
{

std::vector<wxString> launched;

void Record(const wxString& url)
{
    launched.push_back(url);
}

TEST(OpenUrl, LocalPathsAndBlanks)
{
    launched.clear();
    SetBrowserLauncher(Record);
    OpenUrl(wxS("/home/user/My Pictures/a b.jpg"));
    OpenUrl(wxS("https://example.com/visit.php?page=help&lang=de x"));
    // Handed to the launcher program, a leading dash would be one of its options.
    OpenUrl(wxS("--help"));
    OpenUrl(wxString());
    SetBrowserLauncher(nullptr);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0], wxS("file:///home/user/My%20Pictures/a%20b.jpg"));
    EXPECT_EQ(launched[1], wxS("https://example.com/visit.php?page=help&lang=de%20x"));
}

} // namespace
