// Between the GUI test mains and the helpers.
#pragma once

#include <string>

namespace testsupport::gui
{

void StartDeliveryWatch();
// Where screenshots go: <build>/screenshots, and the running binary's name below it.
std::string ScreenshotRoot();
std::string BinaryName();
// Takes the binary's name from argv[0], fails the running test on toolkit assertions and
// gives every test its own configuration folder (and, when asked, the English language).
void StartSession(int argc, char** argv, bool englishAtTestStart);

} // namespace testsupport::gui
