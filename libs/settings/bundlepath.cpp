/*
 * Finds the file of the running code and derives bundle and resource folders from it. A registered
 * module address takes precedence over the executable, and a module nested in another bundle's
 * plug-in folder is mapped to the outer bundle. Failed lookups yield an empty file name.
 */
#include "libs/settings/bundlepath.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include "libs/settings/tcproduct.h"

namespace
{
const void* registeredModule = nullptr;

// The longest absolute path handed on; a longer one counts as no path at all.
constexpr size_t kMaxModulePath = 1023;

wxFileName FileFromSystemPath(const char* path)
{
    if (!path || !path[0] || std::strlen(path) > kMaxModulePath) return wxFileName();
    // A path that cannot be converted gives an empty text, handled like a missing path.
    wxString text(path, *wxConvFileName);
    if (text.empty()) return wxFileName();
    return wxFileName(text);
}

} // namespace

wxFileName GetRunningExecutable()
{
    char buf[kMaxModulePath + 2];
    // readlink adds no terminator and cuts long paths silently. Up to 1024 bytes are read, one
    // more than allowed, so a result of 1024 reveals a path that is too long.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0 || size_t(n) > kMaxModulePath) return wxFileName();
    buf[n] = 0;
    return FileFromSystemPath(buf);
}

void RegisterModuleImage(const void* address)
{
    registeredModule = address;
}

wxFileName FindModuleImagePath()
{
    if (!registeredModule) return wxFileName();
    Dl_info info;
    struct link_map* map = nullptr;
    if (!dladdr1(registeredModule, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map)
        return wxFileName();
    // The main program's entry carries no name: its file is the running executable.
    if (!map->l_name || !map->l_name[0]) return GetRunningExecutable();
    // Resolves links and relative names; the result is allocated by realpath and must be freed
    // here.
    char* resolved = realpath(map->l_name, nullptr);
    if (!resolved) return wxFileName();
    wxFileName file = FileFromSystemPath(resolved);
    std::free(resolved);
    return file;
}

wxFileName BundlePathOfModule(const wxFileName& module)
{
    const wxString folder = module.GetPath();
    if (!folder.Contains(wxS("Contents/PlugIns")) || !folder.EndsWith(wxS("Contents/MacOS"))) return module;
    wxFileName outer = module;
    const size_t n = module.GetDirCount();
    // Climbs to the nearest enclosing plug-in folder:
    // /A.app/Contents/PlugIns/B.bundle/Contents/MacOS/b becomes /A.app/Contents/MacOS/b at the
    // fourth step. The module's own file name is kept, so only the folder describes the outer
    // bundle.
    for (size_t k = 1; k + 2 <= n; ++k)
    {
        const wxString removed = outer.GetDirs().Last();
        outer.RemoveLastDir();
        if (outer.GetDirCount() > 0 && outer.GetDirs().Last() == wxS("Contents") && removed == wxS("PlugIns"))
        {
            outer.AppendDir(wxS("MacOS"));
            return outer;
        }
    }
    return module;
}

wxFileName GetBundlePath()
{
    // Once a module is registered, a failed lookup gives an empty name and does not fall back to
    // the executable.
    if (!registeredModule) return GetRunningExecutable();
    return BundlePathOfModule(FindModuleImagePath());
}

wxFileName ResourcesDirOfBundlePath(const wxFileName& bundlePath)
{
    // Swaps the last folder: /A.app/Contents/MacOS/a leads to /A.app/Contents/Resources.
    wxFileName folder = wxFileName::DirName(bundlePath.GetPath());
    if (folder.GetDirCount() > 0) folder.RemoveLastDir();
    folder.AppendDir(wxS("Resources"));
    return folder;
}

wxFileName GetProductResourcesDir(int32_t id)
{
    // The running product is located from its own code, others from their install folder. The path
    // is only composed, not checked for existence.
    if (id == kRunningProductId) return ResourcesDirOfBundlePath(GetBundlePath());
    wxFileName folder = wxFileName::DirName(GetProductInstallFolder(id));
    folder.AppendDir(GetProductBundleName(id));
    folder.AppendDir(wxS("Contents"));
    folder.AppendDir(wxS("Resources"));
    return folder;
}
