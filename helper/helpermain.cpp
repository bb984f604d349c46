// helper PATH...: hands the paths it was asked to open to a new instance of the enclosing
// standalone application and quits at once. Its own location decides which application that is.
#include <limits.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "helper/helperlaunch.h"

namespace
{

std::string OwnExecutable()
{
    char buffer[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

std::string WorkingFolder()
{
    char buffer[PATH_MAX + 1];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> paths(argv + 1, argv + argc);
    if (paths.empty()) return 0;
    const std::string self = OwnExecutable(), folder = WorkingFolder();
    // Without either, the paths can't be handed on faithfully; like a failed launch, that is
    // silent.
    if (self.empty() || folder.empty()) return 0;
    helper::OpenFiles(self, paths, folder);
    return 0;
}
