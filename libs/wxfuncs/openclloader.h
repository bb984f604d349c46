// The platform's OpenCL, reached one call at a time: the process-wide platform and device
// tables (filled once, with the first platform query behind a crash guard), the handle that
// carries a query's status, the context with its command queue on one device, and the manager
// that turns the tables into the list of devices the user may use.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <cstdint>
#include <wx/string.h>

#include "zel/ptrlist.h"
#include "zel/zelthread.h"

// Every OpenCL call of the system goes through one of these: each holds
// "ThreadSafeOpenCLHandleLock" for the call and returns OpenCL's result unchanged. After a
// crash inside the driver they call nothing and answer CL_DEVICE_NOT_AVAILABLE.
namespace ocl
{
cl_int GetPlatformIDs(cl_uint entries, cl_platform_id* platforms, cl_uint* count);
cl_int GetPlatformInfo(cl_platform_id platform, cl_platform_info name, size_t size, void* value,
                       size_t* sizeRet);
cl_int GetDeviceIDs(cl_platform_id platform, cl_device_type type, cl_uint entries, cl_device_id* devices,
                    cl_uint* count);
cl_int GetDeviceInfo(cl_device_id device, cl_device_info name, size_t size, void* value, size_t* sizeRet);
cl_context CreateContext(const cl_context_properties* properties, cl_uint deviceCount,
                         const cl_device_id* devices, cl_int* error);
cl_command_queue CreateCommandQueue(cl_context context, cl_device_id device,
                                    cl_command_queue_properties properties, cl_int* error);
cl_int ReleaseContext(cl_context context);
cl_int ReleaseCommandQueue(cl_command_queue queue);
cl_program CreateProgramWithSource(cl_context context, cl_uint count, const char** strings,
                                   const size_t* lengths, cl_int* error);
cl_int BuildProgram(cl_program program, cl_uint deviceCount, const cl_device_id* devices,
                    const char* options);
cl_int GetProgramBuildInfo(cl_program program, cl_device_id device, cl_program_build_info name, size_t size,
                           void* value, size_t* sizeRet);
cl_kernel CreateKernel(cl_program program, const char* name, cl_int* error);
cl_int GetKernelWorkGroupInfo(cl_kernel kernel, cl_device_id device, cl_kernel_work_group_info name,
                              size_t size, void* value, size_t* sizeRet);
cl_mem CreateBuffer(cl_context context, cl_mem_flags flags, size_t size, void* host, cl_int* error);
cl_int SetKernelArg(cl_kernel kernel, cl_uint index, size_t size, const void* value);
cl_int EnqueueWriteBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset, size_t size,
                          const void* data);
cl_int EnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint dims, const size_t* globalSize,
                            const size_t* localSize);
cl_int Finish(cl_command_queue queue);
cl_int EnqueueReadBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset, size_t size,
                         void* data);
cl_int ReleaseMemObject(cl_mem buffer);
cl_int ReleaseKernel(cl_kernel kernel);
cl_int ReleaseProgram(cl_program program);

// Calls that reached OpenCL so far in this process (a diagnostic: a caller can tell whether a
// query entered the driver at all).
int64_t CallCount();
} // namespace ocl

// The symbolic name of an OpenCL result.
const char* OpenCLErrorName(int32_t code);

// The last result and status text of the queries made through it.
class ThreadSafeOpenCLHandle
{
public:
    ThreadSafeOpenCLHandle() = default;
    virtual ~ThreadSafeOpenCLHandle() = default;
    ThreadSafeOpenCLHandle(const ThreadSafeOpenCLHandle&) = delete;
    ThreadSafeOpenCLHandle& operator=(const ThreadSafeOpenCLHandle&) = delete;

    int32_t lastError = 0;
    wxString status;
};

// Fills the process-wide tables unless the platform table already holds something; errors go
// into the handle. After a crash in the first platform query nothing is called again and the
// handle gets the crash's status.
void EnumerateOpenCLDevices(ThreadSafeOpenCLHandle* handle);
int32_t GetOpenCLPlatformCount(ThreadSafeOpenCLHandle* handle);
// Devices of all platforms together.
int32_t GetOpenCLDeviceCount(ThreadSafeOpenCLHandle* handle);

// Table entries, for code that already enumerated; out-of-range indices give empty values.
int32_t GetOpenCLDeviceCountOf(int32_t platformIndex);
wxString GetOpenCLPlatformName(int32_t platformIndex);
cl_platform_id GetOpenCLPlatformId(int32_t platformIndex);
cl_device_id GetOpenCLDeviceId(int32_t platformIndex, int32_t deviceIndex);
cl_device_type GetOpenCLDeviceType(int32_t platformIndex, int32_t deviceIndex);
int32_t GetOpenCLBestPlatform();
int32_t GetOpenCLBestDevice();

// The ranking of the enumeration. The platform's bonus is 1 when its lower-cased name holds one
// of the words of well-known accelerator makers; a device adds 1 for such a word in its own
// name, and a processor device scores 1000 less. The first device with a score above every
// earlier one is the best.
int32_t OpenCLPlatformBonus(const wxString& platformName);
int32_t OpenCLDeviceScore(int32_t platformBonus, const wxString& deviceName, cl_device_type type);
class OpenCLRanking
{
public:
    void Offer(int32_t platformIndex, int32_t deviceIndex, int32_t score);
    int32_t bestScore = INT32_MIN;
    int32_t bestPlatform = -1;
    int32_t bestDevice = -1;
};

// True when a comma-separated word of the blacklist (case and surrounding blanks ignored)
// occurs in the platform's or the device's name.
bool OpenCLBlacklisted(const wxString& blacklist, const wxString& platformName, const wxString& deviceName);

// A context and command queue on one device.
class OpenCLContext : public ThreadSafeOpenCLHandle
{
public:
    OpenCLContext() = default;
    ~OpenCLContext() override;

    // -1 for an index picks the ranking's best. A processor device is closed again and refused
    // unless allowCpu.
    bool Open(int32_t platform, int32_t device, bool allowCpu);
    bool Create(int32_t platform, int32_t device);
    void Close();

    // Each answers 0 and sets status to the error's name on failure.
    uint64_t GetMaxWorkItemSize(uint32_t dimension);
    uint64_t GetKernelWorkGroupSize(cl_kernel kernel);
    uint64_t GetGlobalMemSize();
    uint64_t GetLocalMemSize();

    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    cl_device_id deviceId = nullptr;
    bool isOpen = false;
    int32_t platformIndex = -1;
    int32_t deviceIndex = -1;
};

// One listed device; idText keys its settings.
class OpenCLDeviceInfo
{
public:
    int32_t deviceIndex = 0;
    int32_t platformIndex = 0;
    wxString idText;
    ThreadSafeOpenCLHandle* handle = nullptr;
};

class OpenCLManager
{
public:
    explicit OpenCLManager(bool allowCpuDevices);
    ~OpenCLManager();
    OpenCLManager(const OpenCLManager&) = delete;
    OpenCLManager& operator=(const OpenCLManager&) = delete;

    void LoadDevices();
    int32_t BuildDeviceList();
    void SetUse(bool use);
    // A new context opened on the device; the caller owns it.
    OpenCLContext* CreateContext(OpenCLDeviceInfo* device);
    bool IsDeviceEnabled(OpenCLDeviceInfo* device);
    void SetDeviceEnabled(OpenCLDeviceInfo* device, bool enabled);
    // The device name of a pair.
    static wxString GetDeviceInfo(ThreadSafeOpenCLHandle* handle, int32_t platformIndex, int32_t deviceIndex);

    wxString blacklist;
    ThreadSafeOpenCLHandle* handle = nullptr;
    bool useOpenCL = true;
    bool available = false;
    bool allowCpuDevices = false;
    ZelThreadLock managerLock{"OpenCLManager::m_managerLock"};
    DynList<OpenCLDeviceInfo> devices;
};
