// The framework's own byte string and string list, the C-string helpers that accept null,
// UTF-8 helpers and the number formatter.
// Case-insensitive operations fold only A-Z; comparisons take bytes as signed values, so
// bytes 0x80-0xFF order before the terminator.
#pragma once

#include <cstdint>

#include "zel/zelmem.h"

uint64_t SafeStrLen(const char* s);
int StrCompare(const char* a, const char* b);
int StrCompareNoCase(const char* a, const char* b);
bool MatchBytes(const char* a, const char* b, uint64_t n, bool exact);

// Returns the next code point or -1 and advances the cursor.
int32_t Utf8Decode(const char** cursor);
bool IsValidUtf8(const char* s);

class String
{
public:
    // The text with its terminator; never null while the String lives.
    char* data = nullptr;
    uint64_t capacity = 0;

    static constexpr int kWhole = 0x7fffffff;

    String();
    String(const char* text, int count = kWhole);
    String(const String& other);
    String(String&& other) noexcept;
    explicit String(int value);
    ~String();

    String& operator=(const char* text);
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;

    const char* c_str() const { return data; }
    operator const char*() const { return data; }
    int Length() const { return static_cast<int>(SafeStrLen(data)); }
    bool IsEmpty() const { return data[0] == 0; }

    // Makes room for a text of n bytes (plus terminator); capacity never shrinks.
    void Reserve(uint64_t n);

    void SetInt(int value);
    String& operator+=(char c);
    String& operator+=(const char* text);
    String& operator+=(const String& text) { return *this += text.data; }
    String& operator+=(int value);
    int AppendUtf8(uint32_t codePoint);
    // Appends count bytes as they are (NUL bytes included).
    void AppendBytes(const char* bytes, uint64_t count);

    bool operator==(const char* text) const { return StrCompare(data, text) == 0; }
    bool operator==(const String& other) const { return StrCompare(data, other.data) == 0; }
    bool operator!=(const char* text) const { return StrCompare(data, text) != 0; }
    bool operator!=(const String& other) const { return StrCompare(data, other.data) != 0; }
    int CompareNoCase(const char* text) const;
    bool EqualsNoCase(const char* text) const { return CompareNoCase(text) == 0; }

    char* operator[](int i) const { return data + i; }
    char* operator[](int64_t i) const { return data + i; }
    char* operator[](uint64_t i) const { return data + i; }
    char GetCharFromEnd(int n) const;

    String Upper() const;
    String Lower() const;
    String Left(int n) const;
    String Right(int n) const;
    String Mid(int start, int count) const;
    String Mid(int start) const;
    String RemoveRight(int n) const;
    String Reverse() const;
    String Pad(const char* fill, int width, bool cut) const;
    String TrimLeft(const char* set = " \t") const;
    String TrimRight(const char* set = " \t") const;
    String Trim() const;
    int SpanIncluding(const char* set, int start = 0) const;
    int SpanIncludingFromEnd(const char* set) const;
    int Find(const char* text, int start = 0, bool caseSensitive = true) const;
    int FindChar(char c, int start = 0) const;
    bool Contains(const char* text, bool caseSensitive = true) const { return Find(text, 0, caseSensitive) >= 0; }
    bool ContainsChar(char c, bool caseSensitive = true) const;
    String Replace(const char* oldText, const char* newText, bool caseSensitive = true) const;
    String GetPath() const;
    String GetFileName() const;

    static String Hex(uint64_t value, bool upper = true);
    static String FormatDouble(const char* pattern, double x);

    // Flag bits of ExtractToken.
    enum
    {
        kTokenDoubledDelimiter = 1, // a doubled delimiter stands for one literal delimiter
        kTokenReturnFirst = 2       // return the text before the delimiter, keep the rest
    };
    String ExtractToken(const char* delimiters, const char* quotes, int flags);
};

String operator+(const String& a, const char* b);
String operator+(const String& a, const String& b);
String operator+(const String& a, int b);
String operator+(const char* a, const String& b);

class Strings
{
public:
    String* items = nullptr;
    uint64_t count = 0;
    uint64_t capacity = 0;

    Strings() = default;
    Strings(const Strings& other);
    ~Strings();
    Strings& operator=(const Strings& other);

    String& operator[](uint64_t i) const { return items[i]; }
    uint64_t Count() const { return count; }

    void Clear();
    void AddAll(const Strings& other);
    void Add(const char* text);
    void Append(const char* text) { Add(text); }
    void AddEmpty(uint64_t n);
    void Reserve(uint64_t n);
    void RemoveAt(uint64_t index);
    int64_t Find(const char* text, uint64_t start = 0, bool caseSensitive = true) const;
    int64_t AddUnique(const char* text, bool caseSensitive = true);
    void TrimAll();
    void RemoveEmpty();
    String Join(const char* separator, bool trailing = false) const;
    int Split(const char* text, const char* separator);
};
