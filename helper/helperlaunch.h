// The helper's one job: start a new instance of the standalone application that encloses its
// bundle, with "--lr" and the paths it was asked to open.
#pragma once

#include <string>
#include <vector>

namespace helper
{

// The enclosing application's program, found from the helper's own executable: three components
// off give the helper's bundle, three more the application bundle, whose program is
// Contents/MacOS/ornaxo-vell. Empty when the path is too short to hold that layout.
std::string EnclosingAppExecutable(const std::string& helperExecutable);

// "--lr" and then every path in the order given, each made absolute against `workingFolder`
// (the new instance has a working folder of its own). Links are left as they are, so the
// instance opens the very names it was given.
std::vector<std::string> LaunchArguments(const std::vector<std::string>& paths,
                                         const std::string& workingFolder);

// Starts `executable` with `arguments` (argv[0] is the executable) in a session of its own,
// directly, never through a shell, and does not wait for it. False when it could not start.
bool LaunchNewInstance(const std::string& executable, const std::vector<std::string>& arguments);

// The whole request: nothing to open means nothing to launch. The outcome is not reported; the
// sender expects no answer.
void OpenFiles(const std::string& helperExecutable, const std::vector<std::string>& paths,
               const std::string& workingFolder);

} // namespace helper
