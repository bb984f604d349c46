// Runs the enumeration twice and the manager once in a process of its own and prints what it
// saw, one "key=value" a line; the test points the loader at a vendor folder first.
#include <cstdio>
#include <wx/init.h>

#include "libs/settings/appinfo.h"
#include "libs/wxfuncs/openclloader.h"

// The loader was cut off inside its first call, with the vendor folder it was reading still
// open: that one block is the crash's, not a leak of this program.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:__alloc_dir\n";
}

int main()
{
    wxInitializer toolkit;
    DefaultAppInfo app;
    SetAppInfo(&app);
    ThreadSafeOpenCLHandle first;
    const int32_t devices = GetOpenCLDeviceCount(&first);
    std::printf("devices=%d\nstatus=%s\nerror=%d\n", devices, first.status.utf8_str().data(),
                first.lastError);
    const int64_t before = ocl::CallCount();
    ThreadSafeOpenCLHandle second;
    const int32_t again = GetOpenCLDeviceCount(&second);
    std::printf("again=%d\nsecondStatus=%s\ncallsOnSecond=%lld\n", again, second.status.utf8_str().data(),
                static_cast<long long>(ocl::CallCount() - before));
    {
        OpenCLManager manager(true);
        std::printf("available=%d\nlisted=%d\n", manager.available ? 1 : 0,
                    static_cast<int>(manager.devices.Count()));
    }
    SetAppInfo(nullptr);
    std::printf("end=1\n");
    return 0;
}
