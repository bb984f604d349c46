// Runs the enumeration twice and the manager once in a process of its own and prints what it
// saw, one "key=value" a line; the test points the loader at a vendor folder first.
#include <cstdio>

#include "libs/settings/appinfo.h"
#include "libs/wxfuncs/openclloader.h"

int main()
{
    DefaultAppInfo app;
    SetAppInfo(&app);
    ThreadSafeOpenCLHandle first;
    const int32_t devices = GetOpenCLDeviceCount(&first);
    std::printf("devices=%d\nstatus=%s\nerror=%d\n", devices, first.status.utf8_str().data(), first.lastError);
    const int64_t before = ocl::CallCount();
    ThreadSafeOpenCLHandle second;
    const int32_t again = GetOpenCLDeviceCount(&second);
    std::printf("again=%d\nsecondStatus=%s\ncallsOnSecond=%lld\n", again, second.status.utf8_str().data(),
                static_cast<long long>(ocl::CallCount() - before));
    {
        OpenCLManager manager(true);
        std::printf("available=%d\nlisted=%d\n", manager.available ? 1 : 0, static_cast<int>(manager.devices.Count()));
    }
    SetAppInfo(nullptr);
    std::printf("end=1\n");
    return 0;
}
