/*
 * Reads properties by building a reference to an element, asking the host's action control suite
 * for a descriptor and taking one typed value out of it. Selection goes the other way: it wraps a
 * reference in a descriptor, plays it and then inspects the result. Host errors come back as
 * return values, but a suite that cannot be acquired leaves as an exception from the accessor, so
 * what is made on the way sits in holders. Text passes through a host ZString and UTF-16 before it
 * becomes UTF-8.
 */
#include "host/suites/hostreaders.h"

#include <string>
#include <vector>

#include "host/suites/hostsuiteholder.h"

namespace
{
constexpr HostKey kKeyProperty = HostCode("Prpr");
// Put together with kTarget, this names the current target of a class where PutIndex would name an
// element by number.
constexpr HostType kOrdinal = HostCode("Ordn");
constexpr HostType kTarget = HostCode("Trgt");

// Shared last step of the property readers. Key 0 hands the whole descriptor over to out, so the
// local holder no longer owns it. For any other key the descriptor lives only until GetTypedValue
// has read from it, and a key missing there still counts as success, so callers set their output
// beforehand.
HostErr ReadProperty(HostActionReference* reference, HostKey key, void* out, void* extra)
{
    HostDescriptorHandle result;
    HostErr err = ControlProcs()->Get(result.Receive(), reference);
    if (err != kHostNoErr) return err;
    if (key == 0)
    {
        *static_cast<HostActionDescriptor**>(out) = result.Handover();
        return kHostNoErr;
    }
    return GetTypedValue(result.Get(), key, out, extra);
}

// Appends the code point as UTF-8.
void AppendUtf8(std::string& text, uint32_t cp)
{
    if (cp < 0x80)
        text += char(cp);
    else if (cp < 0x800)
    {
        // U+00E4 takes this branch: 0xE4 >> 6 is 3 and the low six bits are 0x24, which gives C3
        // A4.
        text += char(0xC0 | (cp >> 6));
        text += char(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        text += char(0xE0 | (cp >> 12));
        text += char(0x80 | ((cp >> 6) & 0x3F));
        text += char(0x80 | (cp & 0x3F));
    }
    else
    {
        text += char(0xF0 | (cp >> 18));
        text += char(0x80 | ((cp >> 12) & 0x3F));
        text += char(0x80 | ((cp >> 6) & 0x3F));
        text += char(0x80 | (cp & 0x3F));
    }
}

// Joins surrogate pairs and turns a half without its partner into U+FFFD, so AppendUtf8 never gets
// a surrogate. The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::string Utf16ToUtf8(const uint16_t* units, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t u = units[i];
        // The bound on i + 1 comes before the read of the next unit, so a high half at the very
        // end is not paired with memory past the array.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
        {
            u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        else if (u >= 0xD800 && u < 0xE000)
            u = 0xFFFD;
        AppendUtf8(text, u);
    }
    return text;
}

// Releases the ZString on every path.
struct ZStringGuard
{
    HostZString zstring = nullptr;
    ~ZStringGuard()
    {
        // GetStringValue acquires the suite before it makes a guard, so this accessor finds it in
        // place and does not raise out of the destructor.
        if (zstring) ZStringProcs()->Release(zstring);
    }
};
} // namespace

HostErr GetTypedValue(HostActionDescriptor* descriptor, HostKey key, void* out, void* extra)
{
    const HostActionDescriptorProcs* procs = DescriptorProcs();
    uint8_t has = 0;
    HostErr err = procs->HasKey(descriptor, key, &has);
    if (err != kHostNoErr) return err;
    if (!has) return kHostNoErr;
    HostType type = 0;
    err = procs->GetType(descriptor, key, &type);
    if (err != kHostNoErr) return err;
    // Tested only once the key is known to exist: a null out with a missing key still returns 0.
    if (!out) return kHostErrParam;
    switch (type)
    {
    case kHostTypeClass:
        return procs->GetClass(descriptor, key, static_cast<HostType*>(out));
    case kHostTypeGlobalClass:
        return procs->GetGlobalClass(descriptor, key, static_cast<HostType*>(out));
    case kHostTypeGlobalObject:
        if (!extra) return kHostErrParam;
        return procs->GetGlobalObject(descriptor, key, static_cast<HostType*>(extra),
                                      static_cast<HostActionDescriptor**>(out));
    case kHostTypeObject:
        if (!extra) return kHostErrParam;
        return procs->GetObject(descriptor, key, static_cast<HostType*>(extra),
                                static_cast<HostActionDescriptor**>(out));
    case kHostTypePath:
    case kHostTypeAlias:
        return procs->GetAlias(descriptor, key, static_cast<HostHandle*>(out));
    case kHostTypeText:
    {
        if (!extra) return kHostErrParam;
        uint32_t length = 0;
        err = procs->GetStringLength(descriptor, key, &length);
        if (err != kHostNoErr) return err;
        auto* capacity = static_cast<uint32_t*>(extra);
        // The capacity is saved before the length overwrites it. The caller learns the needed
        // length even when the call fails, and can come back with a buffer of one byte more.
        const uint32_t room = *capacity;
        *capacity = length;
        // The text comes with its terminator, so it needs one byte more than its length.
        if (room <= length) return kHostErrParam;
        // room is greater than length here, so length + 1 cannot wrap around.
        return procs->GetString(descriptor, key, static_cast<char*>(out), length + 1);
    }
    case kHostTypeUnitFloat:
        if (!extra) return kHostErrParam;
        return procs->GetUnitFloat(descriptor, key, static_cast<HostType*>(extra), static_cast<double*>(out));
    case kHostTypeList:
        return procs->GetList(descriptor, key, static_cast<HostActionList**>(out));
    case kHostTypeBoolean:
        return procs->GetBoolean(descriptor, key, static_cast<uint8_t*>(out));
    case kHostTypeLargeInteger:
        return procs->GetInteger64(descriptor, key, static_cast<int64_t*>(out));
    case kHostTypeFloat:
        return procs->GetFloat(descriptor, key, static_cast<double*>(out));
    case kHostTypeEnumerated:
        if (!extra) return kHostErrParam;
        return procs->GetEnumerated(descriptor, key, static_cast<HostType*>(extra),
                                    static_cast<HostType*>(out));
    case kHostTypeInteger:
        return procs->GetInteger(descriptor, key, static_cast<int32_t*>(out));
    case kHostTypeReference:
        return procs->GetReference(descriptor, key, static_cast<HostActionReference**>(out));
    default:
        return kHostErrNotImplemented;
    }
}

HostErr GetTargetProperty(HostType cls, HostKey key, void* out, void* extra)
{
    // ReadProperty writes through out without a test when the key is 0, so null has to be stopped
    // here.
    if (!out) return kHostErrParam;
    HostReferenceHandle reference(true);
    const HostActionReferenceProcs* procs = ReferenceProcs();
    HostErr err = kHostNoErr;
    // With key 0 the reference carries no property entry and names the element alone.
    if (key != 0) err = procs->PutProperty(reference.Get(), kKeyProperty, key);
    if (err == kHostNoErr) err = procs->PutEnumerated(reference.Get(), cls, kOrdinal, kTarget);
    if (err == kHostNoErr) err = ReadProperty(reference.Get(), key, out, extra);
    return err;
}

HostErr GetIndexedProperty(uint32_t index, HostType cls, HostKey key, void* out, void* extra)
{
    if (!out) return kHostErrParam;
    HostReferenceHandle reference(true);
    const HostActionReferenceProcs* procs = ReferenceProcs();
    HostErr err = kHostNoErr;
    if (key != 0) err = procs->PutProperty(reference.Get(), kKeyProperty, key);
    if (err == kHostNoErr) err = procs->PutIndex(reference.Get(), cls, index);
    if (err == kHostNoErr) err = ReadProperty(reference.Get(), key, out, extra);
    return err;
}

// Names the property, then the background layer, then the target document, in one reference from
// the inside out. Each failure, whatever its code, becomes false.
bool GetBackgroundProperty(HostKey key, HostDescriptorHandle& descriptor)
{
    HostReferenceHandle reference(true);
    const HostActionReferenceProcs* procs = ReferenceProcs();
    if (procs->PutProperty(reference.Get(), kKeyProperty, key) != kHostNoErr) return false;
    if (procs->PutProperty(reference.Get(), HostCode("BckL"), HostCode("Bckg")) != kHostNoErr) return false;
    if (procs->PutEnumerated(reference.Get(), HostCode("Dcmn"), kOrdinal, kTarget) != kHostNoErr)
        return false;
    // The holder is filled before the key is looked up, so after a false return it may still hold
    // a descriptor that lacks the key.
    if (ControlProcs()->Get(descriptor.Receive(), reference.Get()) != kHostNoErr) return false;
    uint8_t has = 0;
    if (DescriptorProcs()->HasKey(descriptor.Get(), key, &has) != kHostNoErr) return false;
    return has != 0;
}

String GetStringValue(HostActionDescriptor* descriptor, HostKey key, const char* defaultText)
{
    const HostActionDescriptorProcs* procs = DescriptorProcs();
    uint32_t length = 0;
    if (procs->GetStringLength(descriptor, key, &length) != kHostNoErr) return String(defaultText);
    // One zeroed byte beyond the length leaves room for the terminator: a text of 5 bytes is read
    // into 6.
    std::vector<char> bytes(size_t(length) + 1, 0);
    if (procs->GetString(descriptor, key, bytes.data(), length + 1) != kHostNoErr) return String(defaultText);
    const HostZStringProcs* zprocs = ZStringProcs();
    ZStringGuard guard;
    if (zprocs->MakeFromCString(bytes.data(), length, &guard.zstring) != kHostNoErr || !guard.zstring)
        return String(defaultText);
    uint32_t units = 0;
    if (zprocs->LengthAsUnicodeCString(guard.zstring, &units) != kHostNoErr || units == 0)
        return String(defaultText);
    std::vector<uint16_t> buffer(units, 0);
    if (zprocs->AsUnicodeCString(guard.zstring, buffer.data(), units) != kHostNoErr)
        return String(defaultText);
    size_t count = 0;
    // Stops at the first zero or at the reported size, so it does not matter whether that size
    // counts the terminator. A buffer that starts with zero gives an empty string, not the default
    // text.
    while (count < units && buffer[count] != 0)
        ++count;
    return String(Utf16ToUtf8(buffer.data(), count).c_str());
}

HostErr SelectIndexedElement(HostType cls, uint32_t index)
{
    HostDescriptorHandle descriptor(true);
    HostReferenceHandle reference(true);
    HostErr err = ReferenceProcs()->PutIndex(reference.Get(), cls, index);
    if (err == kHostNoErr)
        err = DescriptorProcs()->PutReference(descriptor.Get(), HostCode("null"), reference.Get());
    // Nothing is played unless the reference was built and stored whole.
    if (err != kHostNoErr) return err;
    HostDescriptorHandle result;
    err = ControlProcs()->Play(result.Receive(), HostCode("slct"), descriptor.Get(), kHostPlaySilent);
    if (err != kHostNoErr) return err;
    // A play call that succeeds can still report a problem in its result, so both must be clear
    // before the selection counts as done.
    return CheckPlayResult(result.Get());
}

HostErr CheckPlayResult(HostActionDescriptor* result)
{
    if (!result) return -1;
    uint8_t has = 0;
    HostErr err = DescriptorProcs()->HasKey(result, HostCode("Msge"), &has);
    if (err != kHostNoErr) return err;
    return has ? -1 : 0;
}
