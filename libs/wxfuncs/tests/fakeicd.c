/* A vendor library that the OpenCL loader accepts and that crashes as soon as it is asked for
 * its platforms, as a broken driver does. */
#include <stddef.h>
#include <stdint.h>

typedef int32_t cl_int;
typedef uint32_t cl_uint;

/* Read through a volatile, so the compiler cannot see the address and must emit the store. */
static volatile uintptr_t faultAddress = 8;

__attribute__((visibility("default"))) cl_int clIcdGetPlatformIDsKHR(cl_uint entries, void** platforms,
                                                                     cl_uint* count)
{
    (void)entries;
    (void)platforms;
    (void)count;
    *(volatile int*)faultAddress = 1;
    return 0;
}

__attribute__((visibility("default"))) cl_int clGetPlatformInfo(void* platform, cl_uint name, size_t size,
                                                                void* value, size_t* sizeRet)
{
    (void)platform;
    (void)name;
    (void)size;
    (void)value;
    if (sizeRet) *sizeRet = 0;
    return -30;
}

__attribute__((visibility("default"))) void* clGetExtensionFunctionAddress(const char* name)
{
    const char* want = "clIcdGetPlatformIDsKHR";
    size_t i = 0;
    for (; want[i] && name[i] == want[i]; i++)
    {
    }
    return want[i] == 0 && name[i] == 0 ? (void*)&clIcdGetPlatformIDsKHR : NULL;
}
