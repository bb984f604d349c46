#include "libs/wxfuncs/openclloader.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <vector>

#include "libs/wxfuncs/openclguard.h"
#include "libs/settings/settingsstore.h"

namespace
{
ZelThreadLock& CallLock()
{
    static ZelThreadLock lock("ThreadSafeOpenCLHandleLock");
    return lock;
}

ZelThreadLock& InitLock()
{
    static ZelThreadLock lock("OpenClContext::m_initLock");
    return lock;
}

std::atomic<int64_t> callCount{0};
// Set once the driver crashed in the first platform query: the loader may have been left
// mid-call with its own state half built, so nothing enters it again.
std::atomic<bool> crashed{false};

// Holds the call lock for one call and counts it.
struct Call
{
    Call() : guard(CallLock()) { callCount.fetch_add(1); }
    ZelLockGuard guard;
};

// The tables, filled by the enumeration under the init lock.
struct Tables
{
    std::vector<wxString> platformNames;
    std::vector<cl_platform_id> platformIds;
    std::vector<int32_t> deviceCounts;
    // Indexed by platform + device * platform count.
    std::vector<wxString> deviceNames;
    std::vector<cl_device_type> deviceTypes;
    std::vector<cl_device_id> deviceIds;
    int32_t bestPlatform = -1;
    int32_t bestDevice = -1;
};

Tables& T()
{
    static Tables tables;
    return tables;
}

int64_t PairIndex(int32_t platform, int32_t device)
{
    return static_cast<int64_t>(platform) +
           static_cast<int64_t>(device) * static_cast<int64_t>(T().platformIds.size());
}

bool ValidPair(int32_t platform, int32_t device)
{
    const Tables& t = T();
    if (platform < 0 || device < 0 || platform >= static_cast<int32_t>(t.platformIds.size())) return false;
    if (device >= t.deviceCounts[platform]) return false;
    return PairIndex(platform, device) < static_cast<int64_t>(t.deviceIds.size());
}

wxString FromDriverText(const char* text)
{
    wxString s = wxString::FromUTF8(text);
    if (s.empty() && text[0]) s = wxString::From8BitData(text);
    return s;
}

const char* const kBonusWords[] = {"nvidia", "amd", "ati", "accel", "geforce", "cuda"};

bool HasBonusWord(const wxString& name)
{
    const wxString lower = name.Lower();
    for (const char* w : kBonusWords)
        if (lower.Contains(w)) return true;
    return false;
}

void SetError(ThreadSafeOpenCLHandle* handle, cl_int err)
{
    if (!handle) return;
    handle->lastError = err;
    handle->status = OpenCLErrorName(err);
}

void SetStatus(ThreadSafeOpenCLHandle* handle, const wxString& text)
{
    if (handle) handle->status = text;
}

const char kCrashText[] = "OpenCL crashed on clGetPlatformIDs";

struct CountQuery
{
    cl_uint count = 0;
    cl_int result = CL_SUCCESS;
};

void CountPlatforms(void* arg)
{
    auto* q = static_cast<CountQuery*>(arg);
    q->result = clGetPlatformIDs(0, nullptr, &q->count);
}
} // namespace

namespace ocl
{
#define OV_CL_GUARD(failure)                                                                                 \
    if (crashed.load()) return failure;                                                                      \
    Call call

cl_int GetPlatformIDs(cl_uint entries, cl_platform_id* platforms, cl_uint* count)
{
    OV_CL_GUARD(CL_DEVICE_NOT_AVAILABLE);
    return clGetPlatformIDs(entries, platforms, count);
}

cl_int GetPlatformInfo(cl_platform_id platform, cl_platform_info name, size_t size, void* value,
                       size_t* sizeRet)
{
    OV_CL_GUARD(CL_DEVICE_NOT_AVAILABLE);
    return clGetPlatformInfo(platform, name, size, value, sizeRet);
}

cl_int GetDeviceIDs(cl_platform_id platform, cl_device_type type, cl_uint entries, cl_device_id* devices,
                    cl_uint* count)
{
    OV_CL_GUARD(CL_DEVICE_NOT_AVAILABLE);
    return clGetDeviceIDs(platform, type, entries, devices, count);
}

cl_int GetDeviceInfo(cl_device_id device, cl_device_info name, size_t size, void* value, size_t* sizeRet)
{
    OV_CL_GUARD(CL_DEVICE_NOT_AVAILABLE);
    return clGetDeviceInfo(device, name, size, value, sizeRet);
}

namespace
{
template <class H> H Refused(cl_int* error)
{
    if (error) *error = CL_DEVICE_NOT_AVAILABLE;
    return nullptr;
}
} // namespace

cl_context CreateContext(const cl_context_properties* properties, cl_uint deviceCount,
                         const cl_device_id* devices, cl_int* error)
{
    OV_CL_GUARD(Refused<cl_context>(error));
    return clCreateContext(properties, deviceCount, devices, nullptr, nullptr, error);
}

cl_command_queue CreateCommandQueue(cl_context context, cl_device_id device,
                                    cl_command_queue_properties properties, cl_int* error)
{
    OV_CL_GUARD(Refused<cl_command_queue>(error));
    return clCreateCommandQueue(context, device, properties, error);
}

cl_int ReleaseContext(cl_context context)
{
    OV_CL_GUARD(CL_DEVICE_NOT_AVAILABLE);
    return clReleaseContext(context);
}

cl_int ReleaseCommandQueue(cl_command_queue queue)
{
    OV_CL_GUARD(CL_DEVICE_NOT_AVAILABLE);
    return clReleaseCommandQueue(queue);
}

cl_program CreateProgramWithSource(cl_context context, cl_uint count, const char** strings,
                                   const size_t* lengths, cl_int* error)
{
    OV_CL_GUARD(Refused<cl_program>(error));
    return clCreateProgramWithSource(context, count, strings, lengths, error);
}

cl_int BuildProgram(cl_program program, cl_uint deviceCount, const cl_device_id* devices, const char* options)
{
    OV_CL_GUARD(CL_DEVICE_NOT_AVAILABLE);
    return clBuildProgram(program, deviceCount, devices, options, nullptr, nullptr);
}

cl_int GetProgramBuildInfo(cl_program program, cl_device_id device, cl_program_build_info name, size_t size,
                           void* value, size_t* sizeRet)
{
    OV_CL_GUARD(CL_DEVICE_NOT_AVAILABLE);
    return clGetProgramBuildInfo(program, device, name, size, value, sizeRet);
}

cl_kernel CreateKernel(cl_program program, const char* name, cl_int* error)
{
    OV_CL_GUARD(Refused<cl_kernel>(error));
    return clCreateKernel(program, name, error);
}

cl_int GetKernelWorkGroupInfo(cl_kernel kernel, cl_device_id device, cl_kernel_work_group_info name,
                              size_t size, void* value, size_t* sizeRet)
{
    OV_CL_GUARD(CL_DEVICE_NOT_AVAILABLE);
    return clGetKernelWorkGroupInfo(kernel, device, name, size, value, sizeRet);
}

cl_mem CreateBuffer(cl_context context, cl_mem_flags flags, size_t size, void* host, cl_int* error)
{
    OV_CL_GUARD(Refused<cl_mem>(error));
    return clCreateBuffer(context, flags, size, host, error);
}

cl_int SetKernelArg(cl_kernel kernel, cl_uint index, size_t size, const void* value)
{
    OV_CL_GUARD(CL_DEVICE_NOT_AVAILABLE);
    return clSetKernelArg(kernel, index, size, value);
}

cl_int EnqueueWriteBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset, size_t size,
                          const void* data)
{
    OV_CL_GUARD(CL_DEVICE_NOT_AVAILABLE);
    return clEnqueueWriteBuffer(queue, buffer, blocking, offset, size, data, 0, nullptr, nullptr);
}

cl_int EnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint dims, const size_t* globalSize,
                            const size_t* localSize)
{
    OV_CL_GUARD(CL_DEVICE_NOT_AVAILABLE);
    return clEnqueueNDRangeKernel(queue, kernel, dims, nullptr, globalSize, localSize, 0, nullptr, nullptr);
}

cl_int Finish(cl_command_queue queue)
{
    OV_CL_GUARD(CL_DEVICE_NOT_AVAILABLE);
    return clFinish(queue);
}

cl_int EnqueueReadBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset, size_t size,
                         void* data)
{
    OV_CL_GUARD(CL_DEVICE_NOT_AVAILABLE);
    return clEnqueueReadBuffer(queue, buffer, blocking, offset, size, data, 0, nullptr, nullptr);
}

cl_int ReleaseMemObject(cl_mem buffer)
{
    OV_CL_GUARD(CL_DEVICE_NOT_AVAILABLE);
    return clReleaseMemObject(buffer);
}

cl_int ReleaseKernel(cl_kernel kernel)
{
    OV_CL_GUARD(CL_DEVICE_NOT_AVAILABLE);
    return clReleaseKernel(kernel);
}

cl_int ReleaseProgram(cl_program program)
{
    OV_CL_GUARD(CL_DEVICE_NOT_AVAILABLE);
    return clReleaseProgram(program);
}

#undef OV_CL_GUARD

int64_t CallCount()
{
    return callCount.load();
}
} // namespace ocl

const char* OpenCLErrorName(int32_t code)
{
    static const char* const kFirst[] = {
        "CL_SUCCESS",
        "CL_DEVICE_NOT_FOUND",
        "CL_DEVICE_NOT_AVAILABLE",
        "CL_COMPILER_NOT_AVAILABLE",
        "CL_MEM_OBJECT_ALLOCATION_FAILURE",
        "CL_OUT_OF_RESOURCES",
        "CL_OUT_OF_HOST_MEMORY",
        "CL_PROFILING_INFO_NOT_AVAILABLE",
        "CL_MEM_COPY_OVERLAP",
        "CL_IMAGE_FORMAT_MISMATCH",
        "CL_IMAGE_FORMAT_NOT_SUPPORTED",
        "CL_BUILD_PROGRAM_FAILURE",
        "CL_MAP_FAILURE",
    };
    static const char* const kInvalid[] = {
        "CL_INVALID_VALUE",           "CL_INVALID_DEVICE_TYPE",
        "CL_INVALID_PLATFORM",        "CL_INVALID_DEVICE",
        "CL_INVALID_CONTEXT",         "CL_INVALID_QUEUE_PROPERTIES",
        "CL_INVALID_COMMAND_QUEUE",   "CL_INVALID_HOST_PTR",
        "CL_INVALID_MEM_OBJECT",      "CL_INVALID_IMAGE_FORMAT_DESCRIPTOR",
        "CL_INVALID_IMAGE_SIZE",      "CL_INVALID_SAMPLER",
        "CL_INVALID_BINARY",          "CL_INVALID_BUILD_OPTIONS",
        "CL_INVALID_PROGRAM",         "CL_INVALID_PROGRAM_EXECUTABLE",
        "CL_INVALID_KERNEL_NAME",     "CL_INVALID_KERNEL_DEFINITION",
        "CL_INVALID_KERNEL",          "CL_INVALID_ARG_INDEX",
        "CL_INVALID_ARG_VALUE",       "CL_INVALID_ARG_SIZE",
        "CL_INVALID_KERNEL_ARGS",     "CL_INVALID_WORK_DIMENSION",
        "CL_INVALID_WORK_GROUP_SIZE", "CL_INVALID_WORK_ITEM_SIZE",
        "CL_INVALID_GLOBAL_OFFSET",   "CL_INVALID_EVENT_WAIT_LIST",
        "CL_INVALID_EVENT",           "CL_INVALID_OPERATION",
        "CL_INVALID_GL_OBJECT",       "CL_INVALID_BUFFER_SIZE",
        "CL_INVALID_MIP_LEVEL",       "CL_INVALID_GLOBAL_WORK_SIZE",
    };
    if (code <= 0 && code >= -12) return kFirst[-code];
    if (code <= -30 && code >= -63) return kInvalid[-30 - code];
    if (code == -1001) return "CL_PLATFORM_NOT_FOUND_KHR";
    if (code == -9999)
        return "NVIDIASPECIFIC invalid read or write to buffer (only from EnQueueNDRnageKernel)";
    return "unknown opencl error";
}

int32_t OpenCLPlatformBonus(const wxString& platformName)
{
    return HasBonusWord(platformName) ? 1 : 0;
}

int32_t OpenCLDeviceScore(int32_t platformBonus, const wxString& deviceName, cl_device_type type)
{
    int32_t score = platformBonus + (HasBonusWord(deviceName) ? 1 : 0);
    if (type & CL_DEVICE_TYPE_CPU) score -= 1000;
    return score;
}

void OpenCLRanking::Offer(int32_t platformIndex, int32_t deviceIndex, int32_t score)
{
    if (score <= bestScore) return;
    bestScore = score;
    bestPlatform = platformIndex;
    bestDevice = deviceIndex;
}

bool OpenCLBlacklisted(const wxString& blacklist, const wxString& platformName, const wxString& deviceName)
{
    const wxString platform = platformName.Lower();
    const wxString device = deviceName.Lower();
    const wxString list = blacklist.Lower();
    size_t start = 0;
    while (start <= list.length())
    {
        size_t end = list.find(',', start);
        if (end == wxString::npos) end = list.length();
        wxString word = list.substr(start, end - start);
        word.Trim(true).Trim(false);
        if (!word.empty() && (platform.Contains(word) || device.Contains(word))) return true;
        start = end + 1;
    }
    return false;
}

void EnumerateOpenCLDevices(ThreadSafeOpenCLHandle* handle)
{
    ZelLockGuard guard(InitLock());
    Tables& t = T();
    if (crashed.load())
    {
        SetStatus(handle, kCrashText);
        return;
    }
    if (!t.platformIds.empty()) return;

    // A broken driver crashes in this first query, while the loader loads it.
    CountQuery query;
    bool crashedNow = false;
    {
        // The lock is taken outside the guard, so that a jump out of the driver leaves it
        // balanced.
        Call call;
        crashedNow = RunUnderCrashGuard(&CountPlatforms, &query);
    }
    if (crashedNow)
    {
        crashed.store(true);
        SetStatus(handle, kCrashText);
        return;
    }
    if (query.result != CL_SUCCESS)
    {
        SetError(handle, query.result);
        return;
    }
    if (query.count == 0)
    {
        SetStatus(handle, "OpenCL is available, but reports no platforms.");
        return;
    }
    std::vector<cl_platform_id> ids(query.count);
    cl_uint got = 0;
    cl_int err = ocl::GetPlatformIDs(query.count, ids.data(), &got);
    if (err != CL_SUCCESS)
    {
        SetError(handle, err);
        return;
    }
    if (got < query.count) ids.resize(got);
    const int32_t platformCount = static_cast<int32_t>(ids.size());
    t.platformIds = ids;
    t.platformNames.assign(ids.size(), wxString());
    t.deviceCounts.assign(ids.size(), 0);
    t.deviceNames.clear();
    t.deviceTypes.clear();
    t.deviceIds.clear();
    OpenCLRanking ranking;
    int64_t totalDevices = 0;
    for (int32_t p = 0; p < platformCount && !t.platformIds.empty(); p++)
    {
        char name[1025] = {};
        if (ocl::GetPlatformInfo(ids[p], CL_PLATFORM_NAME, 1024, name, nullptr) != CL_SUCCESS) name[0] = 0;
        t.platformNames[p] = FromDriverText(name);
        cl_uint devices = 0;
        err = ocl::GetDeviceIDs(ids[p], CL_DEVICE_TYPE_ALL, 0, nullptr, &devices);
        if (err != CL_SUCCESS)
        {
            t.deviceCounts[p] = 0;
            SetError(handle, err);
            continue;
        }
        t.deviceCounts[p] = static_cast<int32_t>(devices);
        std::vector<cl_device_id> deviceIds(devices);
        err = devices ? ocl::GetDeviceIDs(ids[p], CL_DEVICE_TYPE_ALL, devices, deviceIds.data(), nullptr)
                      : CL_SUCCESS;
        if (err != CL_SUCCESS)
        {
            // Unusable tables: the next query starts again.
            t.platformIds.clear();
            t.platformNames.clear();
            t.deviceCounts.clear();
            SetError(handle, err);
            break;
        }
        const size_t need = static_cast<size_t>(PairIndex(p, static_cast<int32_t>(devices) - 1) + 1);
        if (devices && t.deviceIds.size() < need)
        {
            t.deviceIds.resize(need, nullptr);
            t.deviceNames.resize(need);
            t.deviceTypes.resize(need, 0);
        }
        const int32_t bonus = OpenCLPlatformBonus(t.platformNames[p]);
        for (int32_t d = 0; d < static_cast<int32_t>(devices); d++)
        {
            const int64_t at = PairIndex(p, d);
            char deviceName[1025] = {};
            wxString dn;
            if (ocl::GetDeviceInfo(deviceIds[d], CL_DEVICE_NAME, 1024, deviceName, nullptr) == CL_SUCCESS)
                dn = FromDriverText(deviceName);
            else
                dn = wxString::Format("UnknownDevice_%2d_%2d", p, d);
            cl_device_type type = 0;
            if (ocl::GetDeviceInfo(deviceIds[d], CL_DEVICE_TYPE, sizeof(type), &type, nullptr) != CL_SUCCESS)
                type = 0;
            t.deviceIds[at] = deviceIds[d];
            t.deviceNames[at] = dn;
            t.deviceTypes[at] = type;
            ranking.Offer(p, d, OpenCLDeviceScore(bonus, dn, type));
        }
        totalDevices += devices;
    }
    if (t.platformIds.empty()) return;
    t.bestPlatform = ranking.bestPlatform;
    t.bestDevice = ranking.bestDevice;
    if (totalDevices == 0)
        SetStatus(handle, wxString::Format("OpenCL reports %u platforms, but no available devices.",
                                           static_cast<unsigned>(platformCount)));
}

int32_t GetOpenCLPlatformCount(ThreadSafeOpenCLHandle* handle)
{
    EnumerateOpenCLDevices(handle);
    ZelLockGuard guard(InitLock());
    return static_cast<int32_t>(T().platformIds.size());
}

int32_t GetOpenCLDeviceCount(ThreadSafeOpenCLHandle* handle)
{
    EnumerateOpenCLDevices(handle);
    ZelLockGuard guard(InitLock());
    int32_t n = 0;
    for (int32_t c : T().deviceCounts)
        n += c;
    return n;
}

int32_t GetOpenCLDeviceCountOf(int32_t platformIndex)
{
    ZelLockGuard guard(InitLock());
    const Tables& t = T();
    if (platformIndex < 0 || platformIndex >= static_cast<int32_t>(t.deviceCounts.size())) return 0;
    return t.deviceCounts[platformIndex];
}

wxString GetOpenCLPlatformName(int32_t platformIndex)
{
    ZelLockGuard guard(InitLock());
    const Tables& t = T();
    if (platformIndex < 0 || platformIndex >= static_cast<int32_t>(t.platformNames.size())) return wxString();
    return t.platformNames[platformIndex];
}

cl_platform_id GetOpenCLPlatformId(int32_t platformIndex)
{
    ZelLockGuard guard(InitLock());
    const Tables& t = T();
    if (platformIndex < 0 || platformIndex >= static_cast<int32_t>(t.platformIds.size())) return nullptr;
    return t.platformIds[platformIndex];
}

cl_device_id GetOpenCLDeviceId(int32_t platformIndex, int32_t deviceIndex)
{
    ZelLockGuard guard(InitLock());
    return ValidPair(platformIndex, deviceIndex) ? T().deviceIds[PairIndex(platformIndex, deviceIndex)]
                                                 : nullptr;
}

cl_device_type GetOpenCLDeviceType(int32_t platformIndex, int32_t deviceIndex)
{
    ZelLockGuard guard(InitLock());
    return ValidPair(platformIndex, deviceIndex) ? T().deviceTypes[PairIndex(platformIndex, deviceIndex)] : 0;
}

int32_t GetOpenCLBestPlatform()
{
    ZelLockGuard guard(InitLock());
    return T().bestPlatform;
}

int32_t GetOpenCLBestDevice()
{
    ZelLockGuard guard(InitLock());
    return T().bestDevice;
}

// ---- OpenCLContext

OpenCLContext::~OpenCLContext()
{
    Close();
}

bool OpenCLContext::Open(int32_t platform, int32_t device, bool allowCpu)
{
    EnumerateOpenCLDevices(this);
    if (platform == -1) platform = GetOpenCLBestPlatform();
    if (device == -1) device = GetOpenCLBestDevice();
    platformIndex = platform;
    deviceIndex = device;
    if (!Create(platform, device)) return false;
    if (!allowCpu && (GetOpenCLDeviceType(platform, device) & CL_DEVICE_TYPE_CPU))
    {
        Close();
        return false;
    }
    return true;
}

bool OpenCLContext::Create(int32_t platform, int32_t device)
{
    EnumerateOpenCLDevices(this);
    ZelLockGuard guard(InitLock());
    Close();
    if (T().platformIds.empty())
    {
        status = "No platforms available.";
        return false;
    }
    if (!ValidPair(platform, device))
    {
        lastError = CL_INVALID_DEVICE;
        status = wxString("clCreateContext failed:") + OpenCLErrorName(CL_INVALID_DEVICE);
        return false;
    }
    cl_device_id id = T().deviceIds[PairIndex(platform, device)];
    const cl_context_properties properties[] = {
        CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(T().platformIds[platform]), 0};
    cl_int err = CL_SUCCESS;
    cl_context c = ocl::CreateContext(properties, 1, &id, &err);
    if (!c || err != CL_SUCCESS)
    {
        lastError = err;
        status = wxString("clCreateContext failed:") + OpenCLErrorName(err);
        return false;
    }
    cl_command_queue q = ocl::CreateCommandQueue(c, id, 0, &err);
    if (!q || err != CL_SUCCESS)
    {
        lastError = err;
        status = wxString("clCreateQueue failed:") + OpenCLErrorName(err);
        ocl::ReleaseContext(c);
        return false;
    }
    context = c;
    queue = q;
    deviceId = id;
    isOpen = true;
    return true;
}

void OpenCLContext::Close()
{
    if (queue) ocl::ReleaseCommandQueue(queue);
    if (context) ocl::ReleaseContext(context);
    queue = nullptr;
    context = nullptr;
    deviceId = nullptr;
    isOpen = false;
}

uint64_t OpenCLContext::GetMaxWorkItemSize(uint32_t dimension)
{
    cl_uint dims = 0;
    cl_int err =
        ocl::GetDeviceInfo(deviceId, CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS, sizeof(dims), &dims, nullptr);
    if (err != CL_SUCCESS)
    {
        SetError(this, err);
        return 0;
    }
    if (dimension >= dims) return 0;
    std::vector<size_t> sizes(dims);
    err = ocl::GetDeviceInfo(deviceId, CL_DEVICE_MAX_WORK_ITEM_SIZES, sizeof(size_t) * dims, sizes.data(),
                             nullptr);
    if (err != CL_SUCCESS)
    {
        SetError(this, err);
        return 0;
    }
    return sizes[dimension];
}

uint64_t OpenCLContext::GetKernelWorkGroupSize(cl_kernel kernel)
{
    size_t device = 0, forKernel = 0;
    cl_int err =
        ocl::GetDeviceInfo(deviceId, CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof(device), &device, nullptr);
    if (err == CL_SUCCESS)
        err = ocl::GetKernelWorkGroupInfo(kernel, deviceId, CL_KERNEL_WORK_GROUP_SIZE, sizeof(forKernel),
                                          &forKernel, nullptr);
    if (err != CL_SUCCESS)
    {
        SetError(this, err);
        return 0;
    }
    return device < forKernel ? device : forKernel;
}

uint64_t OpenCLContext::GetGlobalMemSize()
{
    cl_ulong size = 0;
    cl_int err = ocl::GetDeviceInfo(deviceId, CL_DEVICE_GLOBAL_MEM_SIZE, sizeof(size), &size, nullptr);
    if (err != CL_SUCCESS)
    {
        SetError(this, err);
        return 0;
    }
    return size;
}

uint64_t OpenCLContext::GetLocalMemSize()
{
    cl_ulong size = 0;
    cl_int err = ocl::GetDeviceInfo(deviceId, CL_DEVICE_LOCAL_MEM_SIZE, sizeof(size), &size, nullptr);
    if (err != CL_SUCCESS)
    {
        SetError(this, err);
        return 0;
    }
    return size;
}

// ---- OpenCLManager

OpenCLManager::OpenCLManager(bool allowCpu) : allowCpuDevices(allowCpu)
{
    int32_t use = 1;
    ProductConfigReadInt("OpenCL/use", &use);
    useOpenCL = use != 0;
    ProductConfigReadString("OpenCL/Blacklist", &blacklist, wxString());
    if (useOpenCL) LoadDevices();
}

OpenCLManager::~OpenCLManager()
{
    devices.DeleteAll();
    delete handle;
}

void OpenCLManager::LoadDevices()
{
    if (handle) return;
    handle = new ThreadSafeOpenCLHandle();
    available = GetOpenCLDeviceCount(handle) > 0;
    ProductConfigWriteString("OpenCL/Status", available ? wxString("Available.") : handle->status);
    if (!available)
    {
        delete handle;
        handle = nullptr;
        return;
    }
    BuildDeviceList();
}

int32_t OpenCLManager::BuildDeviceList()
{
    ZelLockGuard guard(managerLock);
    devices.DeleteAll();
    const int32_t platforms = GetOpenCLPlatformCount(handle);
    for (int32_t p = 0; p < platforms; p++)
    {
        const wxString platformName = GetOpenCLPlatformName(p);
        const int32_t count = GetOpenCLDeviceCountOf(p);
        for (int32_t d = 0; d < count; d++)
        {
            if (!allowCpuDevices && (GetOpenCLDeviceType(p, d) & CL_DEVICE_TYPE_CPU)) continue;
            const wxString deviceName = GetDeviceInfo(handle, p, d);
            if (OpenCLBlacklisted(blacklist, platformName, deviceName)) continue;
            auto* info = new OpenCLDeviceInfo();
            info->platformIndex = p;
            info->deviceIndex = d;
            info->idText = platformName + "-" + deviceName +
                           wxString::Format("-%u-%u", static_cast<unsigned>(p), static_cast<unsigned>(d));
            info->handle = handle;
            devices.Add(info);
        }
    }
    return static_cast<int32_t>(devices.Count());
}

void OpenCLManager::SetUse(bool use)
{
    if (use == useOpenCL) return;
    useOpenCL = use;
    ProductConfigWriteInt("OpenCL/use", use ? 1 : 0);
    if (use)
    {
        LoadDevices();
        return;
    }
    {
        ZelLockGuard guard(managerLock);
        devices.DeleteAll();
    }
    delete handle;
    handle = nullptr;
    available = false;
}

OpenCLContext* OpenCLManager::CreateContext(OpenCLDeviceInfo* device)
{
    auto* c = new OpenCLContext();
    if (device) c->Open(device->platformIndex, device->deviceIndex, true);
    return c;
}

bool OpenCLManager::IsDeviceEnabled(OpenCLDeviceInfo* device)
{
    if (!device) return false;
    int32_t on = 1;
    ProductConfigReadInt("OpenCL/use_" + device->idText, &on);
    return on != 0;
}

void OpenCLManager::SetDeviceEnabled(OpenCLDeviceInfo* device, bool enabled)
{
    if (device) ProductConfigWriteInt("OpenCL/use_" + device->idText, enabled ? 1 : 0);
}

wxString OpenCLManager::GetDeviceInfo(ThreadSafeOpenCLHandle* h, int32_t platformIndex, int32_t deviceIndex)
{
    EnumerateOpenCLDevices(h);
    ZelLockGuard guard(InitLock());
    return ValidPair(platformIndex, deviceIndex) ? T().deviceNames[PairIndex(platformIndex, deviceIndex)]
                                                 : wxString();
}
