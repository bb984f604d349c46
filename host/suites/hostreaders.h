// Readers that take typed values out of the host's document model. Each returns the first
// non-zero host error (0 on success) and frees on every path what it made and still owns.
#pragma once

#include "host/sdk/hostsdk.h"
#include "host/suites/hostobjects.h"
#include "zel/zelstring.h"

// Reads the key's value whatever its type. A missing key gives 0 with *out untouched. Outputs by
// type: 'type'/'GlbC' HostType; 'Objc'/'GlbO' HostActionDescriptor* (extra: HostType class,
// required); 'alis'/'Pth ' HostHandle; 'TEXT' char buffer (extra: uint32_t capacity in, length
// out; 'Parm' when the text and its terminator do not fit); 'UntF' double (extra: HostType unit,
// required); 'VlLs' HostActionList*; 'bool' uint8_t; 'comp' int64_t; 'doub' double; 'enum'
// HostType value (extra: HostType enumeration type, required); 'long' int32_t; 'obj '
// HostActionReference*. Another type gives '!IMP'; a null out or missing required extra 'Parm'.
HostErr GetTypedValue(HostActionDescriptor* descriptor, HostKey key, void* out, void* extra);

// The key of the target element of the class, read with GetTypedValue; with key 0, out is a
// HostActionDescriptor** that receives the whole descriptor, which the caller then owns.
HostErr GetTargetProperty(HostType cls, HostKey key, void* out, void* extra);
// The same for the class element of the 1-based index.
HostErr GetIndexedProperty(uint32_t index, HostType cls, HostKey key, void* out, void* extra);

// The key of the target document's background layer, into the caller's holder; true when the
// descriptor has the key.
bool GetBackgroundProperty(HostKey key, HostDescriptorHandle& descriptor);

// The string under the key, read back through a host ZString as UTF-16; the default on any failure.
String GetStringValue(HostActionDescriptor* descriptor, HostKey key, const char* defaultText);

// Plays 'slct' silently on the class element of the 1-based index.
HostErr SelectIndexedElement(HostType cls, uint32_t index);

// -1 when there is no result or it carries 'Msge' (played with nothing to report), else 0.
HostErr CheckPlayResult(HostActionDescriptor* result);
