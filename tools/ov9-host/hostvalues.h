// The test host's side of descriptors, references and lists: plain values that the suites
// hand out as opaque pointers, with a text form for logs and parameter files and the bounded
// binary form that AsHandle and HandleToDescriptor exchange.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/sdk/hostsdk.h"

struct HostValue;

struct HostActionDescriptor
{
    std::vector<std::pair<HostKey, HostValue>> items;

    HostValue* Find(HostKey key);
    const HostValue* Find(HostKey key) const;
    void Put(HostKey key, HostValue value); // replaces an entry of the same key in place
};

// One step of a reference, innermost first as the plug-in puts them.
struct HostReferencePart
{
    enum Form
    {
        Index,
        Enumerated,
        Property
    } form = Index;
    HostType cls = 0;
    uint32_t index = 0;
    HostType type = 0;  // enumerated type
    HostType value = 0; // enumerated value, or the property key
};

struct HostActionReference
{
    std::vector<HostReferencePart> parts;
};

struct HostActionList
{
    std::vector<HostValue> items;
};

struct HostValue
{
    HostType type = 0;
    int64_t integer = 0; // 'long', 'comp', 'bool'
    double number = 0;   // 'doub', 'UntF'
    HostType unit = 0;   // 'UntF' unit, object class, 'enum' type, 'type'/'GlbC' class
    HostType enumValue = 0;
    std::string bytes; // 'TEXT', 'tdta', 'alis'
    std::shared_ptr<HostActionDescriptor> object;
    std::shared_ptr<HostActionList> list;
    std::shared_ptr<HostActionReference> reference;
};

// "Oxdw" style code text; codes with bytes outside printable ASCII as 0x hex.
std::string CodeText(uint32_t code);
bool ParseCode(const std::string& text, uint32_t* code);

// One line per key: "KEY TYPE value", nested objects and lists in braces.
std::string DescriptorText(const HostActionDescriptor& descriptor);
std::string ReferenceText(const HostActionReference& reference);
std::string ValueText(const HostValue& value);

// Reads lines "KEY TYPE value..." (types long, doub, UntF UNIT, TEXT, bool, enum TYPE VALUE, comp,
// type); empty lines and lines starting with # are skipped. False with a message on a bad line.
bool ParseDescriptorText(const std::string& text, HostActionDescriptor& descriptor, std::string& error);

// The bounded binary form: a magic word and a total size up front, so a reader never runs
// past the handle whatever it holds.
std::vector<uint8_t> DescriptorToBytes(const HostActionDescriptor& descriptor);
// How many bytes the binary form of the descriptor takes.
size_t DescriptorByteCount(const HostActionDescriptor& descriptor);
// The same bytes into out; their count, or 0 (nothing written) when more than capacity.
size_t DescriptorToBytes(const HostActionDescriptor& descriptor, uint8_t* out, size_t capacity);
// maxDepth bounds the nesting of objects and lists.
bool DescriptorFromBytes(const uint8_t* data, size_t size, HostActionDescriptor& descriptor, int maxDepth = 64);
