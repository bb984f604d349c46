#include "shims/shimloader.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace shims
{

namespace
{

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path without its last component, as a URL loses one: trailing separators go first, so
// "a/b/" gives "a". False when there is no component left to remove.
bool RemoveLastComponent(std::string& path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty() || path == "/" || path == "." || path == "..") return false;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        path = ".";
    else if (slash == 0)
        path = "/";
    else
        path.erase(slash);
    return true;
}

std::string LastComponent(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// A bundle folder's executable: Contents/MacOS/<folder name without its extension>.
std::string BundleExecutable(const std::string& bundle)
{
    std::string name = LastComponent(bundle);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return Join(Join(Join(bundle, "Contents"), "MacOS"), name);
}

} // namespace

std::string DecodeUrlName(const std::string& escaped)
{
    std::string out;
    out.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size(); ++i)
    {
        if (escaped[i] == '%' && i + 2 < escaped.size())
        {
            const int hi = HexValue(escaped[i + 1]), lo = HexValue(escaped[i + 2]);
            if (hi >= 0 && lo >= 0)
            {
                out.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(escaped[i]);
    }
    return out;
}

int FindMainEntry(const void* ownEntry, const char* entryName, void** entry)
{
    *entry = nullptr;

    // The image that holds our own entry is this shim; its path is our executable.
    Dl_info info{};
    if (!dladdr(ownEntry, &info) || !info.dli_fname || !*info.dli_fname) return kShimBundleNotFound;
    const std::string executable = info.dli_fname;

    // Executable, "MacOS" and "Contents" off: the shim's bundle, which must be a bundle whose
    // executable is the very file we were loaded from.
    std::string bundle = executable;
    for (int i = 0; i < 3; ++i)
        if (!RemoveLastComponent(bundle)) return kShimBundleNotFound;
    if (!IsFolder(bundle) || !SameFile(BundleExecutable(bundle), executable)) return kShimBundleNotFound;

    // One more component off the bundle's executable: the folder that holds our bundle, where
    // "Plug-ins" keeps the main bundle.
    std::string folder = BundleExecutable(bundle);
    for (int i = 0; i < 4; ++i)
        if (!RemoveLastComponent(folder)) return kShimFileNotFound;
    const std::string plugins = Join(folder, "Plug-ins");
    if (!IsFolder(plugins)) return kShimFileNotFound;
    const std::string mainBundle = Join(plugins, DecodeUrlName(kMainBundleNameEscaped));
    if (!IsFolder(mainBundle)) return kShimFileNotFound;

    // Loaded for good: the entry we hand out must stay valid, so the handle is never closed.
    void* library = dlopen(BundleExecutable(mainBundle).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return kShimFileNotFound;
    void* found = dlsym(library, entryName);
    if (!found) return kShimFileNotFound;
    *entry = found;
    return kShimFound;
}

} // namespace shims
