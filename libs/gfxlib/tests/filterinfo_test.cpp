/*
 * Checks how a description string is parsed into a FilterInfo: input names, precopy and unique
 * inputs, id, flags, parameter text and pixel formats. Describe builds the record string that the
 * constructor reads, and Joined flattens a name list into one string for comparison. The order of
 * records matters in some cases, so the same records are also tried the other way round.
 */
#include "libs/gfxlib/filterinfo.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Builds a description from "key=value" and "flag" items.
std::string Describe(std::initializer_list<const char*> items)
{
    std::string d;
    for (const char* item : items)
    {
        // Byte 1 leads a record and byte 2 parts key from value. The split is at the first '=', so
        // later ones stay in the value: "params=opt Mode; items=x" gives the key "params" and the
        // value "opt Mode; items=x".
        d += '\x01';
        std::string s(item);
        size_t eq = s.find('=');
        d += eq == std::string::npos ? s : s.substr(0, eq) + '\x02' + s.substr(eq + 1);
    }
    return d;
}

std::string Joined(const Strings& list)
{
    // An empty list gives an empty string, which is what the input_num=0 case compares with.
    std::string r;
    for (uint64_t i = 0; i < list.Count(); i++)
    {
        if (i) r += ',';
        r += list[i].c_str();
    }
    return r;
}
} // namespace

TEST(FilterInfo, InputsPrecopyAndUniqueMasks)
{
    // Input numbers count from 0: unique_nrs=0|1 sets bits 0 and 1, giving 0x3, but gives 0 when
    // it stands before input_num. With three inputs precopy_nr=3 is out of range and leaves -1.
    // Explicit names follow numbered ones, and "Input 1" appears alone when no record speaks of
    // inputs.
    const struct
    {
        std::string description;
        const char* inputs;
        int32_t precopy;
        uint32_t unique;
    } cases[] = {
        {"", "Input 1", -1, 0},
        {Describe({"input_num=0"}), "", -1, 0},
        {Describe({"input_num=2", "unique_nrs=0|1"}), "Input 1,Input 2", -1, 0x3},
        {Describe({"unique_nrs=0|1", "input_num=2"}), "Input 1,Input 2", -1, 0},
        {Describe({"input_names=Base|Top|Mask", "precopy_name=Top", "unique_names=Mask|mask"}),
         "Base,Top,Mask", 1, 0x4},
        {Describe({"input_num=3", "precopy_nr=2"}), "Input 1,Input 2,Input 3", 2, 0},
        {Describe({"input_num=3", "precopy_nr=3", "allunique"}), "Input 1,Input 2,Input 3", -1, 0xFFFFFFFF},
        {Describe({"input_num=1", "input_names=Extra"}), "Input 1,Extra", -1, 0},
    };
    for (const auto& c : cases)
    {
        FilterInfo info(c.description.c_str());
        EXPECT_EQ(Joined(info.inputNames), c.inputs) << c.description;
        EXPECT_EQ(info.precopyInput, c.precopy) << c.description;
        EXPECT_EQ(info.uniqueInputs, c.unique) << c.description;
        EXPECT_EQ(Joined(info.outputNames), "Output 1");
    }
}

TEST(FilterInfo, RecordsFlagsAndSplices)
{
    // Keys match in any case with blanks around them, "animated=" sets its flag despite the empty
    // value, and the unknown key adds no flag.
    std::string d = Describe({" ID \t= #A005 ", "name=  My filter ", "nothreading", "OverPartition",
                              "animated=", "custompartition", "bogus=1", "useres_textures",
                              "params=opt Mode; items=%BLENDMODES;opt Tex; items=%TEXTURES;"});
    // Placed after the valid id, so the 40965 expected below also shows that this record did not
    // replace it.
    d += "\x01id\x02 7\x02 8"; // three parts: ignored
    FilterInfo info(d.c_str());
    EXPECT_EQ(info.id, 40965u);
    EXPECT_STREQ(info.name.c_str(), "My filter");
    EXPECT_EQ(info.flags,
              kFilterNoThreading | kFilterOverPartition | kFilterAnimated | kFilterCustomPartition);
    EXPECT_EQ(info.resourceImages.Count(), 9u);
    EXPECT_STREQ(info.resourceImages[8].c_str(), "textures\\Stitching 2");
    std::string params = info.params.c_str();
    EXPECT_NE(
        params.find("items=Normal|Darken|Lighten|Add|Subtract|Multiply|Screen|Exclusion|Difference|Negative|"
                    "Color Dodge|Color Burn|Overlay|Soft Light|Medium Light|Hard Light|Gamma;"),
        std::string::npos);
    EXPECT_NE(
        params.find("items=Canvas 1|Canvas 2|Canvas 3|Cracks|Crosshatch|Sandstone 1|Sandstone 2|Stitching 1|"
                    "Stitching 2;"),
        std::string::npos);
    // 19 characters are the 9 of the prefix, the 8 of "Canvas 1", the bar and the first letter of
    // the next entry.
    EXPECT_STREQ(FilterInfo::TextureNames(true).Left(19).c_str(), "textures\\Canvas 1|t");
}

TEST(FilterInfo, FormatsByModelAndDepth)
{
    // A null description is accepted and leaves two default formats.
    FilterInfo plain(nullptr);
    ASSERT_EQ(plain.formats.size(), 2u);
    EXPECT_TRUE(plain.formats[0] == PixelFormat(22));
    EXPECT_EQ(plain.formats[1].type, 29);
    EXPECT_EQ(plain.formats[1].cmsFormat, 0u);

    // Three models times two depths give six formats, listed model by model with the depth
    // changing fastest; type 29 closes the list as the seventh.
    std::string d = Describe({"colormodels=RGB|GRAY|LAB", "bitsperchannel=8|16"});
    FilterInfo info(d.c_str());
    ASSERT_EQ(info.formats.size(), 7u);
    const int types[] = {20, 25, 10, 11};
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(info.formats[static_cast<size_t>(i)] == PixelFormat(types[i])) << i;
    EXPECT_EQ(info.formats[4].cmsFormat, 0xA0019u);
    EXPECT_EQ(info.formats[5].cmsFormat, 0xA001Au);
    EXPECT_EQ(info.formats[6].type, 29);

    // Model names are case-sensitive here, unlike record keys: "rgb" gives type 0, as does the
    // unlisted depth 12.
    const struct
    {
        const char* model;
        const char* depth;
        int type;
    } table[] = {{"AGRAY", "8", 12}, {"AGRAY", "16", 13}, {"BGR", "8", 19},
                 {"BGR", "16", 24},  {"ARGB", "16", 27},  {"CMYK", "8", 23},
                 {"CMYK", "16", 28}, {"rgb", "8", 0},     {"RGB", "12", 0}};
    for (const auto& c : table)
        EXPECT_EQ(FilterInfo::FormatFor(c.model, c.depth).type, c.type) << c.model << "/" << c.depth;
}
