// The main of GUI test binaries whose tests start the toolkit themselves: each test runs a
// test application of its own through the toolkit's entry (wxGTK may be entered and left
// several times in one process), so start-up and clean-up are under test too. Here only the
// session is set up; the helpers work while a test's application runs.
#include <gtest/gtest.h>

#include "testsupport/gui/guitestinternal.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // No toolkit runs between the tests to switch languages; each application starts in
    // English, as the translation system does.
    testsupport::gui::StartSession(argc, argv, false);
    return RUN_ALL_TESTS();
}
