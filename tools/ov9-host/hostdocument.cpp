/*
 * Loads a test document from a manifest and its pixel files, saves it back the same way, and
 * implements the planes that hold its samples. Load reads the INI text, fixes the mode first and
 * then passes each pixel file through ReadPixelFile and LoadPlanes, where SampleScale turns file
 * samples into host samples; Save runs the opposite path through SavePlanes and WritePixelFile. A
 * HostPlane keeps its samples in one of three vectors, chosen by its kind, and widens to a larger
 * kind when a value does not fit. Large blocks come from anonymous mappings and are copied in
 * parts. Failures are reported as false or null rather than thrown by the loaders themselves.
 */
#include "tools/ov9-host/hostdocument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/mman.h>

namespace fs = std::filesystem;

// ---- pixel files ----------------------------------------------------------------------------
namespace
{
// Streams the file's whole buffer into a string. An empty file is no failure: the result is true
// with empty bytes, so callers that need content must check for it themselves, as the pixel reader
// does by its magic.
bool ReadWhole(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

// Truncates an existing file first, so saving a shorter file over a longer one leaves no old tail
// behind.
bool WriteWhole(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

// Strips blanks from both ends and keeps those inside, so "\t a b \r" gives "a b". Counting the
// carriage return as blank lets manifests with CRLF line ends parse. A string of blanks alone
// gives an empty one; without that early return the substr below would start at npos and throw.
std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Sizes beyond this are refused before anything is allocated for them.
constexpr int kMaxSide = 1 << 16;

// Gives the shortest text that reads back as the same double, so a value survives Save and Load
// unchanged. The magnitude test comes before the cast to int64_t, because casting a number out of
// that type's range is undefined; NaN fails the test as well.
std::string NumberText(double v)
{
    // Whole numbers without an exponent, so parameter files read as people write them.
    if (std::fabs(v) < 1e15 && v == double(int64_t(v))) return std::to_string(int64_t(v));
    // Tries one more significant digit each time until strtod returns v exactly: 0.1 stops at the
    // first try, 0.125 at the third. Seventeen digits suffice for every finite double, so what
    // falls out of the loop is NaN, which equals nothing.
    for (int precision = 1; precision <= 17; ++precision)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.*g", precision, v);
        if (std::strtod(text, nullptr) == v) return text;
    }
    return std::to_string(v);
}
} // namespace

// ---- planes ---------------------------------------------------------------------------------
namespace
{
// Blocks from this size up are mapped, smaller ones come from the heap. AllocateZeros and
// FreeZeros must compare against the same limit, or a mapped block would be handed to free.
constexpr size_t kMappedBlock = size_t(1) << 20;
}

// Returns zeroed memory either way: calloc clears its block, and fresh anonymous pages read as
// zero. A request for 0 bytes asks for 1, so that null means failure and nothing else.
void* AllocateZeros(size_t bytes)
{
    if (bytes < kMappedBlock) return std::calloc(bytes ? bytes : 1, 1);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// The size must be the one the block was allocated with, since it alone tells a heap block from a
// mapping and gives munmap its length. Null is accepted.
void FreeZeros(void* block, size_t bytes)
{
    if (!block) return;
    if (bytes < kMappedBlock)
        std::free(block);
    else
        munmap(block, bytes);
}

// Makes v at least size samples long and never shorter. When the capacity is too small it moves to
// a block of at least twice the old capacity, so appending one sample at a time stays cheap: with
// a capacity of 100, growing to 101 reserves 200.
template <class T> void HostPlane::Grow(Samples<T>& v, size_t size)
{
    if (size <= v.size()) return;
    if (size > v.capacity())
    {
        // The new vector is resized to the old length before the memcpy, so the copied bytes land
        // in elements that exist. After the swap the old block leaves with bigger at the end of
        // this scope, and pointers into it become invalid.
        Samples<T> bigger;
        bigger.reserve(std::max(size, v.capacity() * 2));
        bigger.resize(v.size());
        if (!v.empty()) std::memcpy(bigger.data(), v.data(), v.size() * sizeof(T));
        v.swap(bigger);
    }
    v.resize(size);
}

namespace
{
// A plane of tens of megabytes (a document copied for its history) is copied by a few threads:
// the new block's pages cost more than the copy, and they come faster side by side.
void CopyBlock(void* to, const void* from, size_t bytes)
{
    // One part per full 3 MiB, at most 8: a copy of 10 MiB asks for 3 parts, one of 24 MiB or more
    // for 8. The parts are cut by bytes, which may split a sample between two of them; this does
    // no harm, as each byte still lands at its own offset.
    constexpr size_t kPart = size_t(3) << 20;
    auto* t = static_cast<uint8_t*>(to);
    const auto* f = static_cast<const uint8_t*>(from);
    ForEachPart(bytes, std::min<size_t>(bytes / kPart, 8),
                [&](size_t a, size_t b) { std::memcpy(t + a, f + a, b - a); });
}
} // namespace

// Writes count samples at position at, lengthening v when they reach past its end; with at equal
// to the size it appends. The source must not lie in v itself, because Grow may release the block
// that from points into.
template <class T> void HostPlane::Put(Samples<T>& v, size_t at, const T* from, size_t count)
{
    Grow(v, at + count);
    if (count) CopyBlock(v.data() + at, from, count * sizeof(T));
}

// Clearing first means that Grow has no old samples to carry over when it needs a bigger block.
template <class T> void HostPlane::Fill(Samples<T>& v, size_t count, T value)
{
    v.clear();
    Grow(v, count);
    std::fill_n(v.data(), count, value);
}

// Fills the float vector without touching kind, so it relies on a new plane's default kind being
// Floats. The constructor from a list does the same.
HostPlane::HostPlane(const std::vector<float>& values)
{
    Put(floats, 0, values.data(), values.size());
}

HostPlane::HostPlane(std::initializer_list<float> values)
{
    Put(floats, 0, values.begin(), values.size());
}

// Copies all three vectors without asking for the kind; those that are empty cost nothing, because
// Put does nothing for a count of 0. Going through Put gives large planes the copy in parts.
HostPlane::HostPlane(const HostPlane& other) : kind(other.kind)
{
    Put(bytes, 0, other.bytes.data(), other.bytes.size());
    Put(words, 0, other.words.data(), other.words.size());
    Put(floats, 0, other.floats.data(), other.floats.size());
}

// The test for self-assignment is needed: the clears below would otherwise empty the source before
// it is read. They keep the vectors' capacity, so assigning planes of similar size again and again
// reuses the same block.
HostPlane& HostPlane::operator=(const HostPlane& other)
{
    if (this == &other) return *this;
    kind = other.kind;
    bytes.clear();
    words.clear();
    floats.clear();
    Put(bytes, 0, other.bytes.data(), other.bytes.size());
    Put(words, 0, other.words.data(), other.words.size());
    Put(floats, 0, other.floats.data(), other.floats.size());
    return *this;
}

// Takes size as a wish: a fill value that this kind cannot hold exactly makes the plane Floats
// instead. Callers must therefore read the kind from the result and not assume the one they asked
// for.
HostPlane HostPlane::Filled(Kind size, size_t count, float value)
{
    HostPlane p;
    p.kind = HoldsIn(size, value) ? size : Floats;
    p.assign(count, value);
    return p;
}

// Keeps the plane's present kind when it can hold value and switches to Floats when it cannot. It
// does not narrow again: a plane that became Floats stays so on a later assign of 0. The samples
// are cleared before kind changes, so none remain in a vector that kind no longer names.
void HostPlane::assign(size_t count, float value)
{
    clear();
    if (!Holds(value)) kind = Floats;
    if (kind == Bytes)
        Fill(bytes, count, uint8_t(value));
    else if (kind == Words)
        Fill(words, count, uint16_t(value));
    else
        Fill(floats, count, value);
}

// A value that does not fit takes the plane straight to Floats, even if Words could hold it. The
// widening has to come before the branches below, which choose the vector by the new kind and cast
// without a check.
void HostPlane::push_back(float value)
{
    if (!Holds(value)) Widen(Floats);
    // Grown by blocks: the vector's own growth would move the samples one by one.
    if (kind == Bytes)
    {
        const uint8_t v = uint8_t(value);
        Put(bytes, bytes.size(), &v, 1);
    }
    else if (kind == Words)
    {
        const uint16_t v = uint16_t(value);
        Put(words, words.size(), &v, 1);
    }
    else
        Put(floats, floats.size(), &value, 1);
}

// Samples added at the end get value, existing ones stay. When shrinking, value is not used, so it
// does not widen the plane either.
void HostPlane::resize(size_t count, float value)
{
    if (count > size() && !Holds(value)) Widen(Floats);
    // Works on whichever vector holds the samples. The old length is read before Grow, since the
    // fill must start where the old samples ended: from 4 to 6 samples it writes indices 4 and 5.
    auto to = [count](auto& v, auto sample)
    {
        const size_t old = v.size();
        if (count <= old)
        {
            v.resize(count);
            return;
        }
        Grow(v, count);
        std::fill(v.data() + old, v.data() + count, sample);
    };
    if (kind == Bytes)
        to(bytes, uint8_t(value));
    else if (kind == Words)
        to(words, uint16_t(value));
    else
        to(floats, value);
}

// Empties the plane but keeps its kind and the vectors' capacity. Release is the one that also
// gives the memory back.
void HostPlane::clear()
{
    bytes.clear();
    words.clear();
    floats.clear();
}

namespace
{
// Only whole pages inside the block; their contents stay as they are. A system without the
// advice (EINVAL) faults them in as they are written, as before.
void Populate(const void* data, size_t size)
{
#ifdef MADV_POPULATE_WRITE
    // The start is rounded up and the end down to a page boundary. For data at 0x1100 with a size
    // of 0x3000, begin is 0x2000 and end 0x4000, so two pages are populated and the partly covered
    // ones at both ends are left to fault in later. A block without a whole page gives end <=
    // begin and no call.
    const size_t page = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~uintptr_t(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~uintptr_t(page - 1);
    // The result is ignored on purpose: populating saves page faults but changes no contents, so a
    // refusal leaves the program correct and only slower.
    if (size != 0 && end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data, (void)size;
#endif
}
} // namespace

// Takes a const pointer although it makes pages writable, because no byte changes. The range goes
// in steps of 64 KiB with a shorter last one, so 100 KiB becomes a step of 64 and one of 36; a
// size of 0 makes no step.
void PrepareWritable(const void* data, size_t size)
{
    constexpr size_t kStep = size_t(64) << 10;
    const auto* at = static_cast<const uint8_t*>(data);
    for (size_t done = 0; done < size; done += kStep)
        Populate(at + done, std::min(kStep, size - done));
}

// Swapping with an empty temporary frees the block, since the temporary takes it along when it
// dies; clear() would keep it. Afterwards the plane has no samples and the given kind.
void HostPlane::Release(Kind size)
{
    // The old samples are let go at once, not only when the plane is next reassigned, and no
    // vector keeps spare room that may hold old samples.
    Samples<uint8_t>().swap(bytes);
    Samples<uint16_t>().swap(words);
    Samples<float>().swap(floats);
    kind = size;
}

// Gets room and its pages ready, but the plane still has size 0 afterwards; the samples have to be
// added by a later call. Populate takes bytes, hence the factors 2 and 4 for words and floats.
void HostPlane::Reserve(Kind size, size_t count)
{
    Release(size);
    if (kind == Bytes)
        bytes.reserve(count), Populate(bytes.data(), count);
    else if (kind == Words)
        words.reserve(count), Populate(words.data(), count * 2);
    else
        floats.reserve(count), Populate(floats.data(), count * 4);
}

// Release has to come first: resizing a vector that still held samples would keep them, whereas an
// emptied one gets count new elements.
void HostPlane::AssignZeros(Kind size, size_t count)
{
    Release(size);
    if (kind == Bytes)
        bytes.resize(count);
    else if (kind == Words)
        words.resize(count);
    else
        floats.resize(count);
}

// Copies between planes of equal kind and inside their present sizes; it neither converts nor
// grows, and on false nothing has been written. The two ranges must not overlap, because memcpy
// does not allow it.
bool HostPlane::CopyFrom(size_t at, const HostPlane& from, size_t i, size_t count)
{
    // Each length is compared with what remains after its start, so no sum can wrap. With a size
    // of 12 and at = 10, two samples fit and count = 3 is refused. The start is tested first,
    // which keeps the subtraction from going below zero.
    if (from.kind != kind || at > size() || count > size() - at || i > from.size() || count > from.size() - i)
        return false;
    if (count == 0) return true;
    if (kind == Bytes)
        std::memcpy(bytes.data() + at, from.bytes.data() + i, count);
    else if (kind == Words)
        std::memcpy(words.data() + at, from.words.data() + i, count * 2);
    else
        std::memcpy(floats.data() + at, from.floats.data() + i, count * 4);
    return true;
}

// Moves the samples to a larger kind and does nothing when the plane is already that wide. The
// comparison relies on the enumerators being ordered Bytes, Words, Floats. Asking for Words here
// implies that the samples are bytes, as nothing else is narrower.
void HostPlane::Widen(Kind to)
{
    if (to <= kind) return;
    const size_t n = size();
    if (to == Words)
    {
        words.assign(bytes.begin(), bytes.end());
        Samples<uint8_t>().swap(bytes);
    }
    else
    {
        floats.resize(n);
        // Get reads from the vector that kind names, so kind must keep its old value until this
        // loop is done and the old vectors must not be freed before it.
        for (size_t i = 0; i < n; ++i)
            floats[i] = Get(i);
        Samples<uint8_t>().swap(bytes);
        Samples<uint16_t>().swap(words);
    }
    kind = to;
}

// Gives count samples from index i as floats, converting the narrow kinds one by one and copying
// floats as a block. Nothing is checked here: the caller must keep i + count within the size and
// provide room for count values.
void HostPlane::GetRow(size_t i, size_t count, float* out) const
{
    if (kind == Bytes)
        for (size_t k = 0; k < count; ++k)
            out[k] = bytes[i + k];
    else if (kind == Words)
        for (size_t k = 0; k < count; ++k)
            out[k] = words[i + k];
    else if (count)
        std::memcpy(out, floats.data() + i, count * 4);
}

// Widening here as well means that the plane's kind follows value even for a count of 0, where
// resize would leave it alone.
void HostPlane::Append(size_t count, float value)
{
    if (!Holds(value)) Widen(Floats);
    resize(size() + count, value);
}

// Brings this plane up to the source's kind first. Bytes followed by words become words and are
// then copied as a block; words followed by bytes stay words and take the samples one at a time.
// The range i to i + count must lie in the source, and the source should be another plane, as
// growing may move the samples.
void HostPlane::Append(const HostPlane& from, size_t i, size_t count)
{
    Widen(from.kind);
    if (kind == from.kind)
    {
        if (kind == Bytes)
            Put(bytes, bytes.size(), from.bytes.data() + i, count);
        else if (kind == Words)
            Put(words, words.size(), from.words.data() + i, count);
        else
            Put(floats, floats.size(), from.floats.data() + i, count);
        return;
    }
    // From a narrower plane: every value fits.
    for (size_t k = 0; k < count; ++k)
    {
        push_back(from.Get(i + k));
    }
}

std::vector<float> HostPlane::ToFloats() const
{
    std::vector<float> out(size());
    GetRow(0, out.size(), out.data());
    return out;
}

// Compares values, not storage: a byte plane holding 7 equals a float plane holding 7.0. For equal
// kinds the vectors are compared whole, where the ones not in use are empty on both sides.
bool operator==(const HostPlane& a, const HostPlane& b)
{
    if (a.kind == b.kind) return a.bytes == b.bytes && a.words == b.words && a.floats == b.floats;
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a.Get(i) != b.Get(i)) return false;
    return true;
}

// Accepts two formats by their first three bytes: PAM with 8 or 16 bits a sample, and
// little-endian PFM with floats. Samples come out interleaved, top row first, in the file's own
// range. A maxval of 0 marks a float file for all later code. The result is reset once the file
// has been read, so a failure after that leaves it partly filled.
bool ReadPixelFile(const std::string& path, PixelFile& file, std::string& error)
{
    std::string bytes;
    if (!ReadWhole(path, bytes))
    {
        error = "cannot read " + path;
        return false;
    }
    file = PixelFile();
    if (bytes.compare(0, 3, "P7\n") == 0)
    {
        size_t at = 3;
        bool ended = false;
        // Header lines may come in any order and unknown words are skipped. After each line at
        // points behind its break, so when ENDHDR ends the loop it is the offset of the first
        // sample.
        while (at < bytes.size() && !ended)
        {
            size_t end = bytes.find('\n', at);
            if (end == std::string::npos) break;
            std::istringstream line(bytes.substr(at, end - at));
            at = end + 1;
            std::string word;
            line >> word;
            if (word == "WIDTH")
                line >> file.width;
            else if (word == "HEIGHT")
                line >> file.height;
            else if (word == "DEPTH")
                line >> file.depth;
            else if (word == "MAXVAL")
                line >> file.maxval;
            else if (word == "TUPLTYPE")
                line >> file.tupleType;
            else if (word == "ENDHDR")
                ended = true;
        }
        // The limits are checked before the product below is formed: with sides of at most 65536
        // and a depth of at most 16 the count stays within 2^36, which a 64-bit size_t holds
        // easily.
        if (!ended || file.width <= 0 || file.height <= 0 || file.width > kMaxSide ||
            file.height > kMaxSide || file.depth <= 0 || file.depth > 16 ||
            (file.maxval != 255 && file.maxval != 65535))
        {
            error = "bad PAM header in " + path;
            return false;
        }
        const size_t count = size_t(file.width) * file.height * file.depth;
        const size_t sampleBytes = file.maxval > 255 ? 2 : 1;
        // at never passes the end of the bytes, so the difference cannot wrap. Bytes beyond the
        // needed ones are ignored.
        if (bytes.size() - at < count * sampleBytes)
        {
            error = "short PAM data in " + path;
            return false;
        }
        file.samples.resize(count);
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        // Two-byte samples are stored high byte first: the bytes 0x12 0x34 give 0x1234, that is
        // 4660.
        for (size_t i = 0; i < count; ++i)
            file.samples[i] = sampleBytes == 2 ? float((p[2 * i] << 8) | p[2 * i + 1]) : float(p[i]);
        return true;
    }
    if (bytes.compare(0, 3, "PF\n") == 0 || bytes.compare(0, 3, "Pf\n") == 0)
    {
        file.depth = bytes[1] == 'F' ? 3 : 1;
        file.maxval = 0;
        // Only the start of the file is parsed as text. A missing or unreadable scale leaves 0,
        // which the test below refuses together with positive ones; a negative scale is how PFM
        // marks little-endian data.
        std::istringstream header(bytes.substr(3, 64));
        double scale = 0;
        header >> file.width >> file.height >> scale;
        if (file.width <= 0 || file.height <= 0 || file.width > kMaxSide || file.height > kMaxSide ||
            scale >= 0)
        {
            error = "bad or big-endian PFM header in " + path;
            return false;
        }
        // The data starts after the third line break.
        size_t at = 0;
        // The first break ends the magic, the second the size and the third the scale. Stepping
        // past the break each time keeps the next search from finding the same one again.
        for (int lines = 0; lines < 3; ++lines)
        {
            at = bytes.find('\n', at);
            if (at == std::string::npos)
            {
                error = "bad PFM header in " + path;
                return false;
            }
            ++at;
        }
        const size_t count = size_t(file.width) * file.height * file.depth;
        if (bytes.size() - at < count * 4)
        {
            error = "short PFM data in " + path;
            return false;
        }
        file.samples.resize(count);
        const size_t row = size_t(file.width) * file.depth;
        // With a height of 3, the file's row 0 goes to row 2 of the samples. The floats are copied
        // as they are, which relies on this machine being little-endian too.
        for (int y = 0; y < file.height; ++y) // rows are stored bottom to top
            std::memcpy(&file.samples[size_t(file.height - 1 - y) * row],
                        bytes.data() + at + size_t(y) * row * 4, row * 4);
        return true;
    }
    error = "not a PAM or PFM file: " + path;
    return false;
}

// Writes PFM when maxval is 0 and PAM otherwise, in the form that ReadPixelFile accepts. The
// samples must number width * height * depth; a float file must have a depth of 1 or 3, the two
// that its magic can express.
bool WritePixelFile(const std::string& path, const PixelFile& file, std::string& error)
{
    std::string out;
    const size_t count = size_t(file.width) * file.height * file.depth;
    if (file.maxval == 0)
    {
        out = std::string(file.depth == 3 ? "PF\n" : "Pf\n") + std::to_string(file.width) + " " +
              std::to_string(file.height) + "\n-1.0\n";
        const size_t row = size_t(file.width) * file.depth;
        // Rows go out from the last to the first, which mirrors the reader. The -1.0 above
        // declares the raw floats little-endian.
        for (int y = file.height - 1; y >= 0; --y)
            out.append(reinterpret_cast<const char*>(&file.samples[size_t(y) * row]), row * 4);
    }
    else
    {
        out = "P7\nWIDTH " + std::to_string(file.width) + "\nHEIGHT " + std::to_string(file.height) +
              "\nDEPTH " + std::to_string(file.depth) + "\nMAXVAL " + std::to_string(file.maxval) +
              "\nTUPLTYPE " + file.tupleType + "\nENDHDR\n";
        for (size_t i = 0; i < count; ++i)
        {
            // Values are clamped into the range before the cast, since converting a negative float
            // to unsigned is undefined. The fraction is cut off, not rounded: 254.9 is written as
            // 254.
            const unsigned v = unsigned(std::clamp(file.samples[i], 0.0f, float(file.maxval)));
            if (file.maxval > 255) out += char(v >> 8);
            out += char(v & 0xFF);
        }
    }
    if (!WriteWhole(path, out))
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// ---- document -------------------------------------------------------------------------------
int HostDocument::Depth() const
{
    switch (mode)
    {
    case kHostModeGray16:
    case kHostModeRGB48:
    case kHostModeLab48:
    case kHostModeCMYK64:
        return 16;
    case kHostModeRGB96:
    case kHostModeGray32:
        return 32;
    default:
        return 8;
    }
}

// Colour planes only, without transparency or alpha channels. RGB and Lab modes of all depths take
// the default of 3.
int HostDocument::ColourChannels() const
{
    switch (mode)
    {
    case kHostModeGray:
    case kHostModeGray16:
    case kHostModeGray32:
        return 1;
    case kHostModeCMYK:
    case kHostModeCMYK64:
        return 4;
    default:
        return 3;
    }
}

// The host value of full intensity or full coverage. For 16-bit modes it is 32768 and not the
// 65535 of the files, which is why samples must pass through SampleScale on their way in and out.
float HostDocument::MaxSample() const
{
    const int depth = Depth();
    return depth == 8 ? 255.0f : depth == 16 ? 32768.0f : 1.0f;
}

// The number of names must agree with ColourChannels() for each mode, so a new mode has to be
// added to both.
std::vector<std::string> HostDocument::ColourChannelNames() const
{
    switch (mode)
    {
    case kHostModeGray:
    case kHostModeGray16:
    case kHostModeGray32:
        return {"Gray"};
    case kHostModeCMYK:
    case kHostModeCMYK64:
        return {"Cyan", "Magenta", "Yellow", "Black"};
    case kHostModeLab:
    case kHostModeLab48:
        return {"Lightness", "a", "b"};
    default:
        return {"Red", "Green", "Blue"};
    }
}

// Index 0 stands for the background and 1 upwards for the entries of layers, so index 3 is
// layers[2]. A document without a background still starts its layers at 1 and gives null for 0.
// The pointer refers into the document and can dangle once layers are added or removed.
HostLayer* HostDocument::LayerAt(int listIndex)
{
    if (listIndex == 0) return hasBackground ? &backgroundLayer : nullptr;
    if (listIndex >= 1 && listIndex <= int(layers.size())) return &layers[size_t(listIndex - 1)];
    return nullptr;
}

namespace
{
using Section = std::map<std::string, std::string>;
using Ini = std::map<std::string, Section>;

// Sections that appear twice are merged, and a repeated key keeps its last value. The split is at
// the first '=', so a value may contain more of them. Keys before the first heading go to the
// section with the empty name. A line that is neither blank, comment, heading nor pair fails the
// whole text.
bool ParseIni(const std::string& text, Ini& ini, std::vector<std::string>& order)
{
    std::istringstream lines(text);
    std::string line, current;
    while (std::getline(lines, line))
    {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']')
        {
            current = Trim(line.substr(1, line.size() - 2));
            if (!ini.count(current)) order.push_back(current);
            // Creates the section even if no key follows, so that an empty "[layer 1]" still
            // counts as a layer with default values.
            ini[current];
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) return false;
        ini[current][Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
    }
    return true;
}

// The fallback covers a missing key only. A key that is present but holds none of the three
// accepted words is false, even where the fallback is true.
bool Flag(const Section& s, const char* key, bool fallback)
{
    auto it = s.find(key);
    if (it == s.end()) return fallback;
    return it->second == "1" || it->second == "yes" || it->second == "true";
}

// Here too the fallback stands for a missing key; a value that does not start with a number reads
// as 0.
int Int(const Section& s, const char* key, int fallback)
{
    auto it = s.find(key);
    return it == s.end() ? fallback : std::atoi(it->second.c_str());
}

std::string Text(const Section& s, const char* key, const std::string& fallback = "")
{
    auto it = s.find(key);
    return it == s.end() ? fallback : it->second;
}

// Sections "prefix N" in the order of N.
std::vector<const Section*> Numbered(const Ini& ini, const std::string& prefix)
{
    // The map sorts its names as text, which puts "layer 10" before "layer 2"; sorting by the
    // parsed number restores the intended order. Gaps in the numbering do not matter. The pointers
    // refer into ini, which must outlive them.
    std::vector<std::pair<int, const Section*>> found;
    for (const auto& [name, section] : ini)
        if (name.compare(0, prefix.size() + 1, prefix + " ") == 0)
            found.emplace_back(std::atoi(name.c_str() + prefix.size() + 1), &section);
    std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<const Section*> out;
    for (auto& f : found)
        out.push_back(f.second);
    return out;
}

const char* KindName(int kind)
{
    switch (kind)
    {
    case HostLayer::Text:
        return "text";
    case HostLayer::Adjustment:
        return "adjustment";
    case HostLayer::NoPixels:
        return "nopixels";
    default:
        return "pixel";
    }
}

// Reverses KindName; a name it does not know becomes a pixel layer.
int KindFromName(const std::string& name)
{
    if (name == "text") return HostLayer::Text;
    if (name == "adjustment") return HostLayer::Adjustment;
    if (name == "nopixels") return HostLayer::NoPixels;
    return HostLayer::Pixel;
}

// Converts single samples between the range of the files and that of the host. In CMYK documents
// the colour planes are stored the other way round in files, so an 8-bit 255 there becomes 0 in
// the host, while transparency keeps its direction, which is what the colour argument is for.
struct SampleScale
{
    int depth;
    bool invert; // CMYK colour planes

    float ToHost(float v, bool colour) const
    {
        const bool inv = invert && colour;
        if (depth == 8) return inv ? 255 - v : v;
        // The inversion happens in file units, where full is 65535, and so before the scaling;
        // FromHost scales first and inverts afterwards for the same reason.
        if (depth == 16) return float(HostFrom16(uint32_t(inv ? 65535 - v : v)));
        return inv ? 1 - v : v;
    }
    float FromHost(float h, bool colour) const
    {
        const bool inv = invert && colour;
        if (depth == 8) return inv ? 255 - h : h;
        if (depth == 16)
        {
            float v = float(HostTo16(uint32_t(h)));
            return inv ? 65535 - v : v;
        }
        return inv ? 1 - h : h;
    }
    // The maxval a pixel file of this depth must have, with 0 for floats as in PixelFile.
    int Maxval() const { return depth == 8 ? 255 : depth == 16 ? 65535 : 0; }
};

SampleScale ScaleOf(const HostDocument& d)
{
    return {d.Depth(), d.mode == kHostModeCMYK || d.mode == kHostModeCMYK64};
}

// Lab has three channels like RGB, so the channel count alone would name it RGB; the mode is
// checked afterwards to correct that.
std::string TupleType(const HostDocument& d, bool alpha)
{
    std::string base = d.ColourChannels() == 1 ? "GRAYSCALE" : d.ColourChannels() == 4 ? "CMYK" : "RGB";
    if (d.mode == kHostModeLab || d.mode == kHostModeLab48) base = "LAB";
    return alpha ? base + "_ALPHA" : base;
}

// Reads a file into planes: colour planes (plus a transparency plane when withAlpha; a file
// without one is opaque).
bool LoadPlanes(const HostDocument& d, const std::string& path, int colour, bool withAlpha,
                std::vector<HostPlane>& planes, int& width, int& height, std::string& error)
{
    PixelFile file;
    if (!ReadPixelFile(path, file, error)) return false;
    const SampleScale scale = ScaleOf(d);
    // Either both sides are float or both have the same maximum. No depth is converted: an 8-bit
    // document refuses a 16-bit file.
    if ((scale.Maxval() == 0) != (file.maxval == 0) || (file.maxval && file.maxval != scale.Maxval()))
    {
        error = path + ": sample size does not fit the document's mode";
        return false;
    }
    if (file.depth != colour && !(withAlpha && file.depth == colour + 1))
    {
        error = path + ": channel count does not fit the document's mode";
        return false;
    }
    width = file.width;
    height = file.height;
    const size_t n = size_t(width) * height;
    // Each plane starts at full intensity and the loop below overwrites those the file has. With
    // three colours, withAlpha and a file of depth 3, planes 0 to 2 are replaced and plane 3 stays
    // opaque.
    planes.assign(size_t(colour + (withAlpha ? 1 : 0)),
                  HostPlane::Filled(HostPlane::KindOfDepth(d.Depth()), n, d.MaxSample()));
    for (int c = 0; c < file.depth; ++c)
    {
        HostPlane& plane = planes[size_t(c)];
        for (size_t i = 0; i < n; ++i)
            plane.Set(i, scale.ToHost(file.samples[i * file.depth + c], c < colour));
    }
    return true;
}

// Interleaves the planes into one file and returns the samples to file units. Planes after the
// first colour ones count as transparency and are not inverted. Each plane must hold width *
// height samples.
bool SavePlanes(const HostDocument& d, const std::string& path, const std::vector<HostPlane>& planes,
                int colour, int width, int height, std::string& error)
{
    const SampleScale scale = ScaleOf(d);
    PixelFile file;
    file.width = width;
    file.height = height;
    file.maxval = scale.Maxval();
    // Float files have no transparency plane.
    file.depth = file.maxval == 0 ? colour : int(planes.size());
    file.tupleType = TupleType(d, int(planes.size()) > colour);
    const size_t n = size_t(width) * height;
    file.samples.resize(n * file.depth);
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < file.depth; ++c)
            file.samples[i * file.depth + c] = scale.FromHost(planes[size_t(c)][i], c < colour);
    return WritePixelFile(path, file, error);
}
} // namespace

// Order matters in here: the mode decides depth and channel count, which the background colour and
// all planes need, and the layers and channels must be in before the target and the selected
// channels are checked against them. The present document is replaced once the manifest has
// parsed, so a later failure leaves it partly loaded.
bool HostDocument::Load(const std::string& manifestPath, std::string& error)
{
    std::string text;
    if (!ReadWhole(manifestPath, text))
    {
        error = "cannot read " + manifestPath;
        return false;
    }
    Ini ini;
    std::vector<std::string> order;
    if (!ParseIni(text, ini, order))
    {
        error = "bad manifest " + manifestPath;
        return false;
    }
    *this = HostDocument();
    const fs::path base = fs::path(manifestPath).parent_path();
    auto filePath = [&](const std::string& name) { return (base / name).string(); };
    // This reference stays valid although ini["background"] may add a section later, because
    // inserting into a std::map moves no existing entry.
    const Section& doc = ini["document"];
    mode = Int(doc, "mode", kHostModeRGB);
    static const int kModes[] = {1, 3, 4, 9, 10, 11, 12, 13, 16, 17};
    // Has to happen before Depth() and ColourChannels() are used, since both would quietly treat
    // an unknown mode as 8 bits and three channels.
    if (std::find(std::begin(kModes), std::end(kModes), mode) == std::end(kModes))
    {
        error = "unknown mode " + std::to_string(mode);
        return false;
    }
    width = Int(doc, "width", 0);
    height = Int(doc, "height", 0);
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    {
        error = "the document needs a width and a height of 1 to 65536";
        return false;
    }
    resolution = std::atof(Text(doc, "resolution", "72").c_str());
    hasBackground = Flag(doc, "has-background", true);
    exportMaxData = Int(doc, "max-data", 1 << 20);
    name = Text(doc, "name", "Untitled");
    abortAfter = Int(doc, "abort-after", -1);
    const SampleScale scale = ScaleOf(*this);
    const int colour = ColourChannels();
    {
        std::istringstream in(Text(doc, "background", ""));
        std::vector<float> values;
        float v;
        while (in >> v)
            values.push_back(v);
        background.assign(size_t(colour), 0.0f);
        // The manifest gives the colour in file units. Channels without a value count as a file
        // value of 0, which is host 0 in RGB but 255 in 8-bit CMYK because of the inversion.
        for (int c = 0; c < colour; ++c)
            background[size_t(c)] =
                c < int(values.size()) ? scale.ToHost(values[size_t(c)], true) : scale.ToHost(0, true);
    }
    if (!Text(doc, "icc").empty() && !ReadWhole(filePath(Text(doc, "icc")), icc))
    {
        error = "cannot read the ICC profile";
        return false;
    }
    static const std::pair<const char*, const char*> kBlobs[] = {
        {"exif", "EXIF"}, {"caption", "capt"}, {"xmp", "xmpd"}};
    for (const auto& [key, code] : kBlobs)
        if (!Text(doc, key).empty())
        {
            std::string bytes;
            if (!ReadWhole(filePath(Text(doc, key)), bytes))
            {
                error = std::string("cannot read the ") + key + " blob";
                return false;
            }
            blobs[code] = bytes;
        }

    if (hasBackground)
    {
        const Section& s = ini["background"];
        backgroundLayer.name = Text(s, "name", "Background");
        backgroundLayer.visible = Flag(s, "visible", true);
        backgroundLayer.width = width;
        backgroundLayer.height = height;
        if (!Text(s, "file").empty())
        {
            int w = 0, h = 0;
            // Loaded without a transparency plane: the background has exactly as many planes as
            // the mode has colours, whereas layers have one more.
            if (!LoadPlanes(*this, filePath(Text(s, "file")), colour, false, backgroundLayer.planes, w, h,
                            error))
                return false;
            if (w != width || h != height)
            {
                error = "the background must cover the canvas";
                return false;
            }
        }
        else
        {
            backgroundLayer.planes.clear();
            // Without a file the canvas is filled with the background colour, which must therefore
            // have been read and scaled by now.
            for (int c = 0; c < colour; ++c)
                backgroundLayer.planes.push_back(HostPlane::Filled(
                    HostPlane::KindOfDepth(Depth()), size_t(width) * height, background[size_t(c)]));
        }
    }
    for (const Section* s : Numbered(ini, "layer"))
    {
        HostLayer layer;
        layer.name = Text(*s, "name", "Layer");
        layer.x = Int(*s, "x", 0);
        layer.y = Int(*s, "y", 0);
        layer.visible = Flag(*s, "visible", true);
        layer.kind = KindFromName(Text(*s, "kind", "pixel"));
        layer.userMask = Flag(*s, "user-mask", false);
        layer.vectorMask = Flag(*s, "vector-mask", false);
        layer.textShape = Flag(*s, "text-shape", false);
        if (!Text(*s, "file").empty())
        {
            if (!LoadPlanes(*this, filePath(Text(*s, "file")), colour, true, layer.planes, layer.width,
                            layer.height, error))
                return false;
            // Float files carry no transparency; it comes in a gray file of its own.
            if (!Text(*s, "alpha").empty())
            {
                PixelFile alpha;
                if (!ReadPixelFile(filePath(Text(*s, "alpha")), alpha, error)) return false;
                if (alpha.width != layer.width || alpha.height != layer.height || alpha.depth != 1 ||
                    (alpha.maxval == 0) != (Depth() == 32))
                {
                    error = "a layer's transparency must fit its pixels";
                    return false;
                }
                layer.planes[size_t(colour)] = alpha.samples;
            }
        }
        else
        {
            layer.width = Int(*s, "width", 0);
            layer.height = Int(*s, "height", 0);
            if (layer.width < 0 || layer.height < 0 || layer.width > kMaxSide || layer.height > kMaxSide)
            {
                error = "a layer's size must lie in 0 to 65536";
                return false;
            }
            // A layer without a file gets zeros in all planes, the coverage included, and so is
            // fully transparent. Sizes of 0 are allowed here and give empty planes, which suits
            // layers that hold no pixels.
            layer.planes.assign(
                size_t(colour + 1),
                HostPlane::Filled(HostPlane::KindOfDepth(Depth()), size_t(layer.width) * layer.height, 0.0f));
        }
        layers.push_back(std::move(layer));
    }
    for (const Section* s : Numbered(ini, "channel"))
    {
        HostAlphaChannel channel;
        channel.name = Text(*s, "name", "Alpha " + std::to_string(channels.size() + 1));
        channel.visible = Flag(*s, "visible", false);
        if (!Text(*s, "file").empty())
        {
            std::vector<HostPlane> planes;
            int w = 0, h = 0;
            // Alpha channels carry no colour: no inversion, whatever the mode.
            HostDocument gray = *this;
            // The gray mode of the same depth keeps the sample size check valid while it reduces
            // the expected channels to one and switches the CMYK inversion off. A CMYK64 document,
            // for example, reads its channels as Gray16.
            gray.mode = Depth() == 8 ? kHostModeGray : Depth() == 16 ? kHostModeGray16 : kHostModeGray32;
            if (!LoadPlanes(gray, filePath(Text(*s, "file")), 1, false, planes, w, h, error)) return false;
            if (w != width || h != height)
            {
                error = "an alpha channel must cover the canvas";
                return false;
            }
            channel.plane = std::move(planes[0]);
        }
        else
            channel.plane = HostPlane::Filled(HostPlane::KindOfDepth(Depth()), size_t(width) * height, 0.0f);
        channels.push_back(std::move(channel));
    }
    for (const Section* s : Numbered(ini, "guide"))
    {
        HostGuide guide;
        guide.unit = Text(*s, "unit", "#Pxl") == "#Prc" ? kHostUnitPercent : kHostUnitPixels;
        guide.position = std::atof(Text(*s, "position", "0").c_str());
        guide.horizontal = Text(*s, "orientation", "horizontal") != "vertical";
        guides.push_back(guide);
    }
    // By default the target is the background, else the first layer, else none. It is checked here
    // because LayerAt needs the finished layer list; -1 stands for no target and passes.
    const std::string targetText = Text(doc, "target", hasBackground ? "0" : (layers.empty() ? "none" : "1"));
    target = targetText == "none" ? -1 : std::atoi(targetText.c_str());
    if (target != -1 && !LayerAt(target))
    {
        error = "the target is no layer of the document";
        return false;
    }
    {
        std::istringstream in(Text(doc, "selected-channels", ""));
        int n;
        // Channel numbers start at 1, and those out of range are dropped without an error. If none
        // remain, all colour channels are selected, so an RGB document gets 1, 2 and 3.
        while (in >> n)
            if (n >= 1 && n <= ChannelCount()) selectedChannels.push_back(n);
        if (selectedChannels.empty())
            for (int c = 1; c <= colour; ++c)
                selectedChannels.push_back(c);
    }
    // Four forms are understood: "none" leaves the vector empty, "all" sets each pixel, four
    // numbers are a rectangle x, y, width, height, and other text names a mask file. An empty
    // vector thus means no selection, which differs from one that is all zeros.
    const std::string sel = Text(doc, "selection", "none");
    if (sel == "all")
        selection.assign(size_t(width) * height, 1);
    else if (sel != "none")
    {
        std::istringstream in(sel);
        int x, y, w, h;
        if (in >> x >> y >> w >> h)
        {
            selection.assign(size_t(width) * height, 0);
            // The rectangle is clipped to the canvas: "-2 0 5 3" selects columns 0 to 2 of rows 0
            // to 2. One that lies wholly outside leaves a selection in which no pixel is set.
            for (int yy = std::max(0, y); yy < std::min(height, y + h); ++yy)
                for (int xx = std::max(0, x); xx < std::min(width, x + w); ++xx)
                    selection[size_t(yy) * width + xx] = 1;
        }
        else
        {
            PixelFile file;
            if (!ReadPixelFile(filePath(sel), file, error)) return false;
            if (file.width != width || file.height != height || file.depth != 1)
            {
                error = "the selection must be a gray image of the canvas size";
                return false;
            }
            selection.resize(file.samples.size());
            // The mask is reduced to 0 and 1, so partly selected pixels count as selected.
            for (size_t i = 0; i < selection.size(); ++i)
                selection[i] = file.samples[i] > 0 ? 1 : 0;
        }
    }
    return true;
}

// Writes the pixel files while it builds the manifest text in memory, and writes that text after
// them, so a new manifest names files that have been written. A failure stops at once and leaves
// the files written so far in the folder.
bool HostDocument::Save(const std::string& folder, std::string& error) const
{
    std::error_code ec;
    // The error code is not looked at: if the folder could not be made, writing the first file
    // into it fails and reports that.
    fs::create_directories(folder, ec);
    const SampleScale scale = ScaleOf(*this);
    const int colour = ColourChannels();
    auto path = [&](const std::string& name) { return (fs::path(folder) / name).string(); };
    std::ostringstream m;
    m << "[document]\nmode = " << mode << "\nwidth = " << width << "\nheight = " << height
      << "\nresolution = " << NumberText(resolution) << "\nbackground =";
    // Written in file units, the reverse of what Load does with the same key.
    for (float v : background)
        m << " " << NumberText(scale.FromHost(v, true));
    m << "\nmax-data = " << exportMaxData << "\nname = " << name << "\nabort-after = " << abortAfter;
    m << "\nhas-background = " << (hasBackground ? "yes" : "no")
      << "\ntarget = " << (target < 0 ? std::string("none") : std::to_string(target))
      << "\nselected-channels =";
    for (int n : selectedChannels)
        m << " " << n;
    m << "\nselection = ";
    if (selection.empty())
        m << "none";
    else
    {
        // A rectangle is written as one; any other shape as a mask file.
        int x0 = width, y0 = height, x1 = -1, y1 = -1;
        size_t count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (selection[size_t(y) * width + x])
                {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                    ++count;
                }
        // The selected pixels fill their bounding box exactly when their number equals its area:
        // three pixels in an L shape have a box of 4 and go to a mask file. A selection without a
        // set pixel also becomes a mask, so it does not come back as "none".
        if (count > 0 && count == size_t(x1 - x0 + 1) * size_t(y1 - y0 + 1))
            m << x0 << " " << y0 << " " << (x1 - x0 + 1) << " " << (y1 - y0 + 1);
        else
        {
            PixelFile file;
            file.width = width;
            file.height = height;
            file.depth = 1;
            file.tupleType = "GRAYSCALE";
            for (uint8_t s : selection)
                file.samples.push_back(s ? 255.0f : 0.0f);
            if (!WritePixelFile(path("selection.pam"), file, error)) return false;
            m << "selection.pam";
        }
    }
    if (!icc.empty())
    {
        if (!WriteWhole(path("profile.icc"), icc)) return false;
        m << "\nicc = profile.icc";
    }
    static const std::pair<const char*, const char*> kBlobs[] = {
        {"exif", "EXIF"}, {"caption", "capt"}, {"xmp", "xmpd"}};
    for (const auto& [key, code] : kBlobs)
        if (auto it = blobs.find(code); it != blobs.end())
        {
            if (!WriteWhole(path(std::string(key) + ".bin"), it->second)) return false;
            m << "\n" << key << " = " << key << ".bin";
        }
    m << "\n";
    // Must agree with WritePixelFile, which writes PFM for the maxval of 0 that 32-bit modes have.
    const char* ext = Depth() == 32 ? ".pfm" : ".pam";
    if (hasBackground)
    {
        if (!SavePlanes(*this, path(std::string("background") + ext), backgroundLayer.planes, colour, width,
                        height, error))
            return false;
        m << "\n[background]\nfile = background" << ext << "\nname = " << backgroundLayer.name
          << "\nvisible = " << (backgroundLayer.visible ? "yes" : "no") << "\n";
    }
    for (size_t i = 0; i < layers.size(); ++i)
    {
        const HostLayer& l = layers[i];
        const std::string n = std::to_string(i + 1);
        m << "\n[layer " << n << "]\n";
        // An empty layer gets no file, because ReadPixelFile refuses a side of 0. Its width and
        // height in the section below are then what Load builds it from.
        if (l.width > 0 && l.height > 0)
        {
            if (!SavePlanes(*this, path("layer-" + n + ext), l.planes, colour, l.width, l.height, error))
                return false;
            m << "file = layer-" << n << ext << "\n";
            if (Depth() == 32)
            {
                PixelFile alpha;
                alpha.width = l.width;
                alpha.height = l.height;
                alpha.depth = 1;
                alpha.maxval = 0;
                // The plane after the colour ones is the coverage. It goes out unscaled, as float
                // samples have the same range in file and host apart from the colour inversion.
                alpha.samples = l.planes[size_t(colour)].ToFloats();
                if (!WritePixelFile(path("layer-" + n + "-alpha.pfm"), alpha, error)) return false;
                m << "alpha = layer-" << n << "-alpha.pfm\n";
            }
        }
        m << "x = " << l.x << "\ny = " << l.y << "\nwidth = " << l.width << "\nheight = " << l.height
          << "\nname = " << l.name << "\nvisible = " << (l.visible ? "yes" : "no")
          << "\nkind = " << KindName(l.kind) << "\nuser-mask = " << (l.userMask ? "yes" : "no")
          << "\nvector-mask = " << (l.vectorMask ? "yes" : "no")
          << "\ntext-shape = " << (l.textShape ? "yes" : "no") << "\n";
    }
    HostDocument gray = *this;
    // As in Load, the gray mode of equal depth makes the channel files single-plane and free of
    // inversion.
    gray.mode = Depth() == 8 ? kHostModeGray : Depth() == 16 ? kHostModeGray16 : kHostModeGray32;
    for (size_t i = 0; i < channels.size(); ++i)
    {
        const std::string n = std::to_string(i + 1);
        if (!SavePlanes(gray, path("channel-" + n + ext), {channels[i].plane}, 1, width, height, error))
            return false;
        m << "\n[channel " << n << "]\nfile = channel-" << n << ext << "\nname = " << channels[i].name
          << "\nvisible = " << (channels[i].visible ? "yes" : "no") << "\n";
    }
    for (size_t i = 0; i < guides.size(); ++i)
        m << "\n[guide " << (i + 1) << "]\nunit = " << (guides[i].unit == kHostUnitPercent ? "#Prc" : "#Pxl")
          << "\nposition = " << NumberText(guides[i].position)
          << "\norientation = " << (guides[i].horizontal ? "horizontal" : "vertical") << "\n";
    if (!WriteWhole(path("manifest.ini"), m.str()))
    {
        error = "cannot write the manifest";
        return false;
    }
    // One step per line, for people or tests to read; Load does not take the history back in.
    std::string steps;
    for (const std::string& s : history)
        steps += s + "\n";
    if (!WriteWhole(path("history.txt"), steps))
    {
        error = "cannot write the history";
        return false;
    }
    return true;
}
