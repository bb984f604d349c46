// Settings of the sanitizer runs of this binary. The runtimes look the functions up by name,
// so they must be visible.
#include <dlfcn.h>

// The run with a source too large for memory must see its allocation fail, not the sanitizer
// stop the process.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_options()
{
    return "allocator_may_return_null=1";
}

// The lavapipe driver keeps blocks from its one-time set-up for the life of the process. The
// loader unloads the driver with the last instance, after which the leak report could not
// name it; holding it loaded lets the report name it and this suppression take exactly those.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libvulkan_lvp.so\n";
}

namespace
{

struct KeepDriverLoaded
{
    KeepDriverLoaded() { dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE); }
} keepDriverLoaded;

} // namespace
