// Owning holders of the host's descriptors, references and lists: whatever a holder still owns
// is freed through its suite when the holder goes, on every path out of the caller.
#pragma once

#include "host/sdk/hostsdk.h"

template <class Object> class HostObjectHandle
{
public:
    HostObjectHandle(const HostObjectHandle&) = delete;
    HostObjectHandle& operator=(const HostObjectHandle&) = delete;

    Object* Get() const { return object; }
    // Frees what the holder owns and gives the slot for a host call to fill; the holder owns
    // what lands there.
    Object** Receive()
    {
        Reset();
        owned = true;
        return &object;
    }
    // Hands the object over (to the host or a caller) without freeing it.
    Object* Handover()
    {
        owned = false;
        return object;
    }
    void Reset()
    {
        if (object && owned) FreeObject(object);
        object = nullptr;
        owned = true;
    }

    Object* object = nullptr;
    bool owned = true;

protected:
    HostObjectHandle() = default;
    ~HostObjectHandle() = default;
    // Swallows host errors and exceptions: a free never fails its caller.
    static void FreeObject(Object* object);
};

template <> void HostObjectHandle<HostActionDescriptor>::FreeObject(HostActionDescriptor* object);
template <> void HostObjectHandle<HostActionReference>::FreeObject(HostActionReference* object);
template <> void HostObjectHandle<HostActionList>::FreeObject(HostActionList* object);

class HostDescriptorHandle : public HostObjectHandle<HostActionDescriptor>
{
public:
    // With make, the descriptor suite makes the object; a failed make is raised as an unsigned
    // 32-bit error code.
    explicit HostDescriptorHandle(bool make = false);
    ~HostDescriptorHandle() { Reset(); }
};

class HostReferenceHandle : public HostObjectHandle<HostActionReference>
{
public:
    explicit HostReferenceHandle(bool make = false);
    ~HostReferenceHandle() { Reset(); }
};

class HostListHandle : public HostObjectHandle<HostActionList>
{
public:
    explicit HostListHandle(bool make = false);
    ~HostListHandle() { Reset(); }
};
