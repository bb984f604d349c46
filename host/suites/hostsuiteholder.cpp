/*
 * Defines the global suite holders and the basic suite pointer they all work through. An accessor
 * calls Get, which acquires the suite once and keeps its pointer until ReleaseHostSuites clears
 * it. HostBasicSuite must be set before the first use and stay set until the release has run.
 */
#include "host/suites/hostsuiteholder.h"

const HostBasicSuiteProcs* HostBasicSuite = nullptr;

HostSuiteHolder ActionDescriptorSuite(HOST_SUITE_ACTION_DESCRIPTOR, 3);
HostSuiteHolder ActionControlSuite(HOST_SUITE_ACTION_CONTROL, 3);
HostSuiteHolder ActionReferenceSuite(HOST_SUITE_ACTION_REFERENCE, 2);
HostSuiteHolder ActionListSuite(HOST_SUITE_ACTION_LIST, 2);
HostSuiteHolder UIHooksSuite(HOST_SUITE_UIHOOKS, 1);
HostSuiteHolder ZStringSuite(HOST_SUITE_ZSTRING, 1);
HostSuiteHolder ChannelPortsSuite(HOST_SUITE_CHANNEL_PORTS, 3);
HostSuiteHolder PropertySuite(HOST_SUITE_PROPERTY, 1);

// A holder left out of this table is not reached by ReleaseHostSuites, and an entry short of
// kHostSuiteCount would be a null pointer that its loop dereferences.
HostSuiteHolder* const HostSuiteTable[kHostSuiteCount] = {
    &ActionDescriptorSuite, &ActionControlSuite, &ActionReferenceSuite, &ActionListSuite,
    &UIHooksSuite,          &ZStringSuite,       &ChannelPortsSuite,    &PropertySuite,
};

HostSuiteHolder::HostSuiteHolder(const char* suiteName, int32_t suiteVersion)
    : version(suiteVersion), name(suiteName)
{
}

HostSuiteHolder::~HostSuiteHolder()
{
    Release();
}

HostErr HostSuiteHolder::Acquire(bool throwOnError)
{
    // This is the error that stands when there is no basic suite to ask.
    HostErr err = kHostErrParam;
    if (HostBasicSuite && HostBasicSuite->AcquireSuite)
    {
        const void* acquired = nullptr;
        err = HostBasicSuite->AcquireSuite(name, version, &acquired);
        if (err == kHostNoErr && !acquired)
            err = kHostErrSuiteMissing; // a host that says yes but gives nothing has no suite
        if (err == kHostNoErr) suite = acquired;
    }
    lastError = err;
    if (err != kHostNoErr && throwOnError) throw uint32_t(err);
    return err;
}

const void* HostSuiteHolder::Get()
{
    // Acquire(true) either fills suite or raises, so callers of As need no null test.
    if (!suite) Acquire(true);
    return suite;
}

void HostSuiteHolder::Release()
{
    // Without a basic suite the pointer is kept rather than cleared, which is why the release has
    // to come before HostBasicSuite is reset.
    if (suite && name && HostBasicSuite && HostBasicSuite->ReleaseSuite)
    {
        HostBasicSuite->ReleaseSuite(name, version);
        suite = nullptr;
    }
}

void ReleaseHostSuites()
{
    for (HostSuiteHolder* holder : HostSuiteTable)
        holder->Release();
}
