// The parsed form of a filter's description text: id, name, parameter definitions,
// inputs, resource images, accepted pixel formats and the run flags. The built-in name
// tables (textures, blend modes) that descriptions may splice in live here too.
#pragma once

#include <cstdint>
#include <vector>

#include "zel/pixelformat.h"
#include "zel/zelstring.h"

// Flag bits of FilterInfo::flags.
enum FilterInfoFlags : uint8_t
{
    kFilterAnimated = 0x01,
    kFilterMasking = 0x02,
    kFilterColorsOnly = 0x04,
    kFilterNoThreading = 0x08,
    kFilterNoBlockPartition = 0x10,
    kFilterOverPartition = 0x20,
    kFilterCustomPartition = 0x40,
    kFilterGuiDependsOnParams = 0x80
};

class FilterInfo
{
public:
    uint32_t id = 0;
    String name;
    String params;
    Strings inputNames;
    Strings outputNames;
    Strings resourceImages;
    Strings bitsPerChannel;
    Strings colorModels;
    int32_t precopyInput = -1;
    uint32_t uniqueInputs = 0;
    uint8_t flags = 0;
    // One entry per (colour model, depth) pair, grouped by model, and a terminating entry of
    // type 29 without a format word.
    std::vector<PixelFormat> formats;

    explicit FilterInfo(const char* description = nullptr);
    FilterInfo(const FilterInfo&) = delete;
    FilterInfo& operator=(const FilterInfo&) = delete;

    static PixelFormat FormatFor(const char* colourModel, const char* depth);
    static String TextureNames(bool withPrefix);
    static String BlendModeNames();

    static constexpr int kTextureCount = 9;
    static constexpr int kBlendModeCount = 17;
    static const char* const kTextureNames[kTextureCount];
    static const char* const kBlendModeNames[kBlendModeCount];

private:
    void Parse(const char* description);
    void ApplyRecord(const String& key, const String& value, bool& sawInputs);
    void ApplyFlag(const String& key);
    int32_t FindInput(const char* inputName) const;
};

// Splits at every occurrence of one separator byte; empty parts are kept.
void SplitAt(const char* text, char separator, Strings& out);
