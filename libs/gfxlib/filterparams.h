// Typed filter parameters: the definitions parsed from a parameter definition text and the
// value blob that holds the current value of every parameter. Parameters are found by
// name ignoring ASCII case; every accessor given an index outside the list answers a
// neutral value, so a missing parameter reads as 0.
#pragma once

#include <cstdint>

#include "libs/gfxlib/valuearray.h"
#include "zel/ptrlist.h"
#include "zel/zelgeometry.h"
#include "zel/bytebuffer.h"
#include "zel/zelstring.h"

// Parameter type numbers, in the order of their keywords.
enum FilterParamType : int32_t
{
    kParamUnknown = -1,
    kParamInt = 0,
    kParamPct = 1,
    kParamBool = 2,
    kParamSeed = 3,
    kParamAngle = 4,
    kParamOpt = 5,
    kParamColor = 6,
    kParamDouble = 7,
    kParamPos = 8,
    kParamFont = 9,
    kParamText = 10,
    kParamAspectRatio = 11,
    kParamHistogram = 12,
    kParamGuiLabel = 13
};

struct FilterFont
{
    String name{"Arial"};
    int32_t size = 25;
    uint32_t color = 0xFFFFFF;
    uint32_t color2 = 0;
    uint32_t color3 = 0;
};

class FilterParams
{
public:
    ByteBuffer values;
    String definition;
    ValueArray<int32_t> types;
    Strings names;
    DynList<Strings> keys;
    DynList<Strings> keyValues;

    FilterParams();
    explicit FilterParams(const char* definitionText);
    FilterParams(const FilterParams&) = delete;
    FilterParams& operator=(const FilterParams&) = delete;
    virtual ~FilterParams();

    void Define(const char* definitionText);
    void Clear();

    int Count() const { return static_cast<int>(names.Count()); }
    int GetType(int i) const { return InRange(i) ? types[static_cast<uint64_t>(i)] : kParamUnknown; }
    int FindParam(const char* name) const;

    int32_t GetInt(int i, int32_t scale = 0) const;
    void SetInt(int i, int32_t value);
    double GetDouble(int i, double scale = 0) const;
    void SetDouble(int i, double value);
    IntPoint GetPos(int i, int32_t width = 0, int32_t height = 0) const;
    void SetPos(int i, int32_t x, int32_t y);
    String GetText(int i) const;
    void SetText(int i, const char* text);
    bool GetFont(int i, FilterFont& font) const;
    void GetAspectRatio(int i, int32_t& mode, double& ratio) const;
    bool GetHistogram(int i, int32_t levels[3]) const;

    int GetKeyIndex(int i, const char* key) const;
    String GetKeyText(int i, const char* key, const char* defaultText) const;
    int32_t GetKeyInt(int i, const char* key, int32_t defaultValue) const;
    double GetKeyDouble(int i, const char* key, double defaultValue) const;
    IntPoint GetKeyPos(int i, const char* key, int32_t defaultX, int32_t defaultY) const;

    String GetValueText(int i) const;
    String ToString(const char* include = nullptr, const char* exclude = nullptr) const;
    uint32_t GetValuesHash() const;

    // Conveniences for the filters, which read their settings by name at each use.
    int32_t GetInt(const char* name, int32_t scale = 0) const { return GetInt(FindParam(name), scale); }
    double GetDouble(const char* name, double scale = 0) const { return GetDouble(FindParam(name), scale); }

    static int32_t ParseIntValue(const char* text);
    static double ParseDoubleValue(const char* text);
    static IntPoint ParsePosText(const char* text);
    static void ParseAspectText(const char* text, int32_t& mode, double& ratio);
    static String EscapeValue(const char* text);
    static String PosToText(int32_t x, int32_t y);
    static String FontToText(const FilterFont& font);
    static String IntsToText(const int32_t* values, int count);
    static String AspectToText(double ratio, int32_t mode);

private:
    bool InRange(int i) const { return i >= 0 && static_cast<uint64_t>(i) < names.Count(); }
    void ParseDefinition(const char* text);
    // Byte offset of parameter i's value in the blob and its size; -1 when outside.
    int64_t ValueOffset(int i) const;
    uint64_t ValueSize(int i, uint64_t offset) const;
    int32_t ReadInt32At(uint64_t offset) const;
    double ReadDoubleAt(uint64_t offset) const;
    bool WriteAt(int i, const void* bytes, uint64_t count);
    int32_t StoredInt(int i) const;
    double StoredDouble(int i) const;
};
