/*
 * Implements a zero-terminated byte string, a growable list of such strings, and the comparison
 * and UTF-8 helpers they share. Lengths are found by scanning for the terminator, and positions
 * and counts are in bytes, not characters. Code that lengthens a text calls Reserve first, which
 * may replace the block and so invalidates pointers into it. The list keeps its entries in raw
 * memory, constructs and destroys them by hand and moves them bitwise, which relies on a String
 * holding no pointer into itself.
 */
#include "zel/zelstring.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <new>

namespace
{

// A moved-from String points here with capacity 0: it reads as the empty text, owns nothing,
// and the first write through Reserve gives it a real block.
char gNoBlock[1] = {0};

// Only A to Z change, so the bytes of multi-byte UTF-8 sequences pass through untouched.
inline char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline int Sign(int d)
{
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// The terminator is never a member, so a set written as a C string cannot match the end.
inline bool InSet(const char* set, char c)
{
    if (!set || c == 0)
        return false;
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

// Digits of the magnitude least significant first, then the sign; the magnitude is taken in
// 64 bits so the most negative 32-bit value needs no special case. Returns the text length.
int DecimalText(int64_t value, char* out, int minDigits = 1)
{
    char tmp[32];
    int n = 0;
    // Adding 1 before negating keeps the lowest 64-bit value in range; for -5 this is -(-4) + 1 =
    // 5.
    uint64_t mag = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    do
    {
        tmp[n++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag);
    // Zeros go on before the sign, so -7 with three digits gives -007. The cap of 20 digits means
    // out needs at most 22 bytes with sign and terminator.
    while (n < minDigits && n < 20)
        tmp[n++] = '0';
    int len = 0;
    if (value < 0)
        out[len++] = '-';
    while (n)
        out[len++] = tmp[--n];
    out[len] = 0;
    return len;
}

// True when p points into the block of s (a tail of its own text).
inline bool InBlock(const String& s, const char* p)
{
    // The addresses are compared as integers because ordering pointers into unrelated blocks is
    // unspecified. With capacity 0 the range is empty and nothing matches.
    const auto a = reinterpret_cast<uintptr_t>(p);
    const auto b = reinterpret_cast<uintptr_t>(s.data);
    return p && a >= b && a < b + s.capacity;
}

} // namespace

uint64_t SafeStrLen(const char* s)
{
    if (!s)
        return 0;
    const char* p = s;
    while (*p)
        ++p;
    return static_cast<uint64_t>(p - s);
}

int StrCompare(const char* a, const char* b)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (;; ++a, ++b)
    {
        // Bytes compare as signed values, so 0xC3 counts as -61 and sorts before every ASCII
        // character. A null argument compares as empty text.
        const signed char ca = static_cast<signed char>(*a);
        const signed char cb = static_cast<signed char>(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

int StrCompareNoCase(const char* a, const char* b)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (;; ++a, ++b)
    {
        const signed char ca = static_cast<signed char>(FoldAscii(*a));
        const signed char cb = static_cast<signed char>(FoldAscii(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

// Does not stop at a terminator: both sides must have n readable bytes, which Find and Replace
// check before calling.
bool MatchBytes(const char* a, const char* b, uint64_t n, bool exact)
{
    for (uint64_t i = 0; i < n; ++i)
    {
        if (exact ? a[i] != b[i] : FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

// Reads one sequence and advances the cursor, returning -1 for malformed input. E2 82 AC has three
// leading ones, so the value starts as 2, becomes 0x82 and then 0x20AC. Only the lead and
// continuation bit patterns are checked, and forms of up to six bytes are accepted. Called on the
// terminator it returns 0 and steps past it, so a caller tests for the end first, as IsValidUtf8
// does.
int32_t Utf8Decode(const char** cursor)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
    const unsigned lead = *p++;
    if (lead < 0x80)
    {
        *cursor = reinterpret_cast<const char*>(p);
        return static_cast<int32_t>(lead);
    }
    int ones = 0;
    while (ones < 8 && (lead & (0x80u >> ones)))
        ++ones;
    // One leading 1 is a continuation byte without a lead, and seven or eight never start a
    // sequence. Just that byte is skipped.
    if (ones == 1 || ones >= 7)
    {
        *cursor = reinterpret_cast<const char*>(p);
        return -1;
    }
    // Keeps the payload bits of the lead byte: with three leading ones the mask is 0x0F.
    uint32_t value = lead & ((1u << (7 - ones)) - 1);
    for (int i = 1; i < ones; ++i)
    {
        const unsigned c = *p;
        if (c < 0x80 || c > 0xBF)
        {
            // A terminator ends the text: leave the cursor on it so the caller sees the end.
            if (c != 0)
                ++p;
            *cursor = reinterpret_cast<const char*>(p);
            return -1;
        }
        value = (value << 6) | (c & 0x3F);
        ++p;
    }
    *cursor = reinterpret_cast<const char*>(p);
    return static_cast<int32_t>(value);
}

bool IsValidUtf8(const char* s)
{
    if (!s)
        return true;
    while (*s)
    {
        if (Utf8Decode(&s) < 0)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// String

String::String()
{
    // Even an empty text gets a 256-byte block, so data can be read and written straight away.
    Reserve(0);
}

String::String(const char* text, int count)
{
    // A given count is not checked against the text, so the caller guarantees that many readable
    // bytes. Any other count of zero or less yields the empty text.
    if (count == kWhole)
    {
        const uint64_t n = SafeStrLen(text);
        Reserve(n);
        ZelMemcpy(data, text, n);
        data[n] = 0;
        return;
    }
    // A null text has no bytes to copy whatever count says.
    const uint64_t n = (text && count > 0) ? static_cast<uint64_t>(count) : 0;
    Reserve(n);
    ZelMemcpy(data, text, n);
    data[n] = 0;
}

String::String(const String& other) : String(other.data)
{
}

String::String(String&& other) noexcept : data(other.data), capacity(other.capacity)
{
    other.data = gNoBlock;
    other.capacity = 0;
}

String::String(int value)
{
    Reserve(0);
    SetInt(value);
}

String::~String()
{
    // Ownership is told by capacity, not by the pointer: a moved-from object points at static
    // storage that must not be freed.
    if (capacity)
        ZelFree(data);
    data = nullptr;
    capacity = 0;
}

String& String::operator=(const char* text)
{
    const uint64_t n = SafeStrLen(text);
    if (InBlock(*this, text))
    {
        // Assigning a tail of our own text: the block is big enough already, bytes only move down.
        ZelMemmove(data, text, n + 1);
        return *this;
    }
    if (capacity < n + 1)
    {
        // The old text is not needed, so drop it rather than copy it into the new block.
        if (capacity)
            ZelFree(data);
        data = nullptr;
        capacity = 0;
    }
    // Allocates if the block was just dropped and otherwise returns at once, since the capacity
    // already suffices.
    Reserve(n);
    ZelMemcpy(data, text, n);
    data[n] = 0;
    return *this;
}

String& String::operator=(const String& other)
{
    if (this != &other)
        *this = other.data;
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    if (this != &other)
    {
        // The two blocks trade places, so nothing is freed here; the old one goes when other is
        // destroyed or reassigned.
        char* d = data;
        const uint64_t c = capacity;
        data = other.data;
        capacity = other.capacity;
        other.data = d ? d : gNoBlock;
        other.capacity = d ? c : 0;
    }
    return *this;
}

void String::Reserve(uint64_t n)
{
    // Rounds up to a multiple of 256 that still has room for the terminator: n = 255 gives 256, n
    // = 256 gives 512.
    const uint64_t size = (n + 256) & ~static_cast<uint64_t>(255);
    if (!data)
    {
        data = static_cast<char*>(ZelMalloc(size));
        capacity = size;
        data[0] = 0;
        return;
    }
    if (capacity >= n + 1)
        return;
    char* block = static_cast<char*>(ZelMalloc(size));
    // The text has to be copied before the old block is released. A capacity of 0 marks static
    // storage, which is left alone.
    ZelMemcpy(block, data, SafeStrLen(data) + 1);
    if (capacity)
        ZelFree(data);
    data = block;
    capacity = size;
}

void String::SetInt(int value)
{
    char buf[32];
    DecimalText(value, buf);
    *this = buf;
}

String& String::operator+=(char c)
{
    // The length is measured first because the new character overwrites the terminator.
    const uint64_t len = SafeStrLen(data);
    Reserve(len + 1);
    data[len] = c;
    data[len + 1] = 0;
    return *this;
}

String& String::operator+=(const char* text)
{
    AppendBytes(text, SafeStrLen(text));
    return *this;
}

String& String::operator+=(int value)
{
    char buf[32];
    DecimalText(value, buf);
    return *this += buf;
}

void String::AppendBytes(const char* bytes, uint64_t count)
{
    if (!bytes || count == 0)
        return;
    const uint64_t len = SafeStrLen(data);
    // The bytes may be part of this very text; growing frees the old block, so keep an offset
    // and find them again in the new one.
    const bool own = InBlock(*this, bytes);
    const uint64_t offset = own ? static_cast<uint64_t>(bytes - data) : 0;
    Reserve(len + count);
    if (own)
        bytes = data + offset;
    ZelMemmove(data + len, bytes, count);
    data[len + count] = 0;
}

// Returns the number of bytes written, or 0 when the value does not fit. The loop below finds the
// highest set bit, which decides the length.
int String::AppendUtf8(uint32_t codePoint)
{
    if (codePoint < 0x80)
    {
        *this += static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint > 0x7FFFFFFFu)
        return 0; // six bytes carry at most 31 bits
    int high = 31;
    while (!(codePoint & (1u << high)))
        --high;
    // Each byte after the second adds five payload bits, which gives this formula. For 0x20AC the
    // highest bit is 13, so k = 17 / 5 = 3 and the bytes are E2 82 AC. Bit 10 still gives 2 bytes
    // and bit 11 gives 3.
    const int k = (high + 4) / 5;
    static const unsigned char kPrefix[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    char buf[6];
    buf[0] = static_cast<char>(kPrefix[k] | (codePoint >> (6 * (k - 1))));
    for (int i = 1; i < k; ++i)
        buf[i] = static_cast<char>(0x80 | ((codePoint >> (6 * (k - 1 - i))) & 0x3F));
    AppendBytes(buf, static_cast<uint64_t>(k));
    return k;
}

int String::CompareNoCase(const char* text) const
{
    // Empty texts are settled here so that they sort before everything else. The signed byte
    // comparison would put an empty text after one that starts with a byte of 0x80 or more.
    const bool selfEmpty = data[0] == 0;
    const bool textEmpty = !text || text[0] == 0;
    if (textEmpty)
        return selfEmpty ? 0 : 1;
    if (selfEmpty)
        return -1;
    return StrCompareNoCase(data, text);
}

// Counts from 1 for the last character: in "abc" 1 gives c and 3 gives a. 0 reads the terminator,
// and positions outside the text also give 0.
char String::GetCharFromEnd(int n) const
{
    const int len = Length();
    if (n < 0 || n > len)
        return 0;
    return data[len - n];
}

String String::Upper() const
{
    String r(*this);
    for (char* p = r.data; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    return r;
}

String String::Lower() const
{
    String r(*this);
    for (char* p = r.data; *p; ++p)
        *p = FoldAscii(*p);
    return r;
}

String String::Left(int n) const
{
    if (n <= 0)
        return String();
    const int len = Length();
    // The constructor does not check count, so n is limited to the length here.
    return String(data, n < len ? n : len);
}

String String::Right(int n) const
{
    if (n <= 0)
        return String();
    const int len = Length();
    if (n >= len)
        return String(*this);
    return String(data + (len - n));
}

// Returns the overlap of the window with the text, so a negative start uses up part of count:
// Mid(-2, 5) of "abcdef" is "abc". The sum is taken in 64 bits so that a large start plus count
// cannot overflow.
String String::Mid(int start, int count) const
{
    const int64_t len = Length();
    int64_t first = start;
    int64_t end = static_cast<int64_t>(start) + count; // one past the window
    if (first < 0)
        first = 0;
    if (end > len)
        end = len;
    if (end <= first)
        return String();
    return String(data + first, static_cast<int>(end - first));
}

// Unlike the version with a count, a negative start simply returns the whole text. A start equal
// to the length gives the empty text through Right(0).
String String::Mid(int start) const
{
    const int len = Length();
    if (start > len)
        return String();
    if (start < 0)
        return String(*this);
    return Right(len - start);
}

String String::RemoveRight(int n) const
{
    // Removing more than there is makes keep negative, which Left turns into the empty text. A
    // negative n keeps everything, because Left stops at the length.
    const int64_t keep = static_cast<int64_t>(Length()) - n;
    return Left(keep > INT_MAX ? INT_MAX : static_cast<int>(keep));
}

// Swaps single bytes, so multi-byte UTF-8 characters do not survive it.
String String::Reverse() const
{
    String r(*this);
    const int len = r.Length();
    for (int i = 0, j = len - 1; i < j; ++i, --j)
    {
        const char t = r.data[i];
        r.data[i] = r.data[j];
        r.data[j] = t;
    }
    return r;
}

// Repeats fill from its first byte until width bytes are reached: "ab" padded with "xyz" to 7 is
// "abxyzxy". A text already that long comes back whole, or shortened to width when cut is set.
String String::Pad(const char* fill, int width, bool cut) const
{
    const int len = Length();
    if (len < width)
    {
        const uint64_t fillLen = SafeStrLen(fill);
        String r(*this);
        if (fillLen == 0)
            return r;
        r.Reserve(static_cast<uint64_t>(width));
        for (int i = len, k = 0; i < width; ++i)
        {
            r.data[i] = fill[k];
            if (static_cast<uint64_t>(++k) == fillLen)
                k = 0;
        }
        r.data[width] = 0;
        return r;
    }
    return cut ? Left(width) : String(*this);
}

String String::TrimLeft(const char* set) const
{
    const char* p = data;
    while (InSet(set, *p))
        ++p;
    return String(p);
}

String String::TrimRight(const char* set) const
{
    int len = Length();
    // Checking len first keeps the index from going below 0 when every byte is in the set.
    while (len > 0 && InSet(set, data[len - 1]))
        --len;
    return String(data, len);
}

String String::Trim() const
{
    return TrimLeft(" \t").TrimRight(" \t");
}

int String::SpanIncluding(const char* set, int start) const
{
    const int len = Length();
    // The start is clamped before it is used as an index. The scan needs no upper bound, since the
    // terminator is never in a set.
    if (start < 0)
        start = 0;
    if (start >= len)
        return 0;
    int n = 0;
    while (InSet(set, data[start + n]))
        ++n;
    return n;
}

int String::SpanIncludingFromEnd(const char* set) const
{
    const int len = Length();
    int n = 0;
    while (n < len && InSet(set, data[len - 1 - n]))
        ++n;
    return n;
}

int String::Find(const char* text, int start, bool caseSensitive) const
{
    const int64_t n = static_cast<int64_t>(SafeStrLen(text));
    // An empty pattern counts as not found. Split depends on this to leave its loop when the
    // separator is empty.
    if (n == 0)
        return -1;
    const int64_t len = Length();
    // The bound guarantees n bytes from i onwards for MatchBytes, and 64-bit arithmetic keeps i +
    // n from overflowing.
    for (int64_t i = start < 0 ? 0 : start; i + n <= len; ++i)
    {
        if (MatchBytes(data + i, text, static_cast<uint64_t>(n), caseSensitive))
            return static_cast<int>(i);
    }
    return -1;
}

int String::FindChar(char c, int start) const
{
    const int len = Length();
    if (start < 0)
        start = 0;
    // Searching for the zero character finds the terminator, so the answer is the length unless
    // start lies beyond it.
    if (c == 0)
        return start <= len ? len : -1;
    for (int i = start; i < len; ++i)
        if (data[i] == c)
            return i;
    return -1;
}

bool String::ContainsChar(char c, bool caseSensitive) const
{
    if (c == 0)
        return false;
    const char text[2] = {c, 0};
    return Find(text, 0, caseSensitive) >= 0;
}

String String::Replace(const char* oldText, const char* newText, bool caseSensitive) const
{
    const uint64_t oldLen = SafeStrLen(oldText);
    if (oldLen == 0)
        return String(*this);
    const uint64_t len = SafeStrLen(data);
    String r;
    uint64_t i = 0;
    while (i < len)
    {
        // Matching runs over the original text while the result grows separately, so inserted text
        // is never searched again: replacing "a" by "aa" in "aaa" gives six letters and stops.
        // Matches do not overlap; "aa" to "b" turns "aaa" into "ba".
        if (i + oldLen <= len && MatchBytes(data + i, oldText, oldLen, caseSensitive))
        {
            r += newText;
            i += oldLen;
        }
        else
        {
            r += data[i];
            ++i;
        }
    }
    return r;
}

// Keeps the final backslash, so GetPath followed by GetFileName always rebuilds the text:
// "dir\a.txt" splits into "dir\" and "a.txt". Without a backslash the path is empty and the file
// name is everything. Forward slashes do not separate.
String String::GetPath() const
{
    for (int i = Length() - 1; i >= 0; --i)
        if (data[i] == '\\')
            return String(data, i + 1);
    return String();
}

String String::GetFileName() const
{
    for (int i = Length() - 1; i >= 0; --i)
        if (data[i] == '\\')
            return String(data + i + 1);
    return String(*this);
}

String String::Hex(uint64_t value, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[17];
    int n = 0;
    // Digits come out lowest first and are reversed below. Looping at least once makes 0 print as
    // "0"; a 64-bit value needs at most 16 digits.
    do
    {
        tmp[n++] = digits[value & 15];
        value >>= 4;
    } while (value);
    String r;
    while (n)
        r += tmp[--n];
    return r;
}

// The pattern is an optional + or ++ followed by single-digit fields separated by dots: minimum
// integer digits, minimum decimals, maximum decimals. With only two fields the second is the
// maximum. "1.2.4" prints 3.5 as 3.50, and "2.3" prints it as 03.5. One + marks values above zero,
// ++ marks zero as well.
String String::FormatDouble(const char* pattern, double x)
{
    const char* p = pattern ? pattern : "";
    int plusMode = 0;
    if (p[0] == '+' && p[1] == '+')
    {
        plusMode = 2;
        p += 2;
    }
    else if (p[0] == '+')
    {
        plusMode = 1;
        ++p;
    }
    int field[3] = {-1, -1, -1};
    int k = 0;
    bool valid = true;
    for (; *p; ++p)
    {
        if (*p == '.')
        {
            // A third dot ends the pattern, which also keeps k inside the array. Characters that
            // are neither digits nor dots are skipped.
            if (++k == 3)
                break;
        }
        else if (*p >= '0' && *p <= '9')
        {
            if (field[k] >= 0)
            {
                valid = false; // fields are single digits; a longer one is not a pattern we know
                break;
            }
            field[k] = *p - '0';
        }
    }
    // These defaults apply to fields left out and to a malformed pattern as a whole; the plus mode
    // read earlier still counts.
    int intDigits = 1, minDec = 0, maxDec = 5;
    if (valid)
    {
        if (field[0] >= 0)
            intDigits = field[0];
        if (field[2] >= 0)
        {
            maxDec = field[2];
            if (field[1] >= 0)
                minDec = field[1];
        }
        else if (field[1] >= 0)
            maxDec = field[1];
    }

    if (std::isnan(x))
        return String("nan");
    if (std::isinf(x))
        return String(x < 0 ? "-inf" : "inf");

    String r;
    // When the minimum exceeds the maximum, the minimum wins.
    const int prec = minDec > maxDec ? minDec : maxDec;
    if (prec == 0)
    {
        // Adding half and truncating rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        // The result is held to the 32-bit range, so 1e12 prints as 2147483647. The clamp precedes
        // the cast because converting an out-of-range double is undefined.
        const double rounded = x >= 0 ? x + 0.5 : x - 0.5;
        int64_t n;
        if (rounded >= 2147483647.0)
            n = INT32_MAX;
        else if (rounded <= -2147483648.0)
            n = INT32_MIN;
        else
            n = static_cast<int32_t>(rounded);
        // The sign follows the rounded number, so 0.3 under a single + prints 0 without a plus.
        if ((plusMode == 2 && n >= 0) || (plusMode == 1 && n > 0))
            r += '+';
        char buf[32];
        DecimalText(n, buf, intDigits);
        r += buf;
        return r;
    }

    // Nudge away from zero so a value printed just below a rounding boundary rounds the way the
    // decimal text it came from suggests; a value this close to zero is zero.
    if (x < -1e-10)
        x -= 1e-10;
    else if (x > 1e-10)
        x += 1e-10;
    else
        x = 0.0;

    // to_chars prints with '.' whatever the process locale is.
    char buf[400];
    // to_chars writes no terminator, so one byte is held back for it. The largest double has 309
    // integer digits and prec is at most 9, which fits the buffer.
    const auto res = std::to_chars(buf, buf + sizeof(buf) - 1, x, std::chars_format::fixed, prec);
    if (res.ec != std::errc())
        return r;
    *res.ptr = 0;
    const char* digits = buf;
    const bool negative = *digits == '-';
    if (negative)
        ++digits;
    int point = 0;
    while (digits[point] && digits[point] != '.')
        ++point;
    const char* decimals = digits[point] == '.' ? digits + point + 1 : digits + point;
    int decCount = static_cast<int>(SafeStrLen(decimals));

    const char* intStart = digits;
    int intCount = point;
    // Drops leading zeros beyond the requested digits; with 0 integer digits 0.5 prints as .5.
    // Numbers that are too short are padded further down.
    while (intCount > intDigits && *intStart == '0')
    {
        ++intStart;
        --intCount;
    }
    // The text was printed with the full precision; trailing zeros are cut back here, but never
    // below the minimum.
    while (decCount > minDec && decimals[decCount - 1] == '0')
        --decCount;

    if (negative)
        r += '-';
    else if ((plusMode == 2 && x >= 0) || (plusMode == 1 && x > 0))
        r += '+';
    for (int i = intCount; i < intDigits; ++i)
        r += '0';
    r.AppendBytes(intStart, static_cast<uint64_t>(intCount));
    if (decCount > 0)
    {
        r += '.';
        r.AppendBytes(decimals, static_cast<uint64_t>(decCount));
    }
    return r;
}

// Splits this text at a delimiter outside quotes and removes the token from it. On "a,b,c" with
// kTokenReturnFirst it returns "a" and leaves "b,c"; without the flag it returns "b,c" and leaves
// "a". If no delimiter qualifies the result is empty and the text stays, except that doubled
// delimiters have already been reduced to one.
String String::ExtractToken(const char* delimiters, const char* quotes, int flags)
{
    if (IsEmpty())
        return String();
    const char* q = quotes ? quotes : "";
    int depth = 0;
    uint64_t qi = 0;
    uint64_t len = SafeStrLen(data);
    for (uint64_t i = 0; i < len; ++i)
    {
        const char c = data[i];
        const bool delimiter = InSet(delimiters, c);
        // A doubled delimiter stands for one literal character: "a,,b,c" first shrinks to "a,b,c",
        // and the split then happens at the next comma, giving "a,b" and "c".
        if (delimiter && (flags & kTokenDoubledDelimiter) && data[i + 1] == c)
        {
            // Drop the second of the pair; the loop then steps past the one that stays.
            ZelMemmove(data + i + 1, data + i + 2, len - (i + 2) + 1);
            --len;
            continue;
        }
        if (delimiter && depth == 0)
        {
            String token;
            if (flags & kTokenReturnFirst)
            {
                token = String(data, static_cast<int>(i));
                // Moves len - i bytes: the rest after the delimiter plus the terminator.
                ZelMemmove(data, data + i + 1, len - i);
            }
            else
            {
                // The tail is copied out before the terminator written next cuts the text at the
                // delimiter.
                token = String(data + i + 1);
                data[i] = 0;
            }
            return token;
        }
        if (depth > 0)
        {
            // q ^ 1 is at most the quote text's length, so it reads the terminator at worst.
            const char open = q[qi];
            const char close = q[qi ^ 1];
            // Inside a quote depth is at least 1, so delimiters there are passed over: with quotes
            // "()" the text "a(b,c),d" splits at the second comma. At depth 1 the closing
            // character is tested first, so a pair of two equal characters closes on its second
            // occurrence instead of nesting.
            if (depth & 1)
            {
                if (c == close)
                    --depth;
                else if (c == open)
                    ++depth;
            }
            else
            {
                if (c == open)
                    ++depth;
                else if (c == close)
                    --depth;
            }
        }
        else
        {
            // quotes lists pairs side by side, so an opening character sits at an even index and
            // its partner at the next one: 0 pairs with 1, 2 with 3. The quote characters stay in
            // the token.
            for (uint64_t j = 0; q[j]; ++j)
            {
                if (q[j] == c)
                {
                    qi = j;
                    depth = 1;
                    break;
                }
            }
        }
    }
    return String();
}

String operator+(const String& a, const char* b)
{
    String r(a);
    r += b;
    return r;
}

String operator+(const String& a, const String& b)
{
    String r(a);
    r += b.data;
    return r;
}

String operator+(const String& a, int b)
{
    String r(a);
    r += b;
    return r;
}

String operator+(const char* a, const String& b)
{
    String r(a);
    r += b.data;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Strings

Strings::Strings(const Strings& other)
{
    AddAll(other);
}

Strings::~Strings()
{
    // The entries release their own blocks first; ZelFree then returns only the array. A list that
    // never grew passes null, which free accepts.
    Clear();
    ZelFree(items);
    items = nullptr;
    capacity = 0;
}

Strings& Strings::operator=(const Strings& other)
{
    if (this != &other)
    {
        Clear();
        AddAll(other);
    }
    return *this;
}

void Strings::Clear()
{
    // The array is raw memory, so destructors are called by hand. The block and its capacity stay
    // for later use.
    while (count)
        items[--count].~String();
}

void Strings::AddAll(const Strings& other)
{
    const uint64_t n = other.count; // other may be this list
    // Reserving for all entries at once means the Add calls below do not reallocate.
    Reserve(count + n);
    for (uint64_t i = 0; i < n; ++i)
        Add(other.items[i].data);
}

void Strings::Add(const char* text)
{
    // Growing moves the entries bitwise, so a text taken from one of them stays valid.
    Reserve(count + 1);
    // Placement new, because the slot is raw memory without a String to assign to.
    new (&items[count]) String(text);
    ++count;
}

void Strings::AddEmpty(uint64_t n)
{
    Reserve(count + n);
    for (uint64_t i = 0; i < n; ++i)
    {
        new (&items[count]) String();
        ++count;
    }
}

void Strings::Reserve(uint64_t n)
{
    if (capacity >= n)
        return;
    const uint64_t cap = (n + 255) / 256 * 256;
    auto* block = static_cast<String*>(ZelMalloc(cap * sizeof(String)));
    // The entries change address without constructors or destructors running: the new array takes
    // over their text blocks, and only the old array is freed. Destroying the old entries as well
    // would free those texts twice.
    ZelMemcpy(block, items, count * sizeof(String));
    ZelFree(items);
    items = block;
    capacity = cap;
}

void Strings::RemoveAt(uint64_t index)
{
    if (index >= count)
        return;
    items[index].~String();
    // Later entries slide down bitwise over the destroyed one, so their indexes drop by one. The
    // leftover last slot must not be destroyed, and lowering count puts it out of reach.
    ZelMemmove(&items[index], &items[index + 1], (count - index - 1) * sizeof(String));
    --count;
}

int64_t Strings::Find(const char* text, uint64_t start, bool caseSensitive) const
{
    for (uint64_t i = start; i < count; ++i)
    {
        const bool equal =
            caseSensitive ? StrCompare(items[i].data, text) == 0 : items[i].CompareNoCase(text) == 0;
        if (equal)
            return static_cast<int64_t>(i);
    }
    return -1;
}

// Returns the index of the first equal entry, or of the new one if there was none.
int64_t Strings::AddUnique(const char* text, bool caseSensitive)
{
    const int64_t i = Find(text, 0, caseSensitive);
    if (i >= 0)
        return i;
    Add(text);
    return static_cast<int64_t>(count - 1);
}

void Strings::TrimAll()
{
    for (uint64_t i = 0; i < count; ++i)
        items[i] = items[i].Trim();
}

void Strings::RemoveEmpty()
{
    uint64_t kept = 0;
    for (uint64_t i = 0; i < count; ++i)
    {
        if (items[i].IsEmpty())
        {
            items[i].~String();
            continue;
        }
        // Packs the survivors towards the front: in "a", "", "b" the third entry moves to index 1
        // and count becomes 2. The target slot was destroyed or already moved away, so overwriting
        // it loses nothing.
        if (kept != i)
            ZelMemcpy(&items[kept], &items[i], sizeof(String));
        ++kept;
    }
    count = kept;
}

String Strings::Join(const char* separator, bool trailing) const
{
    String r;
    for (uint64_t i = 0; i < count; ++i)
    {
        if (i)
            r += separator;
        r += items[i].data;
    }
    // This also holds for an empty list, where the result is just the separator.
    if (trailing)
        r += separator;
    return r;
}

// Appends the parts to the existing entries and returns how many were added. Empty parts are kept:
// "a,,b" adds "a", "" and "b" and returns 3, and a separator at the end adds an empty last part.
// Empty text adds nothing.
int Strings::Split(const char* text, const char* separator)
{
    if (SafeStrLen(text) == 0)
        return 0;
    // A private copy: the text may belong to one of our own entries.
    String rest(text);
    const int sepLen = static_cast<int>(SafeStrLen(separator));
    int parts = 0;
    for (;;)
    {
        const int at = rest.Find(separator, 0, true);
        if (at < 0)
            break;
        Add(rest.Left(at).data);
        ++parts;
        rest = rest.Mid(at + sepLen);
    }
    // Whatever follows the last separator is a part too, which is why the return value is one
    // above the number of separators found.
    Add(rest.data);
    return parts + 1;
}
