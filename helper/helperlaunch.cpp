/*
 * Starts the application that encloses this helper and passes it the files to open. OpenFiles
 * derives the application's executable from the helper's own path, turns the file paths into
 * arguments and spawns one new process for all of them. Without paths, or when the helper's path
 * is too short, it does nothing.
 */
#include "helper/helperlaunch.h"

#include <spawn.h>
#include <sys/types.h>

#include <cerrno>

// POSIX leaves this declaration to the program; the new process inherits the environment through
// it.
extern char** environ;

namespace helper
{

namespace
{

// As a file URL loses its last component: trailing separators first. False when nothing is left.
bool RemoveLastComponent(std::string& path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || path == "/") return false;
    // Keeps the root slash: "/a/b/" becomes "/a", and "/a" becomes "/".
    path.erase(slash == 0 ? 1 : slash);
    return true;
}

} // namespace

std::string EnclosingAppExecutable(const std::string& helperExecutable)
{
    std::string app = helperExecutable;
    // Six levels up from the helper's executable: "/X/1/2/3/4/5/6" leaves "/X", and a path with
    // fewer components gives an empty result.
    for (int i = 0; i < 6; ++i)
        if (!RemoveLastComponent(app)) return {};
    if (app.back() != '/') app += '/';
    return app + "Contents/MacOS/ornaxo-vell";
}

std::vector<std::string> LaunchArguments(const std::vector<std::string>& paths,
                                         const std::string& workingFolder)
{
    std::vector<std::string> arguments{"--lr"};
    for (const std::string& path : paths)
    {
        // Relative paths are joined to the working folder with a single slash: "b.tif" in "/w" or
        // "/w/" gives "/w/b.tif".
        if (!path.empty() && path[0] == '/')
            arguments.push_back(path);
        else if (!workingFolder.empty() && workingFolder.back() == '/')
            arguments.push_back(workingFolder + path);
        else
            arguments.push_back(workingFolder + "/" + path);
    }
    return arguments;
}

bool LaunchNewInstance(const std::string& executable, const std::vector<std::string>& arguments)
{
    // The array borrows the strings' own buffers, so executable and arguments must stay unchanged
    // until the spawn returns; the closing null ends the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Its own session: the instance outlives the helper, which quits at once, and no signal
    // meant for the helper's terminal or group reaches it.
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return false;
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // Gives the error number as its result, not through errno. The child is not waited for.
    const int err = posix_spawn(&pid, executable.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return err == 0;
}

void OpenFiles(const std::string& helperExecutable, const std::vector<std::string>& paths,
               const std::string& workingFolder)
{
    if (paths.empty()) return;
    const std::string executable = EnclosingAppExecutable(helperExecutable);
    if (executable.empty()) return;
    LaunchNewInstance(executable, LaunchArguments(paths, workingFolder));
}

} // namespace helper
