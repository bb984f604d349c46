/*
 * Supplies the suite-specific parts of the owning holders: how each kind of object is made and
 * freed. Making throws on failure, while freeing swallows everything because it also runs from the
 * holders' destructors.
 */
#include "host/suites/hostobjects.h"

#include <cstdint>

#include "host/suites/hostsuiteholder.h"

template <> void HostObjectHandle<HostActionDescriptor>::FreeObject(HostActionDescriptor* object)
{
    // An exception that left a destructor would end the program.
    try
    {
        DescriptorProcs()->Free(object);
    }
    catch (...)
    {
    }
}

template <> void HostObjectHandle<HostActionReference>::FreeObject(HostActionReference* object)
{
    try
    {
        ReferenceProcs()->Free(object);
    }
    catch (...)
    {
    }
}

template <> void HostObjectHandle<HostActionList>::FreeObject(HostActionList* object)
{
    try
    {
        ListProcs()->Free(object);
    }
    catch (...)
    {
    }
}

namespace
{
void RaiseOnError(HostErr err)
{
    // The cast fixes the type to catch: -108 arrives as uint32_t 4294967188, and a handler for
    // HostErr would not match.
    if (err != kHostNoErr) throw uint32_t(err);
}
} // namespace

HostDescriptorHandle::HostDescriptorHandle(bool make)
{
    if (make) RaiseOnError(DescriptorProcs()->Make(&object));
}

HostReferenceHandle::HostReferenceHandle(bool make)
{
    if (make) RaiseOnError(ReferenceProcs()->Make(&object));
}

HostListHandle::HostListHandle(bool make)
{
    if (make) RaiseOnError(ListProcs()->Make(&object));
}
