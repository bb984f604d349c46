// A small automation plug-in for the test host's tests: inside one suspended-history step it
// hides layer 1, sets the resolution to 300 and returns the integer 'Rtrn' of its recorded
// parameters; it records 'Oxdw' = 150 percent. It links the suite holders as the real plug-ins
// do, so its bundle also shows what a bundle exports.
#include <cstdint>
#include <cstring>

#include "host/sdk/hostsdk.h"
#include "host/suites/hostobjects.h"
#include "host/suites/hostreaders.h"
#include "host/suites/hostsuiteholder.h"

namespace
{
HostActionParameters* g_parameters = nullptr;

HostErr Run(void*)
{
    int32_t layers = 0;
    HostErr err = GetTargetProperty(HostCode("Dcmn"), HostCode("NmbL"), &layers, nullptr);
    if (err == kHostNoErr && layers > 0)
    {
        HostDescriptorHandle descriptor(true);
        HostListHandle list(true);
        HostReferenceHandle reference(true);
        ReferenceProcs()->PutIndex(reference.Get(), HostCode("Lyr "), 1);
        ListProcs()->PutReference(list.Get(), reference.Get());
        DescriptorProcs()->PutList(descriptor.Get(), HostCode("null"), list.Get());
        HostDescriptorHandle result;
        err = ControlProcs()->Play(result.Receive(), HostCode("Hd  "), descriptor.Get(), kHostPlaySilent);
    }
    if (err == kHostNoErr)
    {
        HostDescriptorHandle descriptor(true);
        DescriptorProcs()->PutUnitFloat(descriptor.Get(), HostCode("Rslt"), kHostUnitResolution, 300);
        HostDescriptorHandle result;
        err = ControlProcs()->Play(result.Receive(), HostCode("ImgS"), descriptor.Get(), kHostPlaySilent);
    }
    int32_t answer = 0;
    if (g_parameters && g_parameters->descriptor)
        GetTypedValue(g_parameters->descriptor, HostCode("Rtrn"), &answer, nullptr);
    return err != kHostNoErr ? err : answer;
}

int32_t DoIt(HostAutomationMessage* message)
{
    g_parameters = message->actionParameters;
    if (!g_parameters) return kHostErrParam;
    HostZString name = nullptr;
    HostErr err = UIHooksProcs()->GetPluginName(message->header.self, &name);
    if (err != kHostNoErr) return err;
    HostReferenceHandle document(true);
    ReferenceProcs()->PutEnumerated(document.Get(), HostCode("Dcmn"), HostCode("Ordn"), HostCode("Trgt"));
    const HostErr result = ControlProcs()->SuspendHistory(document.Get(), Run, nullptr, name);
    ZStringProcs()->Release(name);
    // Records the parameters the way a finished run does: a new descriptor in place of the old.
    HostDescriptorHandle recorded(true);
    DescriptorProcs()->PutUnitFloat(recorded.Get(), HostCode("Oxdw"), kHostUnitPercent, 150);
    int32_t answer = 0;
    if (g_parameters->descriptor)
    {
        GetTypedValue(g_parameters->descriptor, HostCode("Rtrn"), &answer, nullptr);
        DescriptorProcs()->PutInteger(recorded.Get(), HostCode("Rtrn"), answer);
        DescriptorProcs()->Free(g_parameters->descriptor);
    }
    g_parameters->descriptor = recorded.Handover();
    g_parameters->recordInfo = 0;
    return result;
}
} // namespace

extern "C" __attribute__((visibility("default"))) int32_t AutoPluginMain(const char* caller,
                                                                         const char* selector, void* message)
{
    auto* m = static_cast<HostAutomationMessage*>(message);
    HostBasicSuite = m->header.basic;
    int32_t result = 0;
    try
    {
        if (HostBasicSuite->IsEqual(caller, HOST_CALLER_HOST) &&
            HostBasicSuite->IsEqual(selector, HOST_SELECTOR_DO_IT))
            result = DoIt(m);
    }
    catch (...)
    {
        result = kHostErrParam;
    }
    ReleaseHostSuites();
    return result;
}
