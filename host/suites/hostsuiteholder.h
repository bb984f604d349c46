// One holder per host suite: the suite is acquired on first use through the host's basic suite
// and released at the end of each entry call, so a plug-in never keeps a suite across calls.
#pragma once

#include <cstdint>

#include "host/sdk/hostsdk.h"

// The host's basic suite, taken by each entry from its message or record. Every holder acquires
// and releases through it.
extern const HostBasicSuiteProcs* HostBasicSuite;

class HostSuiteHolder
{
public:
    HostSuiteHolder(const char* name, int32_t version);
    ~HostSuiteHolder();
    HostSuiteHolder(const HostSuiteHolder&) = delete;
    HostSuiteHolder& operator=(const HostSuiteHolder&) = delete;

    // Asks the host for the suite; the error is kept as the last error, and with throwOnError a
    // non-zero error leaves as an unsigned 32-bit exception.
    HostErr Acquire(bool throwOnError);
    // The suite, acquired (or raising) when it is still missing.
    const void* Get();
    template <class Procs> const Procs* As() { return static_cast<const Procs*>(Get()); }
    // Gives the suite back when it was acquired; does nothing otherwise.
    void Release();

    const void* suite = nullptr;
    int32_t version = 0;
    const char* name = nullptr;
    int32_t lastError = 0;
};

extern HostSuiteHolder ActionDescriptorSuite;
extern HostSuiteHolder ActionControlSuite;
extern HostSuiteHolder ActionReferenceSuite;
extern HostSuiteHolder ActionListSuite;
extern HostSuiteHolder UIHooksSuite;
extern HostSuiteHolder ZStringSuite;
extern HostSuiteHolder ChannelPortsSuite;
extern HostSuiteHolder PropertySuite;

constexpr int kHostSuiteCount = 8;
// The holders in the order ReleaseHostSuites walks them.
extern HostSuiteHolder* const HostSuiteTable[kHostSuiteCount];

// Releases every acquired suite; a second call releases nothing.
void ReleaseHostSuites();

inline const HostActionDescriptorProcs* DescriptorProcs()
{
    return ActionDescriptorSuite.As<HostActionDescriptorProcs>();
}
inline const HostActionControlProcs* ControlProcs()
{
    return ActionControlSuite.As<HostActionControlProcs>();
}
inline const HostActionReferenceProcs* ReferenceProcs()
{
    return ActionReferenceSuite.As<HostActionReferenceProcs>();
}
inline const HostActionListProcs* ListProcs()
{
    return ActionListSuite.As<HostActionListProcs>();
}
inline const HostUIHooksProcs* UIHooksProcs()
{
    return UIHooksSuite.As<HostUIHooksProcs>();
}
inline const HostZStringProcs* ZStringProcs()
{
    return ZStringSuite.As<HostZStringProcs>();
}
inline const HostChannelPortsProcs* ChannelPortsProcs()
{
    return ChannelPortsSuite.As<HostChannelPortsProcs>();
}
inline const HostPropertyProcs* PropertyProcs()
{
    return PropertySuite.As<HostPropertyProcs>();
}

// The host's memory for bands handed over by address, held for the length of one command and
// given back at its end. A host without it (procs null) gets the band by value beside the block.
struct SharedBand
{
    const HostSharedBandProcs* procs = nullptr;
    SharedBand()
    {
        const void* suite = nullptr;
        if (HostBasicSuite && HostBasicSuite->AcquireSuite &&
            HostBasicSuite->AcquireSuite(HOST_SUITE_SHARED_BAND, 1, &suite) == kHostNoErr && suite)
            procs = static_cast<const HostSharedBandProcs*>(suite);
    }
    ~SharedBand()
    {
        if (procs && HostBasicSuite->ReleaseSuite) HostBasicSuite->ReleaseSuite(HOST_SUITE_SHARED_BAND, 1);
    }
    SharedBand(const SharedBand&) = delete;
    SharedBand& operator=(const SharedBand&) = delete;
    // A band buffer there, or null.
    uint8_t* Allocate(uint64_t bytes) const
    {
        return procs && bytes > 0 && bytes <= 0xFFFFFFFFull ? static_cast<uint8_t*>(procs->Allocate(uint32_t(bytes)))
                                                            : nullptr;
    }
};
