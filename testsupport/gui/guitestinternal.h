// Between the GUI test main and the helpers.
#pragma once

#include <string>

namespace testsupport::gui
{

void StartDeliveryWatch();
// Where screenshots go: <build>/screenshots, and the running binary's name below it.
std::string ScreenshotRoot();
std::string BinaryName();

} // namespace testsupport::gui
