#include "tools/ov9-host/hostvalues.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

HostValue* HostActionDescriptor::Find(HostKey key)
{
    for (auto& item : items)
        if (item.first == key) return &item.second;
    return nullptr;
}

const HostValue* HostActionDescriptor::Find(HostKey key) const
{
    for (const auto& item : items)
        if (item.first == key) return &item.second;
    return nullptr;
}

void HostActionDescriptor::Put(HostKey key, HostValue value)
{
    if (HostValue* existing = Find(key))
        *existing = std::move(value);
    else
        items.emplace_back(key, std::move(value));
}

std::string CodeText(uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        char c = char((code >> shift) & 0xFF);
        if (c < 0x20 || c > 0x7E || c == '%')
        {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", code);
            return hex;
        }
        text += c;
    }
    return text;
}

bool ParseCode(const std::string& text, uint32_t* code)
{
    if (text.size() == 10 && text.compare(0, 2, "0x") == 0)
    {
        char* end = nullptr;
        unsigned long v = std::strtoul(text.c_str() + 2, &end, 16);
        if (*end) return false;
        *code = uint32_t(v);
        return true;
    }
    if (text.size() != 4) return false;
    *code = (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
            (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
    return true;
}

namespace
{
std::string Number(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    // The shortest text that reads back the same value.
    // Whole numbers without an exponent, so parameter files read as people write them.
    if (std::fabs(v) < 1e15 && v == double(int64_t(v))) return std::to_string(int64_t(v));
    for (int precision = 1; precision <= 17; ++precision)
    {
        char shorter[64];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, v);
        if (std::strtod(shorter, nullptr) == v) return shorter;
    }
    return buffer;
}

std::string Quoted(const std::string& bytes)
{
    std::string out = "\"";
    for (unsigned char c : bytes)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += char(c);
        }
        else if (c < 0x20)
        {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
        else
            out += char(c);
    }
    return out + "\"";
}
} // namespace

std::string ReferenceText(const HostActionReference& reference)
{
    std::string out = "[";
    for (size_t i = 0; i < reference.parts.size(); ++i)
    {
        const HostReferencePart& p = reference.parts[i];
        if (i) out += " ";
        switch (p.form)
        {
        case HostReferencePart::Index:
            out += CodeText(p.cls) + "#" + std::to_string(p.index);
            break;
        case HostReferencePart::Enumerated:
            out += CodeText(p.cls) + ":" + CodeText(p.type) + "." + CodeText(p.value);
            break;
        case HostReferencePart::Property:
            out += CodeText(p.cls) + "." + CodeText(p.value);
            break;
        }
    }
    return out + "]";
}

std::string ValueText(const HostValue& v)
{
    std::string t = CodeText(v.type) + " ";
    switch (v.type)
    {
    case kHostTypeInteger:
    case kHostTypeLargeInteger:
        return t + std::to_string(v.integer);
    case kHostTypeBoolean:
        return t + (v.integer ? "true" : "false");
    case kHostTypeFloat:
        return t + Number(v.number);
    case kHostTypeUnitFloat:
        return t + CodeText(v.unit) + " " + Number(v.number);
    case kHostTypeText:
        return t + v.bytes;
    case kHostTypeRawData:
    case kHostTypeAlias:
    case kHostTypePath:
        return t + Quoted(v.bytes);
    case kHostTypeEnumerated:
        return t + CodeText(v.unit) + " " + CodeText(v.enumValue);
    case kHostTypeClass:
    case kHostTypeGlobalClass:
        return t + CodeText(v.unit);
    case kHostTypeObject:
    case kHostTypeGlobalObject:
    {
        std::string inner = v.object ? DescriptorText(*v.object) : std::string();
        for (char& c : inner)
            if (c == '\n') c = ';';
        return t + CodeText(v.unit) + " {" + inner + "}";
    }
    case kHostTypeList:
    {
        std::string inner;
        if (v.list)
            for (const HostValue& item : v.list->items)
                inner += (inner.empty() ? "" : "; ") + ValueText(item);
        return t + "{" + inner + "}";
    }
    case kHostTypeReference:
        return t + (v.reference ? ReferenceText(*v.reference) : std::string("[]"));
    }
    return t;
}

std::string DescriptorText(const HostActionDescriptor& descriptor)
{
    std::string out;
    for (const auto& item : descriptor.items)
        out += CodeText(item.first) + " " + ValueText(item.second) + "\n";
    return out;
}

bool ParseDescriptorText(const std::string& text, HostActionDescriptor& descriptor, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        auto fail = [&](const char* why)
        {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (line.size() < 9 || line[4] != ' ') return fail("expected KEY TYPE value");
        HostKey key = 0;
        HostType type = 0;
        if (!ParseCode(line.substr(0, 4), &key) || !ParseCode(line.substr(5, 4), &type))
            return fail("bad key or type");
        std::string rest = line.size() > 10 ? line.substr(10) : std::string();
        HostValue v;
        v.type = type;
        std::istringstream in(rest);
        std::string a, b;
        switch (type)
        {
        case kHostTypeInteger:
        case kHostTypeLargeInteger:
            if (!(in >> v.integer)) return fail("bad integer");
            break;
        case kHostTypeFloat:
            if (!(in >> v.number)) return fail("bad number");
            break;
        case kHostTypeBoolean:
            in >> a;
            if (a != "true" && a != "false") return fail("bad boolean");
            v.integer = a == "true";
            break;
        case kHostTypeUnitFloat:
            if (rest.size() < 6 || !ParseCode(rest.substr(0, 4), &v.unit)) return fail("bad unit");
            in.str(rest.substr(5));
            if (!(in >> v.number)) return fail("bad number");
            break;
        case kHostTypeText:
            v.bytes = rest;
            break;
        case kHostTypeEnumerated:
            if (rest.size() != 9 || !ParseCode(rest.substr(0, 4), &v.unit) ||
                !ParseCode(rest.substr(5, 4), &v.enumValue))
                return fail("bad enumeration");
            break;
        case kHostTypeClass:
        case kHostTypeGlobalClass:
            if (!ParseCode(rest, &v.unit)) return fail("bad class");
            break;
        default:
            return fail("type not readable from text");
        }
        descriptor.Put(key, std::move(v));
    }
    return true;
}

// ---- binary form ----------------------------------------------------------------------------
namespace
{
constexpr uint32_t kMagic = 0x4F564431; // "OVD1"

struct Writer
{
    std::vector<uint8_t> out;
    // A counting pass first: the bytes of a band are then copied once, into a buffer of the
    // right size, instead of again each time the buffer grows behind them.
    bool counting = false;
    size_t counted = 0;
    // Or straight into memory of the caller's that the counting pass found big enough.
    uint8_t* raw = nullptr;
    size_t at = 0;
    void Put(const void* data, size_t size)
    {
        if (counting)
            counted += size;
        else if (raw)
        {
            if (size) std::memcpy(raw + at, data, size);
            at += size;
        }
        else
        {
            const uint8_t* p = static_cast<const uint8_t*>(data);
            out.insert(out.end(), p, p + size);
        }
    }
    void U32(uint32_t v)
    {
        uint8_t b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = uint8_t(v >> (8 * i));
        Put(b, 4);
    }
    void U64(uint64_t v)
    {
        U32(uint32_t(v));
        U32(uint32_t(v >> 32));
    }
    void Bytes(const std::string& s)
    {
        U32(uint32_t(s.size()));
        Put(s.data(), s.size());
    }
    void Value(const HostValue& v);
    void Descriptor(const HostActionDescriptor& d)
    {
        U32(uint32_t(d.items.size()));
        for (const auto& item : d.items)
        {
            U32(item.first);
            Value(item.second);
        }
    }
};

void Writer::Value(const HostValue& v)
{
    U32(v.type);
    U64(uint64_t(v.integer));
    uint64_t bits;
    std::memcpy(&bits, &v.number, 8);
    U64(bits);
    U32(v.unit);
    U32(v.enumValue);
    Bytes(v.bytes);
    U32(v.object ? 1 : 0);
    if (v.object) Descriptor(*v.object);
    U32(v.list ? uint32_t(v.list->items.size()) + 1 : 0);
    if (v.list)
        for (const HostValue& item : v.list->items)
            Value(item);
    U32(v.reference ? uint32_t(v.reference->parts.size()) + 1 : 0);
    if (v.reference)
        for (const HostReferencePart& p : v.reference->parts)
        {
            U32(uint32_t(p.form));
            U32(p.cls);
            U32(p.index);
            U32(p.type);
            U32(p.value);
        }
}

struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    int depth = 0;
    int maxDepth = 64;
    bool ok = true;
    uint32_t U32()
    {
        if (size - at < 4)
        {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(data[at + i]) << (8 * i);
        at += 4;
        return v;
    }
    uint64_t U64()
    {
        uint64_t lo = U32();
        return lo | (uint64_t(U32()) << 32);
    }
    // A count may not claim more entries than the bytes left could hold.
    bool Count(uint32_t n, size_t least) { return ok && n <= (size - at) / least; }
    bool Value(HostValue& v);
    bool Descriptor(HostActionDescriptor& d)
    {
        if (++depth > maxDepth) return ok = false;
        uint32_t n = U32();
        if (!Count(n, 8)) return ok = false;
        for (uint32_t i = 0; i < n && ok; ++i)
        {
            HostKey key = U32();
            HostValue v;
            if (!Value(v)) return ok = false;
            d.items.emplace_back(key, std::move(v));
        }
        --depth;
        return ok;
    }
};

bool Reader::Value(HostValue& v)
{
    v.type = U32();
    v.integer = int64_t(U64());
    uint64_t bits = U64();
    std::memcpy(&v.number, &bits, 8);
    v.unit = U32();
    v.enumValue = U32();
    uint32_t n = U32();
    if (!Count(n, 1)) return ok = false;
    v.bytes.assign(reinterpret_cast<const char*>(data + at), n);
    at += n;
    if (U32())
    {
        v.object = std::make_shared<HostActionDescriptor>();
        if (!Descriptor(*v.object)) return false;
    }
    n = U32();
    if (n)
    {
        if (!Count(n - 1, 8) || ++depth > maxDepth) return ok = false;
        v.list = std::make_shared<HostActionList>();
        for (uint32_t i = 0; i + 1 < n && ok; ++i)
        {
            v.list->items.emplace_back();
            Value(v.list->items.back());
        }
        --depth;
    }
    n = U32();
    if (n)
    {
        if (!Count(n - 1, 20)) return ok = false;
        v.reference = std::make_shared<HostActionReference>();
        for (uint32_t i = 0; i + 1 < n && ok; ++i)
        {
            HostReferencePart p;
            uint32_t form = U32();
            if (form > 2) return ok = false;
            p.form = HostReferencePart::Form(form);
            p.cls = U32();
            p.index = U32();
            p.type = U32();
            p.value = U32();
            v.reference->parts.push_back(p);
        }
    }
    return ok;
}
} // namespace

std::vector<uint8_t> DescriptorToBytes(const HostActionDescriptor& descriptor)
{
    Writer size;
    size.counting = true;
    size.Descriptor(descriptor);
    Writer w;
    w.out.reserve(8 + size.counted);
    w.U32(kMagic);
    w.U32(0); // total size, filled below
    w.Descriptor(descriptor);
    uint32_t total = uint32_t(w.out.size());
    for (int i = 0; i < 4; ++i)
        w.out[4 + i] = uint8_t(total >> (8 * i));
    return w.out;
}

size_t DescriptorByteCount(const HostActionDescriptor& descriptor)
{
    Writer size;
    size.counting = true;
    size.Descriptor(descriptor);
    return 8 + size.counted;
}

size_t DescriptorToBytes(const HostActionDescriptor& descriptor, uint8_t* out, size_t capacity)
{
    const size_t total = DescriptorByteCount(descriptor);
    if (!out || total > capacity || total > UINT32_MAX) return 0;
    Writer w;
    w.raw = out;
    w.U32(kMagic);
    w.U32(uint32_t(total));
    w.Descriptor(descriptor);
    return w.at;
}

bool DescriptorFromBytes(const uint8_t* data, size_t size, HostActionDescriptor& descriptor, int maxDepth)
{
    if (!data || size < 8) return false;
    Reader r{data, size};
    r.maxDepth = maxDepth;
    if (r.U32() != kMagic) return false;
    uint32_t total = r.U32();
    if (total > size) return false;
    r.size = total;
    HostActionDescriptor parsed;
    if (!r.Descriptor(parsed) || r.at != total) return false;
    descriptor = std::move(parsed);
    return true;
}
