/*
 * Stands in for an image editor inside one process, so that plug-ins can be loaded and driven
 * against an in-memory document. The free functions fill the C procedure tables that plug-ins
 * obtain through the basic suite, and they reach the host through one global pointer. A run
 * constructs a TestHost, loads the plug-ins and sends a selector with CallAutomation; the plug-in
 * calls back into Get, which describes the document, and Play, which changes it through PlayRule
 * or hands the event to a filter child process. Descriptors, references, lists, strings and
 * handles given to a plug-in are tracked as live until released through their suites. Exports take
 * a separate path, where CallExport drives the selectors and AdvanceExport serves merged pixels
 * through a shared record.
 */
#include "tools/ov9-host/testhost.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
// The host constructed last becomes the current one. The destructor resets the pointer only when
// it still names the host being destroyed, so an older host going away does not cut off a newer
// one.
TestHost* g_current = nullptr;
// Plays never make a canvas or layer larger than a manifest may describe.
constexpr int kMaxCanvas = 1 << 16;

// The parameter is an array of exactly five chars, four plus the terminator, so a code of another
// length does not compile. That is why short codes are padded with blanks, as in "Nm  ".
constexpr HostType C(const char (&c)[5])
{
    return HostCode(c);
}

HostValue Integer(int64_t v)
{
    HostValue x;
    x.type = kHostTypeInteger;
    x.integer = v;
    return x;
}
// Truth is kept in the integer field as 0 or 1, which is where DGetBoolean and PlayRule read it.
HostValue Boolean(bool v)
{
    HostValue x;
    x.type = kHostTypeBoolean;
    x.integer = v;
    return x;
}
HostValue Text(const std::string& s)
{
    HostValue x;
    x.type = kHostTypeText;
    x.bytes = s;
    return x;
}
HostValue UnitFloat(HostType unit, double v)
{
    HostValue x;
    x.type = kHostTypeUnitFloat;
    x.unit = unit;
    x.number = v;
    return x;
}
// The enumeration's own type goes into the unit field and the chosen member into enumValue.
// Swapping the two still compiles, since both are HostType, but DGetEnumerated would then report
// them the wrong way round.
HostValue Enumerated(HostType type, HostType value)
{
    HostValue x;
    x.type = kHostTypeEnumerated;
    x.unit = type;
    x.enumValue = value;
    return x;
}
// The class code travels in the unit field, where GetObjectOf reads it back. The descriptor is
// taken by value and moved, so callers that pass a temporary avoid a copy.
HostValue Object(HostType cls, HostActionDescriptor d)
{
    HostValue x;
    x.type = kHostTypeObject;
    x.unit = cls;
    x.object = std::make_shared<HostActionDescriptor>(std::move(d));
    return x;
}

// Keeps a log entry on one line. Trailing newlines go first, so the text does not end in a
// separator: "a\nb\n" becomes "a; b". The replacement holds no newline, so the search moves on and
// the loop ends.
std::string OneLine(const std::string& text)
{
    std::string out = text;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    for (size_t at = 0; (at = out.find('\n', at)) != std::string::npos;)
        out.replace(at, 1, "; ");
    return out;
}

// Malformed input never fails: a byte that cannot start or complete a sequence yields U+FFFD. For
// example the bytes F0 9F 98 80 give 0x1F600; less 0x10000 that is 0xF600, whose upper ten bits
// give D83D and lower ten DE00.
std::u16string Utf8ToUtf16(const char* s, size_t n)
{
    std::u16string out;
    size_t i = 0;
    while (i < n)
    {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        // The high bits of the lead byte give the sequence length, and 0 marks a byte that cannot
        // lead, such as a stray continuation byte. The test against n stops a sequence cut off by
        // the end of the text before it is read: E2 82 at the end becomes two U+FFFD, one for each
        // byte.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > n)
        {
            ++i;
        }
        else
        {
            cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
            bool ok = true;
            for (size_t k = 1; k < len; ++k)
            {
                unsigned char d = static_cast<unsigned char>(s[i + k]);
                if ((d >> 6) != 2) ok = false;
                cp = (cp << 6) | (d & 0x3F);
            }
            // After a bad continuation byte just the lead is skipped, so the bytes behind it are
            // looked at again as possible leads. E2 41 42 thus gives U+FFFD, "A", "B" and loses no
            // text.
            i += ok ? len : 1;
            if (!ok || cp > 0x10FFFF) cp = 0xFFFD;
        }
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        }
        else
            out += char16_t(cp);
    }
    return out;
}

// Picks the shortest UTF-8 form for the value, with six bits in each continuation byte: 0x20AC
// becomes E2 82 AC. SuspendHistory uses it to turn a plug-in's step name into text for the log and
// the document's history.
std::string Utf16ToUtf8(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        uint32_t u = s[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < s.size())
            u = 0x10000 + ((u - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (u < 0x80)
            out += char(u);
        else if (u < 0x800)
            out += char(0xC0 | (u >> 6)), out += char(0x80 | (u & 0x3F));
        else if (u < 0x10000)
            out += char(0xE0 | (u >> 12)), out += char(0x80 | ((u >> 6) & 0x3F)),
                out += char(0x80 | (u & 0x3F));
        else
            out += char(0xF0 | (u >> 18)), out += char(0x80 | ((u >> 12) & 0x3F)),
                out += char(0x80 | ((u >> 6) & 0x3F)), out += char(0x80 | (u & 0x3F));
    }
    return out;
}

// ---- the suites' C procedures ---------------------------------------------------------------
TestHost& H()
{
    // Dereferences the pointer without a test, so a caller must know that a host exists. The
    // counting macros test for one before they come here, and the handle procedures do so
    // themselves.
    return *TestHost::Current();
}

// Every procedure first checks that a host is there (a plug-in may call after the host has gone)
// and counts the call, which fails when it is the one chosen to fail.
#define COUNT()                                                                                              \
    if (!TestHost::Current()) return kHostErrParam;                                                          \
    if (!H().Count()) return H().failCode
// Frees and releases count, but never fail.
#define COUNT_ONLY()                                                                                         \
    if (!TestHost::Current()) return kHostErrParam;                                                          \
    H().Count()

// Liveness is looked up by address before anything is dereferenced, so a descriptor that was
// already freed through DFree is refused with an error rather than read.
bool LiveDescriptor(HostActionDescriptor* d)
{
    return d && H().IsLive(d);
}

// A type of 0 accepts a value of any type, which DGetType relies on. A missing key and a value of
// the wrong type give the same error, and out is then left unset, so callers may read it only
// after kHostNoErr. The pointer leads into the descriptor and is to be used before that descriptor
// changes or is freed.
HostErr FindValue(HostActionDescriptor* d, HostKey key, HostType type, const HostValue** out)
{
    if (!LiveDescriptor(d)) return kHostErrParam;
    const HostValue* v = d->Find(key);
    if (!v || (type && v->type != type)) return kHostErrParam;
    *out = v;
    return kHostNoErr;
}

HostErr PutValue(HostActionDescriptor* d, HostKey key, HostValue v)
{
    if (!LiveDescriptor(d)) return kHostErrParam;
    d->Put(key, std::move(v));
    return kHostNoErr;
}

HostErr DMake(HostActionDescriptor** d)
{
    // Counting comes before the argument checks here and in the other suite procedures, so a call
    // refused for bad arguments takes up a number as well. Moving it below the checks would shift
    // which call failAt hits.
    COUNT();
    if (!d) return kHostErrParam;
    *d = H().Track(new HostActionDescriptor);
    return kHostNoErr;
}
// Untrack both drops the object from the live set and tells whether it was there, so a second free
// returns an error instead of deleting twice. If failAt falls on a free, the number is used up and
// no call fails.
HostErr DFree(HostActionDescriptor* d)
{
    COUNT_ONLY();
    if (!H().Untrack(d)) return kHostErrParam;
    delete d;
    return kHostNoErr;
}
HostErr DHandleToDescriptor(HostHandle h, HostActionDescriptor** d)
{
    COUNT();
    if (!h || !d || !H().IsLive(h)) return kHostErrParam;
    // Parsed into a local first: when the bytes are not a descriptor, the caller's pointer stays
    // untouched and no object is left tracked.
    HostActionDescriptor parsed;
    if (!DescriptorFromBytes(reinterpret_cast<const uint8_t*>(*h), size_t(H().HandleSize(h)), parsed))
        return kHostErrParam;
    *d = H().Track(new HostActionDescriptor(std::move(parsed)));
    return kHostNoErr;
}
HostErr DAsHandle(HostActionDescriptor* d, HostHandle* h)
{
    COUNT();
    if (!LiveDescriptor(d) || !h) return kHostErrParam;
    // Written straight into the handle: the descriptor of a band is tens of megabytes.
    const size_t size = DescriptorByteCount(*d);
    // Handles carry their size as int32_t, so anything larger has to be refused before the cast
    // below.
    if (size > size_t(INT32_MAX)) return kHostErrMemory;
    // The new handle's bytes are uninitialised. DescriptorByteCount and DescriptorToBytes must
    // therefore agree on the size to the byte, or the plug-in would get stray bytes or a write
    // past the end.
    HostHandle handle = H().NewHandleToFill(int32_t(size));
    if (!handle) return kHostErrMemory;
    DescriptorToBytes(*d, reinterpret_cast<uint8_t*>(*handle), size);
    *h = handle;
    return kHostNoErr;
}
HostErr DGetType(HostActionDescriptor* d, HostKey key, HostType* type)
{
    COUNT();
    const HostValue* v;
    if (!type) return kHostErrParam;
    HostErr err = FindValue(d, key, 0, &v);
    if (!err) *type = v->type;
    return err;
}
HostErr DHasKey(HostActionDescriptor* d, HostKey key, uint8_t* has)
{
    COUNT();
    if (!LiveDescriptor(d) || !has) return kHostErrParam;
    *has = d->Find(key) ? 1 : 0;
    return kHostNoErr;
}
HostErr DGetCount(HostActionDescriptor* d, uint32_t* count)
{
    COUNT();
    if (!LiveDescriptor(d) || !count) return kHostErrParam;
    *count = uint32_t(d->items.size());
    return kHostNoErr;
}
// The index starts at 0, unlike the channel and guide numbers in references, which start at 1.
// DGetCount gives the upper bound, and an index equal to it is refused.
HostErr DGetKey(HostActionDescriptor* d, uint32_t index, HostKey* key)
{
    COUNT();
    if (!LiveDescriptor(d) || !key || index >= d->items.size()) return kHostErrParam;
    *key = d->items[index].first;
    return kHostNoErr;
}
HostErr DPutInteger(HostActionDescriptor* d, HostKey key, int32_t v)
{
    COUNT();
    return PutValue(d, key, Integer(v));
}
HostErr DPutFloat(HostActionDescriptor* d, HostKey key, double v)
{
    COUNT();
    HostValue x;
    x.type = kHostTypeFloat;
    x.number = v;
    return PutValue(d, key, std::move(x));
}
HostErr DPutUnitFloat(HostActionDescriptor* d, HostKey key, HostType unit, double v)
{
    COUNT();
    return PutValue(d, key, UnitFloat(unit, v));
}
HostErr DPutString(HostActionDescriptor* d, HostKey key, const char* s)
{
    COUNT();
    if (!s) return kHostErrParam;
    return PutValue(d, key, Text(s));
}
HostErr DPutBoolean(HostActionDescriptor* d, HostKey key, uint8_t v)
{
    COUNT();
    return PutValue(d, key, Boolean(v != 0));
}
// Stores a copy, so the plug-in still owns its list and has to free it with LFree, and later
// additions to that list do not show up in the descriptor. DPutReference treats its reference the
// same way.
HostErr DPutList(HostActionDescriptor* d, HostKey key, HostActionList* list)
{
    COUNT();
    if (!list || !H().IsLive(list)) return kHostErrParam;
    HostValue x;
    x.type = kHostTypeList;
    x.list = std::make_shared<HostActionList>(*list);
    return PutValue(d, key, std::move(x));
}
// Serves objects and global objects alike: Object() stamps the plain object type, which is then
// overwritten by the wanted one. It does not count the call, since its two callers have already
// done so.
HostErr PutObjectOf(HostType type, HostActionDescriptor* d, HostKey key, HostType cls,
                    HostActionDescriptor* value)
{
    if (!LiveDescriptor(value)) return kHostErrParam;
    HostValue x = Object(cls, *value);
    x.type = type;
    return PutValue(d, key, std::move(x));
}
HostErr DPutObject(HostActionDescriptor* d, HostKey key, HostType cls, HostActionDescriptor* value)
{
    COUNT();
    return PutObjectOf(kHostTypeObject, d, key, cls, value);
}
HostErr DPutGlobalObject(HostActionDescriptor* d, HostKey key, HostType cls, HostActionDescriptor* value)
{
    COUNT();
    return PutObjectOf(kHostTypeGlobalObject, d, key, cls, value);
}
HostErr DPutEnumerated(HostActionDescriptor* d, HostKey key, HostType type, HostType value)
{
    COUNT();
    return PutValue(d, key, Enumerated(type, value));
}
HostErr DPutReference(HostActionDescriptor* d, HostKey key, HostActionReference* r)
{
    COUNT();
    if (!r || !H().IsLive(r)) return kHostErrParam;
    HostValue x;
    x.type = kHostTypeReference;
    x.reference = std::make_shared<HostActionReference>(*r);
    return PutValue(d, key, std::move(x));
}
HostErr DPutClass(HostActionDescriptor* d, HostKey key, HostType cls)
{
    COUNT();
    HostValue x;
    x.type = kHostTypeClass;
    x.unit = cls;
    return PutValue(d, key, std::move(x));
}
HostErr DPutGlobalClass(HostActionDescriptor* d, HostKey key, HostType cls)
{
    COUNT();
    HostValue x;
    x.type = kHostTypeGlobalClass;
    x.unit = cls;
    return PutValue(d, key, std::move(x));
}
// Copies the handle's bytes by their recorded size, so zero bytes inside an alias survive. The
// handle stays with the plug-in.
HostErr DPutAlias(HostActionDescriptor* d, HostKey key, HostHandle alias)
{
    COUNT();
    if (!alias || !H().IsLive(alias)) return kHostErrParam;
    HostValue x;
    x.type = kHostTypeAlias;
    x.bytes.assign(*alias, size_t(H().HandleSize(alias)));
    return PutValue(d, key, std::move(x));
}
HostErr DPutInteger64(HostActionDescriptor* d, HostKey key, int64_t v)
{
    COUNT();
    HostValue x = Integer(v);
    // Shares the integer field with 32-bit values but carries its own type. DGetInteger therefore
    // refuses such a value rather than shortening it, and DGetInteger64 refuses a plain integer.
    x.type = kHostTypeLargeInteger;
    return PutValue(d, key, std::move(x));
}
HostErr DPutData(HostActionDescriptor* d, HostKey key, int32_t length, const void* data)
{
    COUNT();
    // A negative length must be stopped here, because the cast to size_t would turn it into a huge
    // one. A null pointer is accepted with length 0 and stores an empty value.
    if (length < 0 || (length > 0 && !data)) return kHostErrParam;
    HostValue x;
    x.type = kHostTypeRawData;
    x.bytes.assign(static_cast<const char*>(data), size_t(length));
    return PutValue(d, key, std::move(x));
}

// The getters below share one pattern: a null output pointer gives an error without a lookup, and
// v is read only when FindValue succeeded, as it is otherwise uninitialised. On an error the
// caller's variable keeps its old value.
HostErr DGetInteger(HostActionDescriptor* d, HostKey key, int32_t* out)
{
    COUNT();
    const HostValue* v;
    HostErr err = out ? FindValue(d, key, kHostTypeInteger, &v) : kHostErrParam;
    if (!err) *out = int32_t(v->integer);
    return err;
}
HostErr DGetFloat(HostActionDescriptor* d, HostKey key, double* out)
{
    COUNT();
    const HostValue* v;
    HostErr err = out ? FindValue(d, key, kHostTypeFloat, &v) : kHostErrParam;
    if (!err) *out = v->number;
    return err;
}
HostErr DGetUnitFloat(HostActionDescriptor* d, HostKey key, HostType* unit, double* out)
{
    COUNT();
    const HostValue* v;
    HostErr err = out ? FindValue(d, key, kHostTypeUnitFloat, &v) : kHostErrParam;
    if (!err)
    {
        if (unit) *unit = v->unit;
        *out = v->number;
    }
    return err;
}
// The length is in bytes and leaves out the terminator, so a caller needs a buffer of one more for
// DGetString.
HostErr DGetStringLength(HostActionDescriptor* d, HostKey key, uint32_t* length)
{
    COUNT();
    const HostValue* v;
    HostErr err = length ? FindValue(d, key, kHostTypeText, &v) : kHostErrParam;
    if (!err) *length = uint32_t(v->bytes.size());
    return err;
}
HostErr DGetString(HostActionDescriptor* d, HostKey key, char* text, uint32_t capacity)
{
    COUNT();
    const HostValue* v;
    HostErr err = text && capacity ? FindValue(d, key, kHostTypeText, &v) : kHostErrParam;
    if (!err)
    {
        // Text that does not fit is cut and still terminated, and the call succeeds: with capacity
        // 4, "layer" comes back as "lay". A capacity of 0 was refused above, which keeps capacity
        // - 1 from wrapping around.
        size_t n = std::min<size_t>(capacity - 1, v->bytes.size());
        std::memcpy(text, v->bytes.data(), n);
        text[n] = 0;
    }
    return err;
}
HostErr DGetBoolean(HostActionDescriptor* d, HostKey key, uint8_t* out)
{
    COUNT();
    const HostValue* v;
    HostErr err = out ? FindValue(d, key, kHostTypeBoolean, &v) : kHostErrParam;
    if (!err) *out = v->integer ? 1 : 0;
    return err;
}
// Gives out a new tracked copy each time, which the plug-in must free with LFree. Changing that
// copy does not change the descriptor; it has to be put back for that.
HostErr DGetList(HostActionDescriptor* d, HostKey key, HostActionList** out)
{
    COUNT();
    const HostValue* v;
    HostErr err = out ? FindValue(d, key, kHostTypeList, &v) : kHostErrParam;
    if (!err) *out = H().Track(new HostActionList(v->list ? *v->list : HostActionList()));
    return err;
}
// The class is optional and the object is not. As with lists, the plug-in receives its own tracked
// copy and frees it with DFree; a value without an object yields an empty descriptor.
HostErr GetObjectOf(HostType type, HostActionDescriptor* d, HostKey key, HostType* cls,
                    HostActionDescriptor** out)
{
    const HostValue* v;
    HostErr err = out ? FindValue(d, key, type, &v) : kHostErrParam;
    if (!err)
    {
        if (cls) *cls = v->unit;
        *out = H().Track(new HostActionDescriptor(v->object ? *v->object : HostActionDescriptor()));
    }
    return err;
}
HostErr DGetObject(HostActionDescriptor* d, HostKey key, HostType* cls, HostActionDescriptor** out)
{
    COUNT();
    return GetObjectOf(kHostTypeObject, d, key, cls, out);
}
HostErr DGetGlobalObject(HostActionDescriptor* d, HostKey key, HostType* cls, HostActionDescriptor** out)
{
    COUNT();
    return GetObjectOf(kHostTypeGlobalObject, d, key, cls, out);
}
HostErr DGetEnumerated(HostActionDescriptor* d, HostKey key, HostType* type, HostType* value)
{
    COUNT();
    const HostValue* v;
    HostErr err = value ? FindValue(d, key, kHostTypeEnumerated, &v) : kHostErrParam;
    if (!err)
    {
        if (type) *type = v->unit;
        *value = v->enumValue;
    }
    return err;
}
HostErr DGetReference(HostActionDescriptor* d, HostKey key, HostActionReference** out)
{
    COUNT();
    const HostValue* v;
    HostErr err = out ? FindValue(d, key, kHostTypeReference, &v) : kHostErrParam;
    if (!err) *out = H().Track(new HostActionReference(v->reference ? *v->reference : HostActionReference()));
    return err;
}
HostErr DGetClass(HostActionDescriptor* d, HostKey key, HostType* cls)
{
    COUNT();
    const HostValue* v;
    HostErr err = cls ? FindValue(d, key, kHostTypeClass, &v) : kHostErrParam;
    if (!err) *cls = v->unit;
    return err;
}
HostErr DGetGlobalClass(HostActionDescriptor* d, HostKey key, HostType* cls)
{
    COUNT();
    const HostValue* v;
    HostErr err = cls ? FindValue(d, key, kHostTypeGlobalClass, &v) : kHostErrParam;
    if (!err) *cls = v->unit;
    return err;
}
HostErr DGetAlias(HostActionDescriptor* d, HostKey key, HostHandle* alias)
{
    COUNT();
    // Looks the key up directly, since FindValue checks for one type and both alias and path
    // values are welcome here. The bytes go into a new handle that the plug-in has to dispose of.
    if (!alias || !LiveDescriptor(d)) return kHostErrParam;
    const HostValue* v = d->Find(key);
    if (!v || (v->type != kHostTypeAlias && v->type != kHostTypePath)) return kHostErrParam;
    *alias = H().NewHandle(int32_t(v->bytes.size()));
    std::memcpy(**alias, v->bytes.data(), v->bytes.size());
    return kHostNoErr;
}
HostErr DGetInteger64(HostActionDescriptor* d, HostKey key, int64_t* out)
{
    COUNT();
    const HostValue* v;
    HostErr err = out ? FindValue(d, key, kHostTypeLargeInteger, &v) : kHostErrParam;
    if (!err) *out = v->integer;
    return err;
}
HostErr DGetDataLength(HostActionDescriptor* d, HostKey key, int32_t* length)
{
    COUNT();
    const HostValue* v;
    HostErr err = length ? FindValue(d, key, kHostTypeRawData, &v) : kHostErrParam;
    if (!err) *length = int32_t(v->bytes.size());
    return err;
}
// There is no capacity argument, so the caller must have sized the buffer with DGetDataLength: the
// whole value is copied.
HostErr DGetData(HostActionDescriptor* d, HostKey key, void* data)
{
    COUNT();
    const HostValue* v;
    HostErr err = data ? FindValue(d, key, kHostTypeRawData, &v) : kHostErrParam;
    if (!err) std::memcpy(data, v->bytes.data(), v->bytes.size());
    return err;
}

// Filled by position, so the order must follow the members of HostActionDescriptorProcs.
// Neighbours such as DPutClass and DPutGlobalClass, or DGetObject and DGetGlobalObject, have the
// same signature, and swapping them would compile without a word.
const HostActionDescriptorProcs kDescriptorProcs = {
    DMake,
    DFree,
    DHandleToDescriptor,
    DAsHandle,
    DGetType,
    DHasKey,
    DGetCount,
    DGetKey,
    DPutInteger,
    DPutFloat,
    DPutUnitFloat,
    DPutString,
    DPutBoolean,
    DPutList,
    DPutObject,
    DPutGlobalObject,
    DPutEnumerated,
    DPutReference,
    DPutClass,
    DPutGlobalClass,
    DPutAlias,
    DPutInteger64,
    DPutData,
    DGetInteger,
    DGetFloat,
    DGetUnitFloat,
    DGetStringLength,
    DGetString,
    DGetBoolean,
    DGetList,
    DGetObject,
    DGetGlobalObject,
    DGetEnumerated,
    DGetReference,
    DGetClass,
    DGetGlobalClass,
    DGetAlias,
    DGetInteger64,
    DGetDataLength,
    DGetData,
};

HostErr CPlay(HostActionDescriptor** result, HostType event, HostActionDescriptor* d, int32_t options)
{
    COUNT();
    return H().Play(result, event, d, options);
}
HostErr CGet(HostActionDescriptor** result, HostActionReference* r)
{
    COUNT();
    return H().Get(result, r);
}
HostErr CStringIDToTypeID(const char* id, HostType* type)
{
    COUNT();
    return H().StringIDToTypeID(id, type);
}
HostErr CSuspendHistory(HostActionReference* doc, HostSuspendedProc proc, void* data, HostZString name)
{
    COUNT();
    return H().SuspendHistory(doc, proc, data, name);
}
const HostActionControlProcs kControlProcs = {CPlay, CGet, CStringIDToTypeID, CSuspendHistory};

HostErr RMake(HostActionReference** r)
{
    COUNT();
    if (!r) return kHostErrParam;
    *r = H().Track(new HostActionReference);
    return kHostNoErr;
}
HostErr RFree(HostActionReference* r)
{
    COUNT_ONLY();
    if (!H().Untrack(r)) return kHostErrParam;
    delete r;
    return kHostNoErr;
}
// Does not count, because each RPut… procedure has done so already; counting here too would give
// one plug-in call two numbers. Parts keep the order in which they are put, and Get depends on
// that order, since it looks for a property part in first place.
HostErr RPut(HostActionReference* r, HostReferencePart part)
{
    if (!r || !H().IsLive(r)) return kHostErrParam;
    r->parts.push_back(part);
    return kHostNoErr;
}
HostErr RPutIndex(HostActionReference* r, HostType cls, uint32_t index)
{
    COUNT();
    HostReferencePart p;
    p.form = HostReferencePart::Index;
    p.cls = cls;
    p.index = index;
    return RPut(r, p);
}
HostErr RPutEnumerated(HostActionReference* r, HostType cls, HostType type, HostType value)
{
    COUNT();
    HostReferencePart p;
    p.form = HostReferencePart::Enumerated;
    p.cls = cls;
    p.type = type;
    p.value = value;
    return RPut(r, p);
}
HostErr RPutProperty(HostActionReference* r, HostType cls, HostKey key)
{
    COUNT();
    HostReferencePart p;
    p.form = HostReferencePart::Property;
    p.cls = cls;
    // The property key goes into the value field, which is where Get and Element look for it.
    p.value = key;
    return RPut(r, p);
}
const HostActionReferenceProcs kReferenceProcs = {RMake, RFree, RPutIndex, RPutEnumerated, RPutProperty};

HostErr LMake(HostActionList** l)
{
    COUNT();
    if (!l) return kHostErrParam;
    *l = H().Track(new HostActionList);
    return kHostNoErr;
}
HostErr LFree(HostActionList* l)
{
    COUNT_ONLY();
    if (!H().Untrack(l)) return kHostErrParam;
    delete l;
    return kHostNoErr;
}
// The list takes a copy of the reference, so both objects stay separate and each needs its own
// free. LayerIndexes later reads such lists when a play names several layers.
HostErr LPutReference(HostActionList* l, HostActionReference* r)
{
    COUNT();
    if (!l || !H().IsLive(l) || !r || !H().IsLive(r)) return kHostErrParam;
    HostValue x;
    x.type = kHostTypeReference;
    x.reference = std::make_shared<HostActionReference>(*r);
    l->items.push_back(x);
    return kHostNoErr;
}
HostErr LGetCount(HostActionList* l, uint32_t* count)
{
    COUNT();
    if (!l || !H().IsLive(l) || !count) return kHostErrParam;
    *count = uint32_t(l->items.size());
    return kHostNoErr;
}
const HostActionListProcs kListProcs = {LMake, LFree, LPutReference, LGetCount};

// The length counts bytes of UTF-8, not characters, and the text need not be terminated. Null text
// is accepted only with length 0 and makes an empty string.
HostErr ZMake(const char* text, uint32_t length, HostZString* z)
{
    COUNT();
    if (!z || (!text && length)) return kHostErrParam;
    auto* object = new HostZStringObject;
    object->text = Utf8ToUtf16(text ? text : "", length);
    *z = H().Track(object);
    return kHostNoErr;
}
// Counts UTF-16 units and includes the terminator: "Hi" gives 3, and so does a single character
// that needs a surrogate pair. ZAsUnicode demands at least this capacity and, unlike DGetString,
// refuses a smaller buffer instead of cutting the text.
HostErr ZLength(HostZString z, uint32_t* length)
{
    COUNT();
    if (!z || !H().IsLive(z) || !length) return kHostErrParam;
    *length = uint32_t(z->text.size() + 1);
    return kHostNoErr;
}
HostErr ZAsUnicode(HostZString z, uint16_t* buffer, uint32_t capacity)
{
    COUNT();
    if (!z || !H().IsLive(z) || !buffer || capacity < z->text.size() + 1) return kHostErrParam;
    for (size_t i = 0; i < z->text.size(); ++i)
        buffer[i] = z->text[i];
    buffer[z->text.size()] = 0;
    return kHostNoErr;
}
HostErr ZRelease(HostZString z)
{
    COUNT_ONLY();
    if (!H().Untrack(z)) return kHostErrParam;
    delete z;
    return kHostNoErr;
}
const HostZStringProcs kZStringProcs = {ZMake, ZLength, ZAsUnicode, ZRelease};

// A plug-in is known by the address of its HostPlugin, the same pointer that CallAutomation puts
// into the message. Other references are compared but not dereferenced. The string returned is new
// and has to be released with ZRelease.
HostErr UGetPluginName(HostPluginRef ref, HostZString* name)
{
    COUNT();
    if (!name) return kHostErrParam;
    for (const auto& p : H().plugins)
        if (p.get() == ref)
        {
            auto* object = new HostZStringObject;
            object->text = Utf8ToUtf16(p->displayName.data(), p->displayName.size());
            *name = H().Track(object);
            return kHostNoErr;
        }
    return kHostErrParam;
}
const HostUIHooksProcs kUIHooksProcs = {UGetPluginName};

HostErr PGetProperty(uint32_t signature, HostKey key, int32_t index, intptr_t* simple, HostHandle* complex)
{
    COUNT();
    // Logged before the checks, so requests that get refused leave a trace too. The index is only
    // logged: the answer depends on the key alone.
    H().log.push_back("property " + CodeText(signature) + " " + CodeText(key) + " " + std::to_string(index));
    (void)simple;
    if (signature != C("8BIM") || !complex) return kHostErrParam;
    auto it = H().document.blobs.find(CodeText(key));
    if (it == H().document.blobs.end()) return kHostErrParam;
    *complex = H().NewHandle(int32_t(it->second.size()));
    std::memcpy(**complex, it->second.data(), it->second.size());
    return kHostNoErr;
}
const HostPropertyProcs kPropertyProcs = {PGetProperty};

struct SuiteEntry
{
    const char* name;
    int32_t version;
    const void* procs;
};
// BAcquire wants both the name and the exact version; a newer or older number is answered as a
// missing suite. Each procs pointer loses its type here, so the table must be the one the plug-in
// expects under that name.
const SuiteEntry kSuites[] = {
    {HOST_SUITE_ACTION_DESCRIPTOR, 3, &kDescriptorProcs},
    {HOST_SUITE_ACTION_CONTROL, 3, &kControlProcs},
    {HOST_SUITE_ACTION_REFERENCE, 2, &kReferenceProcs},
    {HOST_SUITE_ACTION_LIST, 2, &kListProcs},
    {HOST_SUITE_UIHOOKS, 1, &kUIHooksProcs},
    {HOST_SUITE_ZSTRING, 1, &kZStringProcs},
    {HOST_SUITE_PROPERTY, 1, &kPropertyProcs},
    {HOST_SUITE_SHARED_BAND, 1, &kSharedBandProcs},
};

HostErr BAcquire(const char* name, int32_t version, const void** suite)
{
    COUNT();
    if (!name || !suite) return kHostErrParam;
    for (const SuiteEntry& s : kSuites)
        if (std::strcmp(s.name, name) == 0 && s.version == version)
        {
            *suite = s.procs;
            ++H().acquired[name];
            return kHostNoErr;
        }
    // This suite exists only when channelPorts has been set, which lets a run show a plug-in a
    // host without it.
    if (H().channelPorts && std::strcmp(name, HOST_SUITE_CHANNEL_PORTS) == 0 && version == 3)
    {
        *suite = H().channelPorts;
        ++H().acquired[name];
        return kHostNoErr;
    }
    return kHostErrSuiteMissing;
}
HostErr BRelease(const char* name, int32_t version)
{
    COUNT_ONLY();
    (void)version;
    if (!name) return kHostErrParam;
    // Counts any release with a name, whether or not that suite was ever acquired. acquired grows
    // only on success, so the two maps can be compared name by name to find unbalanced use.
    ++H().released[name];
    return kHostNoErr;
}
// Two null names do not count as equal. This call takes no number and works without a host.
int32_t BIsEqual(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}
const HostBasicSuiteProcs kBasic = {BAcquire, BRelease, BIsEqual};

// The handle procedures do not go through Count, so failAt cannot hit them and they do not shift
// the numbers of other calls. Without a host they give null, 0 or an error, or do nothing.
HostHandle HNew(int32_t size)
{
    return TestHost::Current() ? H().NewHandle(size) : nullptr;
}
void HDispose(HostHandle h)
{
    if (TestHost::Current()) H().DisposeHandle(h);
}
int32_t HSize(HostHandle h)
{
    return TestHost::Current() ? H().HandleSize(h) : 0;
}
HostErr HSetSize(HostHandle h, int32_t size)
{
    return TestHost::Current() ? H().ResizeHandle(h, size) : kHostErrParam;
}
// Handle bytes move only in ResizeHandle, so locking needs no state: it returns the current
// address, and HUnlockProc has nothing to undo. A pointer taken here goes stale once the handle is
// resized.
char* HLockProc(HostHandle h, uint8_t)
{
    return TestHost::Current() && H().IsLive(h) ? *h : nullptr;
}
void HUnlockProc(HostHandle) {}
void HRecover(int32_t) {}
} // namespace

// ---- the host -------------------------------------------------------------------------------
TestHost::TestHost()
{
    g_current = this;
    // Filled by position, so the order must match the record's members. HDispose stands in two
    // places, and both procedures therefore free a handle in the same way.
    handleProcs = {kHostHandleProcsVersion,
                   kHostHandleProcsCount,
                   HNew,
                   HDispose,
                   HSize,
                   HSetSize,
                   HLockProc,
                   HUnlockProc,
                   HRecover,
                   HDispose};
    // The ids of the strings the plug-ins look up get fixed values, so logs stay comparable.
    const char* known[] = {"hasBackgroundLayer", "bounds", "vectorMask", "textShape"};
    // The four strings get 0x6F760001 to 0x6F760004 in the order of the list. StringIDToTypeID
    // adds the map's size to the same base, so the next new string gets 0x6F760005. Inserting a
    // string in the middle of the list would shift the ids behind it.
    HostType next = 0x6F760001;
    for (const char* k : known)
        typeIDs[k] = next++;
}

TestHost::~TestHost()
{
    // Must be joined first, since destroying a std::thread that is still joinable ends the
    // process.
    for (std::thread& t : pagers)
        t.join();
    // A plug-in may have freed the parameters through DFree already; Untrack then returns false
    // and the second delete is skipped. SetParameters guards against the same case.
    if (parameters.descriptor && Untrack(parameters.descriptor)) delete parameters.descriptor;
    for (auto& [h, size] : handles)
    {
        std::free(*h);
        delete h;
    }
    for (auto& p : plugins)
        if (p->library) dlclose(p->library);
    if (g_current == this) g_current = nullptr;
}

TestHost* TestHost::Current()
{
    return g_current;
}

const HostBasicSuiteProcs* TestHost::Basic() const
{
    return &kBasic;
}

// What a plug-in forgot to release. Handles count as well, because NewHandle and NewHandleToFill
// track them alongside the other objects.
size_t TestHost::LiveObjects() const
{
    size_t n = live.size();
    if (parameters.descriptor && live.count(parameters.descriptor)) --n; // the host's own
    return n;
}

// Calls are numbered from 1, and failAt 0 means that none fails. With failAt 3 the first two calls
// pass, the third returns failCode and the fourth passes again, so one run tries one failure
// point.
bool TestHost::Count()
{
    ++calls;
    return failAt == 0 || calls != failAt;
}

// The host takes its own copy, and that copy is tracked so that the plug-in can pass it to the
// suites like any other descriptor. Passing null leaves the plug-in without parameters.
void TestHost::SetParameters(const HostActionDescriptor* descriptor)
{
    if (parameters.descriptor && Untrack(parameters.descriptor)) delete parameters.descriptor;
    parameters.descriptor = descriptor ? Track(new HostActionDescriptor(*descriptor)) : nullptr;
}

// A handle is a pointer to a pointer: the outer cell stays put while ResizeHandle may move the
// bytes. The contents start as zeros, and the extra byte gives even an empty handle a real block.
// Each handle is entered twice, in handles with its size and in the live set, and both entries
// must go together.
HostHandle TestHost::NewHandle(int32_t size)
{
    if (size < 0) return nullptr;
    auto* h = new char*(static_cast<char*>(std::calloc(size_t(size) + 1, 1)));
    handles[h] = size;
    Track(h);
    return h;
}

// Like NewHandle but without clearing the bytes, which saves a pass over large blocks. The caller
// must write all size bytes before giving the handle away, and must check for null.
HostHandle TestHost::NewHandleToFill(int32_t size)
{
    if (size < 0) return nullptr;
    char* bytes = static_cast<char*>(std::malloc(size_t(size) + 1));
    if (!bytes) return nullptr;
    bytes[size] = 0; // the byte past the end stays clear, as in every handle
    auto* h = new char*(bytes);
    handles[h] = size;
    Track(h);
    return h;
}

void TestHost::DisposeHandle(HostHandle h)
{
    // Unknown or already disposed handles are ignored here, before the pointer is followed. The
    // suite has no error to return for them.
    if (!h || !handles.count(h)) return;
    handles.erase(h);
    Untrack(h);
    std::free(*h);
    delete h;
}

HostErr TestHost::ResizeHandle(HostHandle h, int32_t size)
{
    auto it = handles.find(h);
    if (it == handles.end() || size < 0) return kHostErrParam;
    char* grown = static_cast<char*>(std::realloc(*h, size_t(size) + 1));
    // realloc leaves the old block intact when it fails, and *h has not been changed yet, so the
    // handle keeps its old bytes and size.
    if (!grown) return kHostErrMemory;
    *h = grown;
    it->second = size;
    return kHostNoErr;
}

// An unknown handle gives 0, the same as an empty one; callers that must tell them apart ask
// IsLive first, as DPutAlias does.
int32_t TestHost::HandleSize(HostHandle h) const
{
    auto it = handles.find(h);
    return it == handles.end() ? 0 : it->second;
}

// The same string gives the same id for the life of the host, and an unknown string is given a new
// one rather than refused. Play depends on this map to tell events named by string from those
// named by a four-character code.
HostErr TestHost::StringIDToTypeID(const char* id, HostType* type)
{
    if (!id || !type) return kHostErrParam;
    auto it = typeIDs.find(id);
    if (it == typeIDs.end()) it = typeIDs.emplace(id, HostType(0x6F760001 + typeIDs.size())).first;
    *type = it->second;
    return kHostNoErr;
}

std::string TestHost::TypeIDName(HostType type) const
{
    for (const auto& [name, id] : typeIDs)
        if (id == type) return name;
    return CodeText(type);
}

// An empty display name matches any plug-in of the role, and the first in load order wins. The
// host keeps ownership; the pointer stays good when more plug-ins are loaded, because the list
// holds each one through a unique_ptr.
HostPlugin* TestHost::FindPlugin(const std::string& role, const std::string& displayName)
{
    for (auto& p : plugins)
        if (p->role == role && (displayName.empty() || p->displayName == displayName)) return p.get();
    return nullptr;
}

// Stops at the first bundle that fails. Plug-ins loaded before it stay in the list, so a caller
// that gets false should not assume that none is there.
bool TestHost::LoadPlugins(const std::string& folder, std::string& error)
{
    std::error_code ec;
    std::vector<fs::path> bundles;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_directory() && entry.path().extension() == ".plugin" &&
            fs::exists(entry.path() / "Contents/Resources/plugin.ini"))
            bundles.push_back(entry.path());
    if (ec)
    {
        error = "cannot list " + folder;
        return false;
    }
    // Directory listings come in no set order. Sorting fixes the load order, and with it which
    // plug-in FindPlugin returns when several match.
    std::sort(bundles.begin(), bundles.end());
    for (const fs::path& bundle : bundles)
    {
        auto p = std::make_unique<HostPlugin>();
        p->path = bundle.string();
        std::ifstream ini(bundle / "Contents/Resources/plugin.ini");
        std::string line;
        while (std::getline(ini, line))
        {
            size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            auto trim = [](std::string s)
            {
                // For a string of nothing but blanks the search gives npos and the erase empties
                // it; the next search gives npos again, and npos + 1 wraps to 0, which erases
                // nothing more. Stripping \r makes files with Windows line ends work.
                s.erase(0, s.find_first_not_of(" \t\r"));
                s.erase(s.find_last_not_of(" \t\r") + 1);
                return s;
            };
            // Split at the first '=' alone, so a value may contain more of them: "name = A=B"
            // gives the key "name" and the value "A=B".
            std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
            if (key == "role")
                p->role = value;
            else if (key == "name")
                p->displayName = value;
            else if (key == "event")
                p->eventID = value;
        }
        // The binary has to carry the bundle's name without its extension: Glow.plugin is expected
        // to hold Contents/MacOS/Glow.
        const fs::path binary = bundle / "Contents/MacOS" / bundle.stem();
        // RTLD_NOW brings up unresolved symbols here, as a load error, and not in the middle of a
        // play. RTLD_LOCAL keeps the symbols of the bundles apart, which matters because they
        // export entries of the same name.
        p->library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!p->library)
        {
            const char* why = dlerror();
            error = "cannot load " + binary.string() + ": " + (why ? why : "");
            return false;
        }
        // Any role other than "automation", even a missing one, is looked up as PluginMain.
        // Exactly one of the two entries is thus tried, and a wrong role shows up as a missing
        // entry below.
        if (p->role == "automation")
            p->automation = reinterpret_cast<HostAutomationEntry>(dlsym(p->library, "AutoPluginMain"));
        else
            p->pluginMain = reinterpret_cast<HostPluginEntry>(dlsym(p->library, "PluginMain"));
        if (!p->automation && !p->pluginMain)
        {
            error = binary.string() + " has no entry for its role \"" + p->role + "\"";
            return false;
        }
        plugins.push_back(std::move(p));
    }
    return true;
}

// liveLogged remembers how many lines have been written, so each call appends only the new ones.
// The file is opened and closed every time, which leaves the finished lines on disk even if a
// plug-in later brings the process down.
void TestHost::FlushLiveLog()
{
    if (liveLogPath.empty() || liveLogged >= log.size()) return;
    std::ofstream out(liveLogPath, std::ios::app);
    for (; liveLogged < log.size(); ++liveLogged)
        out << log[liveLogged] << "\n";
}

int32_t TestHost::CallAutomation(HostPlugin& plugin, const char* caller, const char* selector)
{
    HostAutomationMessage message{{&plugin, Basic()}, &parameters};
    // Written to the log before the plug-in runs, so the lines of its own gets and plays follow
    // their call, and the result line closes the group.
    log.push_back(std::string("call ") + plugin.displayName + " \"" + caller + "\" \"" + selector +
                  "\" play " + std::to_string(parameters.playInfo));
    // A plug-in without an automation entry, such as a filter, gives kHostErrParam and still gets
    // its two log lines.
    const int32_t result = plugin.automation ? plugin.automation(caller, selector, &message) : kHostErrParam;
    log.push_back("result " + std::to_string(result));
    FlushLiveLog();
    return result;
}

bool TestHost::WriteOutput(const std::string& folder, std::string& error) const
{
    if (!document.Save(folder, error)) return false;
    std::ofstream out(fs::path(folder) / "log.txt", std::ios::trunc);
    for (const std::string& line : log)
        out << line << "\n";
    if (!out)
    {
        error = "cannot write the log";
        return false;
    }
    return true;
}

// ---- Gets -----------------------------------------------------------------------------------
namespace
{
// Turns an origin and a size into four edges: x 10 with width 30 gives Left 10 and Rght 40. The
// right and bottom edges lie one past the last pixel.
HostActionDescriptor BoundsObject(int x, int y, int w, int h)
{
    HostActionDescriptor b;
    b.Put(C("Top "), UnitFloat(kHostUnitPixels, y));
    b.Put(C("Left"), UnitFloat(kHostUnitPixels, x));
    b.Put(C("Btom"), UnitFloat(kHostUnitPixels, y + h));
    b.Put(C("Rght"), UnitFloat(kHostUnitPixels, x + w));
    return b;
}
} // namespace

// Describes whatever part i of the reference names; the parts behind it are not looked at.
// Document, channel and guide numbers start at 1, while layers go by LayerAt, where 0 is the
// background. Out is filled only for targets the document has, and anything else gives
// kHostErrParam.
HostErr TestHost::Element(const HostActionReference& reference, size_t i, HostActionDescriptor& out)
{
    if (i >= reference.parts.size()) return kHostErrParam;
    const HostReferencePart& p = reference.parts[i];
    HostDocument& d = document;
    HostType boundsID = 0;
    StringIDToTypeID("bounds", &boundsID);
    // The index must name an existing layer, as the result of LayerAt is used without a test; the
    // callers check that first.
    auto layerDescriptor = [&](int index)
    {
        HostLayer* l = d.LayerAt(index);
        HostActionDescriptor x;
        x.Put(C("Nm  "), Text(l->name));
        x.Put(C("Vsbl"), Boolean(l->visible));
        // With a background the reported number is one higher than the index, so that the
        // background is 1 and layer 2 is 3. Without one, layer 2 is reported as 2.
        x.Put(C("ItmI"), Integer(d.hasBackground ? index + 1 : index));
        x.Put(C("Bckg"), Boolean(index == 0));
        if (l->hasBounds) x.Put(boundsID, Object(C("Rctn"), BoundsObject(l->x, l->y, l->width, l->height)));
        if (index > 0) x.Put(C("UsrM"), Boolean(l->userMask));
        if (l->kind == HostLayer::Adjustment)
        {
            HostValue list;
            // An adjustment layer is told by the presence of this key; the list itself stays
            // empty.
            list.type = kHostTypeList;
            list.list = std::make_shared<HostActionList>();
            x.Put(C("Adjs"), list);
        }
        return x;
    };
    const bool ordinalTarget =
        p.form == HostReferencePart::Enumerated && p.type == C("Ordn") && p.value == C("Trgt");
    // There is a single document, so the current one and number 1 mean the same.
    if (p.cls == C("Dcmn") && (ordinalTarget || (p.form == HostReferencePart::Index && p.index == 1)))
    {
        HostType hasBackgroundID = 0;
        StringIDToTypeID("hasBackgroundLayer", &hasBackgroundID);
        // A layer with both a vector mask and a text shape adds two paths.
        int paths = 0;
        for (const HostLayer& l : d.layers)
            paths += int(l.vectorMask) + int(l.textShape);
        out.Put(C("Ttl "), Text("document"));
        out.Put(C("Wdth"), UnitFloat(kHostUnitPixels, d.width));
        out.Put(C("Hght"), UnitFloat(kHostUnitPixels, d.height));
        out.Put(C("Rslt"), UnitFloat(kHostUnitResolution, d.resolution));
        out.Put(C("Dpth"), Integer(d.Depth()));
        out.Put(C("NmbL"), Integer(d.LayerCount()));
        out.Put(C("NmbO"), Integer(d.ChannelCount()));
        out.Put(C("NmbP"), Integer(paths));
        out.Put(hasBackgroundID, Boolean(d.hasBackground));
        return kHostNoErr;
    }
    if (p.form == HostReferencePart::Property && p.cls == C("BckL") && p.value == C("Bckg"))
    {
        // The refusal is itself an answer: a plug-in can ask for the background to learn whether
        // there is one.
        if (!d.hasBackground) return kHostErrParam;
        out = layerDescriptor(0);
        return kHostNoErr;
    }
    if (p.cls == C("Lyr ") || p.cls == C("TxLr"))
    {
        // Forms other than the current target or an index become -1, which has to be a number
        // LayerAt does not know, so that they end in the error below.
        int index = ordinalTarget ? d.target : p.form == HostReferencePart::Index ? int(p.index) : -1;
        if (!d.LayerAt(index)) return kHostErrParam;
        if (p.cls == C("TxLr") && d.LayerAt(index)->kind != HostLayer::Text) return kHostErrParam;
        out = layerDescriptor(index);
        return kHostNoErr;
    }
    if (p.cls == C("Chnl") && p.form == HostReferencePart::Index)
    {
        // Colour channels come first and alpha channels follow. With three colour channels, number
        // 5 is channels[5 - 3 - 1], the second alpha channel. The same numbering holds for
        // selecting and deleting in PlayRule.
        const int n = int(p.index);
        if (n < 1 || n > d.ChannelCount()) return kHostErrParam;
        const int colour = d.ColourChannels();
        out.Put(C("ItmI"), Integer(n));
        if (n <= colour)
        {
            out.Put(C("ChnN"), Text(d.ColourChannelNames()[size_t(n - 1)]));
            out.Put(C("Vsbl"), Boolean(true));
        }
        else
        {
            const HostAlphaChannel& a = d.channels[size_t(n - colour - 1)];
            out.Put(C("ChnN"), Text(a.name));
            out.Put(C("Vsbl"), Boolean(a.visible));
            out.Put(C("AChn"), Boolean(true));
        }
        return kHostNoErr;
    }
    if (p.cls == C("Gd  ") && p.form == HostReferencePart::Index)
    {
        const int n = int(p.index);
        if (n < 1 || n > int(d.guides.size())) return kHostErrParam;
        const HostGuide& g = d.guides[size_t(n - 1)];
        out.Put(C("Cnt "), Integer(int64_t(d.guides.size())));
        out.Put(C("ItmI"), Integer(n));
        out.Put(C("Pstn"), UnitFloat(g.unit, g.position));
        out.Put(C("Ornt"), Enumerated(C("Ornt"), g.horizontal ? C("Hrzn") : C("Vrtc")));
        return kHostNoErr;
    }
    if (p.cls == C("Path") && p.form == HostReferencePart::Enumerated && p.type == C("Ordn"))
    {
        // Path questions concern the target layer alone, and a background target has no paths. The
        // value must be the id of "vectorMask" or "textShape", and the layer must really carry
        // that path.
        HostLayer* l = d.target > 0 ? d.LayerAt(d.target) : nullptr;
        HostType vectorMaskID = 0, textShapeID = 0;
        StringIDToTypeID("vectorMask", &vectorMaskID);
        StringIDToTypeID("textShape", &textShapeID);
        if (l && ((p.value == vectorMaskID && l->vectorMask) || (p.value == textShapeID && l->textShape)))
        {
            out.Put(C("PthN"), Text(p.value == vectorMaskID ? "Vector Mask" : "Shape Path"));
            return kHostNoErr;
        }
        return kHostErrParam;
    }
    return kHostErrParam;
}

// The result is set to null first, so a failed get leaves no old pointer with the plug-in. On
// success it receives a new tracked descriptor that it must free.
HostErr TestHost::Get(HostActionDescriptor** result, HostActionReference* reference)
{
    if (!result || !reference || !IsLive(reference)) return kHostErrParam;
    *result = nullptr;
    HostActionDescriptor full;
    size_t first = 0;
    HostKey property = 0;
    // A leading property part asks for one key of the element that the next part names. A
    // reference holding nothing but the property leaves no element at index 1, and Element then
    // refuses it.
    if (!reference->parts.empty() && reference->parts[0].form == HostReferencePart::Property &&
        reference->parts[0].cls == C("Prpr"))
    {
        property = reference->parts[0].value;
        first = 1;
    }
    HostErr err = Element(*reference, first, full);
    if (err == kHostNoErr && property)
    {
        // The whole description is built first and cut down to the one key afterwards. A key the
        // element does not have is an error, not an empty answer.
        const HostValue* v = full.Find(property);
        if (!v)
            err = kHostErrParam;
        else
        {
            HostActionDescriptor one;
            one.Put(property, *v);
            full = std::move(one);
        }
    }
    log.push_back("get " + ReferenceText(*reference) + " -> " + std::to_string(err));
    if (err == kHostNoErr) *result = Track(new HostActionDescriptor(std::move(full)));
    return err;
}

// ---- plays ----------------------------------------------------------------------------------
std::vector<int> TestHost::LayerIndexes(const HostValue* target)
{
    std::vector<int> out;
    if (!target) return out;
    std::vector<const HostActionReference*> refs;
    if (target->type == kHostTypeReference && target->reference)
        refs.push_back(target->reference.get());
    else if (target->type == kHostTypeList && target->list)
        for (const HostValue& v : target->list->items)
            if (v.type == kHostTypeReference && v.reference) refs.push_back(v.reference.get());
    for (const HostActionReference* r : refs)
    {
        // One reference that is not to an existing layer voids the whole list. Show and hide
        // therefore change either all the named layers or none.
        if (r->parts.empty() || r->parts[0].cls != C("Lyr ")) return {};
        const HostReferencePart& p = r->parts[0];
        int index = p.form == HostReferencePart::Index                                  ? int(p.index)
                    : (p.form == HostReferencePart::Enumerated && p.value == C("Trgt")) ? document.target
                                                                                        : -1;
        if (!document.LayerAt(index)) return {};
        out.push_back(index);
    }
    return out;
}

// An event whose code is in typeIDs goes to the filter plug-in whose eventID is that string, and
// is refused if none has it; other codes are handled by PlayRule. Filter plays write their own log
// lines in FilterPlay.
HostErr TestHost::Play(HostActionDescriptor** result, HostType event, HostActionDescriptor* descriptor,
                       int32_t options)
{
    if (result) *result = nullptr;
    if (descriptor && !IsLive(descriptor)) return kHostErrParam;
    // Events looked up by their string id belong to filter plug-ins.
    for (const auto& [id, type] : typeIDs)
        if (type == event)
        {
            for (auto& p : plugins)
                if (p->role == "filter" && p->pluginMain && p->eventID == id)
                    return FilterPlay(*p, result, event, descriptor, options);
            log.push_back("play " + id + " -> no plug-in");
            return kHostErrNoPlugin;
        }
    const auto start = std::chrono::steady_clock::now();
    HostErr err = PlayRule(event, descriptor);
    // Adds up only the time spent in PlayRule, so plays passed to filters, and the logging, stay
    // out of the sum.
    ownPlaySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    log.push_back("play " + CodeText(event) + " options " + std::to_string(options) + " {" +
                  (descriptor ? OneLine(DescriptorText(*descriptor)) : std::string()) + "} -> " +
                  std::to_string(err));
    FlushLiveLog();
    // Plays answer with an empty result, never a message.
    if (err == kHostNoErr && result) *result = Track(new HostActionDescriptor);
    return err;
}

// Three sources are tried in order: an answer fixed by play number, an answer fixed by command,
// and last the filter's child process. The first two never start or touch the child.
HostErr TestHost::FilterPlay(HostPlugin& plugin, HostActionDescriptor** result, HostType event,
                             HostActionDescriptor* descriptor, int32_t options)
{
    const int play = ++filterPlays;
    colourCalls = 0;
    if (slowPlaysMs > 0) usleep(useconds_t(slowPlaysMs) * 1000);
    const HostValue* commandValue = descriptor ? descriptor->Find(C("Cmd ")) : nullptr;
    // A missing or differently typed command becomes 0, and the tests on 0 below keep such plays
    // from matching an answer or fault command that was left unset.
    const HostType command =
        commandValue && commandValue->type == kHostTypeEnumerated ? commandValue->enumValue : 0;
    HostErr answered = kHostNoErr;
    // The range leaves out its end: answerFrom 2 and answerTo 4 cover plays 2 and 3. Numbering
    // starts at 1 and includes the plays answered here, so the range works on what the plug-in
    // sent.
    bool answerHere = play >= answerFrom && play < answerTo;
    if (answerHere)
        answered = answerCode;
    else if (command != 0 && command == answerCommand && answerCommandCount > 0)
    {
        --answerCommandCount;
        answerHere = true;
        answered = answerCommandCode;
    }
    if (answerHere)
    {
        log.push_back("filter play " + std::to_string(play) + " " + CodeText(command) + " answered " +
                      std::to_string(answered));
        FlushLiveLog();
        if (answered == kHostNoErr && result) *result = Track(new HostActionDescriptor);
        return answered;
    }
    FilterFault fault = childFault;
    if (command != 0 && command == faultCommand)
    {
        // A fault tied to a command is used once: clearing faultCommand lets a repeat of the same
        // command run with the ordinary childFault again.
        fault = commandFault;
        faultCommand = 0;
    }
    // The process object is made on the first play that needs it and kept for later ones. Without
    // a set program, the running executable itself is used, found through /proc/self/exe.
    if (!filter)
    {
        std::string program = filterProgram;
        if (program.empty())
        {
            std::error_code ec;
            program = fs::read_symlink("/proc/self/exe", ec).string();
        }
        filter = std::make_unique<FilterProcess>(program);
    }
    // Set before every play, so a change to the host's limit also reaches a process object made
    // earlier.
    filter->timeoutMs = filterTimeoutMs;
    HostActionDescriptor* answer = nullptr;
    const HostErr err = filter->Play(*this, plugin, event, descriptor, options, fault, &answer);
    colourCalls = filter->colourCalls;
    // Owned from here on, so an answer is freed even when the plug-in passed no result pointer.
    // tamperAnswer sees it before it is tracked and handed over.
    std::unique_ptr<HostActionDescriptor> owned(answer);
    if (owned && tamperAnswer) tamperAnswer(*owned);
    log.push_back("filter play " + std::to_string(play) + " " + plugin.displayName + " " + CodeText(command) +
                  " -> " + std::to_string(err));
    FlushLiveLog();
    // The filter's answer comes back whatever its result; a failed child leaves none.
    if (owned && result) *result = Track(owned.release());
    return err;
}

// The events this host can play itself. Each one checks its arguments before it changes anything,
// so an error leaves the document as it was. A null descriptor is read as an empty one, and
// required keys then simply go missing.
HostErr TestHost::PlayRule(HostType event, const HostActionDescriptor* descriptor)
{
    HostDocument& d = document;
    static const HostActionDescriptor kEmpty;
    const HostActionDescriptor& a = descriptor ? *descriptor : kEmpty;
    // The unit must be the one asked for, as nothing is converted: a width in percent does not
    // pass where pixels are wanted.
    auto unitValue = [&](HostKey key, HostType unit, double* v)
    {
        const HostValue* x = a.Find(key);
        if (!x || x->type != kHostTypeUnitFloat || x->unit != unit) return false;
        *v = x->number;
        return true;
    };
    // Gives 0 when the key is missing or is not an enumeration, which makes the canvas anchor
    // below fall back to the left or top edge.
    auto enumValue = [&](HostKey key) -> HostType
    {
        const HostValue* x = a.Find(key);
        return x && x->type == kHostTypeEnumerated ? x->enumValue : 0;
    };
    const HostValue* target = a.Find(C("null"));

    if (event == C("slct"))
    {
        if (!target || target->type != kHostTypeReference || !target->reference ||
            target->reference->parts.empty())
            return kHostErrParam;
        const HostReferencePart& p = target->reference->parts[0];
        if (p.cls == C("Lyr "))
        {
            std::vector<int> index = LayerIndexes(target);
            if (index.empty()) return kHostErrParam;
            // When several layers are named, the first becomes the target.
            d.target = index[0]; // hidden layers become the target too
            return kHostNoErr;
        }
        if (p.cls == C("Chnl") && p.form == HostReferencePart::Index)
        {
            const int n = int(p.index);
            if (n < 1 || n > d.ChannelCount()) return kHostErrParam;
            const HostValue* extend = a.Find(C("Extd"));
            // Without a true "Extd" the channel replaces the selection; with it the channel is
            // added. The search below keeps a number from being entered twice.
            if (!(extend && extend->type == kHostTypeBoolean && extend->integer)) d.selectedChannels.clear();
            if (std::find(d.selectedChannels.begin(), d.selectedChannels.end(), n) ==
                d.selectedChannels.end())
                d.selectedChannels.push_back(n);
            return kHostNoErr;
        }
        return kHostErrParam;
    }
    if (event == C("Show") || event == C("Hd  "))
    {
        std::vector<int> index = LayerIndexes(target);
        if (index.empty()) return kHostErrParam;
        for (int i : index)
            d.LayerAt(i)->visible = event == C("Show");
        return kHostNoErr;
    }
    if (event == C("CnvS"))
    {
        double w = 0, h = 0;
        if (!unitValue(C("Wdth"), kHostUnitPixels, &w) || !unitValue(C("Hght"), kHostUnitPixels, &h))
            return kHostErrParam;
        const HostValue* relative = a.Find(C("Rltv"));
        const bool rel = relative && relative->type == kHostTypeBoolean && relative->integer;
        // A relative size is added to the present one: on a canvas 100 wide, a relative -20 and an
        // absolute 80 both give 80.
        const int nw = int(std::lround(rel ? d.width + w : w)), nh = int(std::lround(rel ? d.height + h : h));
        if (nw <= 0 || nh <= 0) return kHostErrParam;
        const HostType horizontal = enumValue(C("Hrzn")), vertical = enumValue(C("Vrtc"));
        // How far the old content moves inside the new canvas. Going from 100 to 140 wide gives 40
        // for "Rght", 20 for "Cntr" and 0 otherwise; shrinking gives negative shifts, and the
        // halves round towards zero, so 100 to 95 centred moves by -2.
        const int dx = horizontal == C("Rght")   ? nw - d.width
                       : horizontal == C("Cntr") ? (nw - d.width) / 2
                                                 : 0;
        const int dy = vertical == C("Btom")   ? nh - d.height
                       : vertical == C("Cntr") ? (nh - d.height) / 2
                                               : 0;
        // Canvas-sized planes move row by row; a canvas that keeps its size and place (the
        // recorded run asks for that twice) keeps its planes as they are.
        const bool same = nw == d.width && nh == d.height && dx == 0 && dy == 0;
        // The range of old columns that survive. Shrinking from 100 to 80 with a shift of -20
        // keeps columns 20 to 99, which land on 0 to 79.
        const int x0 = std::max(0, -dx), x1 = std::min(d.width, nw - dx);
        // Each sample of the new plane is written once, row after row, in the plane's own size.
        std::mutex zeroedLock;
        // Filled by move, which may run on several threads at once, hence the lock around each
        // entry.
        std::vector<std::pair<const void*, size_t>> zeroed;
        auto move = [&](HostPlane& plane, float fill)
        {
            if (same) return;
            HostPlane out;
            // Negative zero equals 0 but has a different bit pattern, so it cannot rely on zeroed
            // memory and takes the slower path below.
            if (fill == 0 && !std::signbit(fill))
            {
                // Only the old samples are written; the rest are the new plane's own zeros.
                out.AssignZeros(plane.SampleKind(), size_t(nw) * nh);
                const int first = std::max(0, -dy), last = std::min(d.height, nh - dy);
                // Each old row lands in its own stretch of the new plane, so parts of the range
                // can be copied side by side without a lock. From 8,388,608 samples on, the rows
                // are split into four parts.
                auto copyRows = [&](int from, int to)
                {
                    for (int y = from; y < to; ++y)
                        out.CopyFrom(size_t(y + dy) * nw + size_t(x0 + dx), plane, size_t(y) * d.width + x0,
                                     size_t(x1 - x0));
                };
                // The new pages the old rows land on cost more than the copy: a large plane's
                // rows are shared among a few threads.
                if (x0 < x1 && last > first)
                    ForEachPart(size_t(last - first),
                                int64_t(last - first) * (x1 - x0) >= (int64_t(8) << 20) ? 4 : 1,
                                [&](size_t a, size_t b) { copyRows(first + int(a), first + int(b)); });
                plane = std::move(out);
                const std::lock_guard<std::mutex> hold(zeroedLock);
                // Storage is asked for after the move into the plane, so the entry describes the
                // memory the document now holds.
                zeroed.push_back(plane.Storage());
                return;
            }
            out.Reserve(plane.SampleKind(), size_t(nw) * nh);
            for (int ny = 0; ny < nh; ++ny)
            {
                const int y = ny - dy;
                if (y < 0 || y >= d.height || x0 >= x1)
                {
                    out.Append(size_t(nw), fill);
                    continue;
                }
                // Fill, old samples and fill add up to exactly nw samples. Going from 100 to 140
                // centred appends 20, 100 and 20. As the plane is built only by appending, a row
                // that came out short would shift every row after it.
                out.Append(size_t(x0 + dx), fill);
                out.Append(plane, size_t(y) * d.width + x0, size_t(x1 - x0));
                out.Append(size_t(nw - (x1 + dx)), fill);
            }
            plane = std::move(out);
        };
        // The planes are independent: a large canvas moves them side by side, which the pages
        // the new planes need from the system make worth a thread each.
        std::vector<std::pair<HostPlane*, float>> planes;
        // The background grows in its own colour, one value for each plane, while alpha channels
        // grow in zeros. The list holds pointers into the document, so neither set of planes may
        // be resized until the moves are done.
        if (d.hasBackground)
        {
            for (size_t c = 0; c < d.backgroundLayer.planes.size(); ++c)
                planes.emplace_back(&d.backgroundLayer.planes[c], d.background[c]);
            d.backgroundLayer.width = nw;
            d.backgroundLayer.height = nh;
        }
        for (HostAlphaChannel& ch : d.channels)
            planes.emplace_back(&ch.plane, 0.0f);
        // From 4,194,304 pixels on, which is 2048 by 2048, each plane gets its own part; smaller
        // canvases are done in one.
        ForEachPart(planes.size(), uint64_t(nw) * uint64_t(nh) >= (uint64_t(1) << 22) ? planes.size() : 1,
                    [&](size_t a, size_t b)
                    {
                        for (size_t i = a; i < b; ++i)
                            move(*planes[i].first, planes[i].second);
                    });
        // The zeros of a large canvas are the system's zero pages until written: a pager per
        // plane gets them writable meanwhile, as an editor's memory is its own before it paints.
        // Only page tables change (never a sample), so a plane that is gone before its pager is
        // done costs nothing but the pager's time.
        for (std::thread& t : pagers)
            t.join();
        pagers.clear();
        // Planes under 16 MiB get no pager. The address and size are captured as copies, because
        // this list is gone while the threads may still be running.
        for (const auto& [data, bytes] : zeroed)
            if (bytes >= (size_t(16) << 20))
                pagers.emplace_back([data = data, bytes = bytes] { PrepareWritable(data, bytes); });
        // The selection is a plain byte vector, so it takes a detour through a plane to be moved
        // by the same code as the pixels, with unselected pixels in the new area.
        if (!d.selection.empty())
        {
            HostPlane mask = HostPlane::Filled(HostPlane::Bytes, 0, 0);
            for (uint8_t v : d.selection)
                mask.push_back(v);
            move(mask, 0);
            d.selection.assign(mask.size(), 0);
            bool any = false;
            for (size_t i = 0; i < mask.size(); ++i)
                any |= (d.selection[i] = mask[i] > 0) != 0;
            // An empty vector stands for no selection throughout this function, so one that was
            // cropped away entirely must be cleared rather than kept as all zeros.
            if (!any) d.selection.clear();
        }
        // Layers just shift. Their pixels are kept even where they now lie outside the canvas, so
        // a later, larger canvas can show them again.
        for (HostLayer& l : d.layers)
            l.x += dx, l.y += dy;
        // Updated last, because move reads the old width and height for both the planes and the
        // selection mask.
        d.width = nw;
        d.height = nh;
        return kHostNoErr;
    }
    if (event == C("ImgS"))
    {
        double r = 0;
        if (!unitValue(C("Rslt"), kHostUnitResolution, &r) || r <= 0) return kHostErrParam;
        // Only the resolution changes here; no pixel is resampled.
        d.resolution = r;
        return kHostNoErr;
    }
    if (event == C("setd"))
    {
        const HostValue* to = a.Find(C("T   "));
        if (!to) return kHostErrParam;
        if (to->type == kHostTypeEnumerated && to->enumValue == C("None"))
        {
            d.selection.clear();
            return kHostNoErr;
        }
        if (to->type == kHostTypeEnumerated && to->enumValue == C("Al  "))
        {
            d.selection.assign(size_t(d.width) * d.height, 1);
            return kHostNoErr;
        }
        if (to->type != kHostTypeObject || !to->object) return kHostErrParam;
        double edge[4];
        // The order of the keys fixes the order of edge: 0 top, 1 left, 2 bottom, 3 right, as the
        // loops below use them. All four must be present and in pixels.
        const HostKey keys[4] = {C("Top "), C("Left"), C("Btom"), C("Rght")};
        for (int k = 0; k < 4; ++k)
        {
            const HostValue* x = to->object->Find(keys[k]);
            if (!x || x->type != kHostTypeUnitFloat || x->unit != kHostUnitPixels) return kHostErrParam;
            edge[k] = x->number;
        }
        d.selection.assign(size_t(d.width) * d.height, 0);
        bool any = false;
        // Edges are cut to whole pixels and clipped to the canvas, and bottom and right are left
        // out: Top 2 with Btom 5 selects rows 2, 3 and 4. A rectangle wholly outside selects
        // nothing and ends as no selection.
        for (int y = std::max(0, int(edge[0])); y < std::min(d.height, int(edge[2])); ++y)
            for (int x = std::max(0, int(edge[1])); x < std::min(d.width, int(edge[3])); ++x)
                d.selection[size_t(y) * d.width + x] = 1, any = true;
        if (!any) d.selection.clear();
        return kHostNoErr;
    }
    if (event == C("Invs"))
    {
        // With nothing selected, the inverse is the whole canvas. The other way round, inverting a
        // full selection gives the empty vector, not a vector of zeros.
        if (d.selection.empty())
            d.selection.assign(size_t(d.width) * d.height, 1);
        else
        {
            bool any = false;
            for (uint8_t& s : d.selection)
                any |= (s = s ? 0 : 1) != 0;
            if (!any) d.selection.clear();
        }
        return kHostNoErr;
    }
    if (event == C("Dlt "))
    {
        // With a target, the only delete played is the one that removes all guides. Without one,
        // the selected pixels are cleared.
        if (target)
        {
            const HostActionReference* r =
                target->type == kHostTypeReference ? target->reference.get() : nullptr;
            if (r && r->parts.size() == 1 && r->parts[0].cls == C("Gd  ") &&
                r->parts[0].form == HostReferencePart::Enumerated && r->parts[0].value == C("Al  "))
            {
                d.guides.clear();
                return kHostNoErr;
            }
            return kHostErrParam;
        }
        // Must come before the loops, which index the selection by pixel. Deleting without a
        // selection succeeds and changes nothing.
        if (d.selection.empty()) return kHostNoErr;
        const int colour = d.ColourChannels();
        bool alphaTargeted = false;
        // Selected alpha channels take the delete for themselves: their pixels go to 0 and the
        // target layer stays untouched. Selected colour channels have no effect of their own, and
        // the delete then goes to the layer.
        for (int n : d.selectedChannels)
            if (n > colour)
            {
                alphaTargeted = true;
                HostPlane& plane = d.channels[size_t(n - colour - 1)].plane;
                for (size_t i = 0; i < plane.size(); ++i)
                    if (d.selection[i]) plane[i] = 0;
            }
        if (alphaTargeted) return kHostNoErr;
        HostLayer* l = d.LayerAt(d.target);
        if (!l) return kHostErrParam;
        for (int y = 0; y < l->height; ++y)
            for (int x = 0; x < l->width; ++x)
            {
                // Layer pixels are turned into canvas positions, since the selection covers the
                // canvas. In a layer at x -5, column 3 lies at -2 and is skipped; only pixels on
                // the canvas can be selected.
                const int cx = l->x + x, cy = l->y + y;
                if (cx < 0 || cy < 0 || cx >= d.width || cy >= d.height ||
                    !d.selection[size_t(cy) * d.width + cx])
                    continue;
                const size_t i = size_t(y) * l->width + x;
                for (size_t c = 0; c < l->planes.size(); ++c)
                    l->planes[c][i] =
                        d.target == 0 ? d.background[c] : 0.0f; // the background has no transparency
            }
        return kHostNoErr;
    }
    if (event == C("Mk  "))
    {
        const HostValue* made = a.Find(C("Nw  "));
        if (!made || made->type != kHostTypeObject || made->unit != C("Gd  ") || !made->object)
            return kHostErrParam;
        const HostValue* position = made->object->Find(C("Pstn"));
        const HostValue* orientation = made->object->Find(C("Ornt"));
        if (!position || position->type != kHostTypeUnitFloat ||
            (position->unit != kHostUnitPixels && position->unit != kHostUnitPercent) || !orientation ||
            orientation->type != kHostTypeEnumerated)
            return kHostErrParam;
        // The position is stored with its unit, pixels or percent, and Element returns it the same
        // way. Any orientation other than "Hrzn" counts as vertical.
        d.guides.push_back({position->unit, position->number, orientation->enumValue == C("Hrzn")});
        return kHostNoErr;
    }
    if (event == C("Trnf"))
    {
        // Width and height are percentages of the layer's present size and must both be given,
        // while the offset may be missing and is then 0.
        double sx = 100, sy = 100, ox = 0, oy = 0;
        if (!unitValue(C("Wdth"), kHostUnitPercent, &sx) || !unitValue(C("Hght"), kHostUnitPercent, &sy))
            return kHostErrParam;
        if (const HostValue* offset = a.Find(C("Ofst")))
        {
            if (offset->type != kHostTypeObject || !offset->object) return kHostErrParam;
            const HostValue* h = offset->object->Find(C("Hrzn"));
            const HostValue* v = offset->object->Find(C("Vrtc"));
            if (!h || !v || h->type != kHostTypeUnitFloat || v->type != kHostTypeUnitFloat)
                return kHostErrParam;
            ox = h->number;
            oy = v->number;
        }
        // Only a layer moves; the background is fixed to the canvas.
        if (d.target < 1 || !d.LayerAt(d.target) || sx <= 0 || sy <= 0) return kHostErrParam;
        HostLayer& l = *d.LayerAt(d.target);
        // Compared as doubles before rounding, so an oversized factor is refused before it could
        // overflow the int conversion below.
        if (l.width * sx / 100 > kMaxCanvas || l.height * sy / 100 > kMaxCanvas) return kHostErrParam;
        // A layer never shrinks to nothing: 1 percent of 20 pixels rounds to 0 and is raised to 1.
        const int nw = std::max(1, int(std::lround(l.width * sx / 100))),
                  nh = std::max(1, int(std::lround(l.height * sy / 100)));
        std::vector<HostPlane> planes;
        for (const HostPlane& p : l.planes)
            planes.push_back(HostPlane::Filled(p.SampleKind(), size_t(nw) * nh, 0.0f));
        const HostLayer& from = l;
        for (int y = 0; y < nh; ++y)
        {
            // Takes the source row under the middle of the new row. Going from 4 rows to 2 reads
            // rows 1 and 3; from 2 to 4 it reads 0, 0, 1, 1. As 2y + 1 stays below 2nh, the result
            // stays below the old height.
            const int sy0 = int((int64_t(2 * y + 1) * l.height) / (2 * int64_t(nh)));
            for (int x = 0; x < nw; ++x)
            {
                const int sx0 = int((int64_t(2 * x + 1) * l.width) / (2 * int64_t(nw)));
                for (size_t c = 0; c < planes.size(); ++c)
                    planes[c].Set(size_t(y) * nw + x, from.planes[c][size_t(sy0) * l.width + sx0]);
            }
        }
        // About the centre: twice the new origin is twice the old centre less the new size.
        auto half = [](int twice) { return twice >= 0 ? twice / 2 : -((-twice + 1) / 2); };
        // Has to run before the new size is stored, since it needs the old width. A layer at 10
        // that grows from 5 to 10 wide gives 20 + 5 - 10 = 15, halved to 7, and the offset is
        // added after that.
        l.x = half(2 * l.x + l.width - nw) + int(std::lround(ox));
        l.y = half(2 * l.y + l.height - nh) + int(std::lround(oy));
        l.width = nw;
        l.height = nh;
        l.planes = std::move(planes);
        return kHostNoErr;
    }
    // Other events (the proxy plug-in's among them) are not played by this host yet.
    return kHostErrNotImplemented;
}

// Runs the plug-in's procedure as one history step. Only the current document is accepted, and a
// call from inside another such step is refused, so there is never more than one snapshot in play.
HostErr TestHost::SuspendHistory(HostActionReference* reference, HostSuspendedProc proc, void* data,
                                 HostZString name)
{
    std::string stepName = name && IsLive(name) ? Utf16ToUtf8(name->text) : std::string();
    const bool isDocument = reference && IsLive(reference) && reference->parts.size() == 1 &&
                            reference->parts[0].cls == C("Dcmn") &&
                            reference->parts[0].form == HostReferencePart::Enumerated &&
                            reference->parts[0].value == C("Trgt");
    if (!isDocument || !proc || inHistory)
    {
        log.push_back("suspend \"" + stepName + "\" refused");
        return kHostErrParam;
    }
    // A full copy of the document, taken before the procedure runs. Restoring it covers the
    // document alone: log lines, call counts and string ids gathered meanwhile stay.
    const HostDocument snapshot = document;
    inHistory = true;
    log.push_back("suspend \"" + stepName + "\"");
    const HostErr result = proc(data);
    inHistory = false;
    if (result == kHostNoErr)
        document.history.push_back(stepName);
    else
    {
        // Anything but success takes back every change the procedure made.
        document = snapshot;
    }
    log.push_back("suspend result " + std::to_string(result));
    return result;
}

// ---- export modules -------------------------------------------------------------------------
namespace
{
HostErr CAdvanceExport()
{
    return H().AdvanceExport();
}
uint8_t CAbortExport()
{
    // A negative abortAfter never aborts. With 2, the first two checks answer no and the third and
    // later ones yes; with 0 the first check already aborts.
    TestHost& h = H();
    ++h.abortChecks;
    return h.document.abortAfter >= 0 && h.abortChecks > h.document.abortAfter;
}
} // namespace

// Serves the rectangle and plane range that the plug-in left in the export record, as interleaved
// samples of the merged image. The bytes belong to the host and are overwritten or moved by the
// next advance, so the plug-in must use them before it asks again.
HostErr TestHost::AdvanceExport()
{
    ++advanceCalls;
    HostExportRecord& r = exportRecord;
    // Cleared before any check, so that an empty or refused request does not leave the pointer of
    // the previous one in the record.
    r.data = nullptr;
    r.rowBytes = 0;
    // The plug-in chooses which of the two rectangles counts; the other is ignored.
    const bool big = r.PluginUsing32BitCoordinates != 0;
    const int32_t top = big ? r.theRect32.top : r.theRect.top, left = big ? r.theRect32.left : r.theRect.left;
    const int32_t bottom = big ? r.theRect32.bottom : r.theRect.bottom,
                  right = big ? r.theRect32.right : r.theRect.right;
    if (top == bottom || left == right) return kHostNoErr; // nothing asked
    const HostDocument& d = document;
    if (top < 0 || left < 0 || bottom > d.height || right > d.width || top > bottom || left > right ||
        r.loPlane < 0 || r.hiPlane < r.loPlane || r.hiPlane >= r.planes)
    {
        log.push_back("export advance refused");
        return kHostErrParam;
    }
    const int bytes = d.Depth() / 8;
    const int planes = r.hiPlane - r.loPlane + 1;
    // One row holds all requested planes side by side: 100 pixels with 3 planes at 16 bits take
    // 600 bytes. The sizes are 64-bit, so the comparison with maxData sees the true total.
    const int64_t rowBytes = int64_t(right - left) * planes * bytes;
    const int64_t total = rowBytes * (bottom - top);
    if (total > r.maxData)
    {
        log.push_back("export advance over maxData");
        return kHostErrMemory;
    }
    exportBuffer.assign(size_t(total), 0);
    const int colours = d.ColourChannels();
    std::vector<float> colour(static_cast<size_t>(colours), 0.0f);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
        {
            float alpha = 0;
            MergedPixel(d, x, y, colour.data(), &alpha);
            for (int p = r.loPlane; p <= r.hiPlane; ++p)
            {
                // Planes above the colour channels are the merged alpha, which CallExport offers
                // only for documents without a background.
                const float v = p < colours ? colour[size_t(p)] : alpha;
                // Planes alternate within a pixel: with three 8-bit planes, the third plane of the
                // second pixel lies at byte 1 * 3 + 2 = 5 of its row.
                uint8_t* at = exportBuffer.data() + size_t(y - top) * size_t(rowBytes) +
                              (size_t(x - left) * size_t(planes) + size_t(p - r.loPlane)) * size_t(bytes);
                if (bytes == 1)
                    *at = uint8_t(std::lround(std::clamp(v, 0.0f, 255.0f)));
                else if (bytes == 2)
                {
                    // 16-bit samples run from 0 to 32768 here, not to 65535. Samples of 32 bits
                    // are copied below as floats, without clamping.
                    const uint16_t s = uint16_t(std::lround(std::clamp(v, 0.0f, 32768.0f)));
                    std::memcpy(at, &s, 2);
                }
                else
                    std::memcpy(at, &v, 4);
            }
        }
    r.data = exportBuffer.data();
    r.rowBytes = int32_t(rowBytes);
    log.push_back("export advance " + std::to_string(left) + "," + std::to_string(top) + " " +
                  std::to_string(right - left) + "x" + std::to_string(bottom - top) + " planes " +
                  std::to_string(r.loPlane) + "-" + std::to_string(r.hiPlane));
    return kHostNoErr;
}

// Drives one export from prepare to finish and returns the last result. The record starts empty
// each time and is shared with AdvanceExport, which the plug-in calls from inside these selectors.
// Continue is repeated for as long as the plug-in leaves a rectangle that is not empty.
int16_t TestHost::CallExport(HostPluginEntry entry, bool big, int maxContinues)
{
    HostExportRecord& r = exportRecord;
    r = HostExportRecord{};
    const HostDocument& d = document;
    r.maxData = d.exportMaxData;
    r.imageMode = int16_t(d.mode);
    // The 16-bit size is capped at 32767; the true size is in imageSize32, which a plug-in needs
    // for larger documents.
    r.imageSize = {int16_t(std::min(d.height, 32767)), int16_t(std::min(d.width, 32767))};
    r.imageSize32 = {d.height, d.width};
    r.depth = int16_t(d.Depth());
    r.planes = int16_t(d.ColourChannels() + (d.hasBackground ? 0 : 1));
    // Fixed point with 16 fraction bits: 72 becomes 4718592.
    r.imageHRes = r.imageVRes = HostFixed(std::lround(d.resolution * 65536.0));
    r.abortProc = CAbortExport;
    r.advanceState = CAdvanceExport;
    r.handleProcs = &handleProcs;
    r.sSPBasic = Basic();
    r.HostSupports32BitCoordinates = big;
    // The name is stored as a length byte followed by the characters, so 255 is the most it can
    // hold.
    const size_t n = std::min<size_t>(d.name.size(), 255);
    r.documentName[0] = uint8_t(n);
    std::memcpy(r.documentName + 1, d.name.data(), n);
    HostHandle data = nullptr;
    int16_t result = 0;
    exportContinues = abortChecks = advanceCalls = 0;
    auto call = [&](int16_t selector, const char* name)
    {
        // Zeroed before each call, so a plug-in that leaves the result alone counts as successful
        // and an earlier value does not carry over.
        result = 0;
        entry(selector, &r, &data, &result);
        log.push_back(std::string("export ") + name + " -> " + std::to_string(result));
        return result == 0;
    };
    auto rectSet = [&]
    {
        return r.PluginUsing32BitCoordinates
                   ? (r.theRect32.top != r.theRect32.bottom && r.theRect32.left != r.theRect32.right)
                   : (r.theRect.top != r.theRect.bottom && r.theRect.left != r.theRect.right);
    };
    if (call(kHostExportPrepare, "prepare") && call(kHostExportStart, "start"))
    {
        bool ok = true;
        // maxContinues ends the loop for a plug-in that never empties its rectangle. Finish is
        // still sent then, but not after a continue that failed.
        while (ok && rectSet() && exportContinues < maxContinues)
        {
            ++exportContinues;
            ok = call(kHostExportContinue, "continue");
        }
        if (ok) call(kHostExportFinish, "finish");
    }
    const int16_t final = result;
    // The handle carries the plug-in's own data from one selector to the next. If it is still set
    // at the end, the host disposes of it, and a handle that is no longer known is ignored there.
    if (data) DisposeHandle(data);
    exportBuffer.clear();
    return final;
}

// The about selector gets a record of its own and no data pointer, so it can be sent without an
// export under way. Whatever result the plug-in sets is dropped.
void TestHost::CallExportAbout(HostPluginEntry entry)
{
    aboutRecord = HostAboutRecord{Basic(), nullptr};
    int16_t result = 0;
    entry(kHostSelectorAbout, &aboutRecord, nullptr, &result);
    log.push_back("export about");
}
