/*
 * Describes how pixels are laid out and answers questions about size, channels, colour model and
 * kinship between formats. A format is a row number in the type table or a packed word of bit
 * fields; the constructor and FromCmsFormat decide which, and the size and channel queries read
 * the word for a word format and the table row otherwise. The colour model is the exception: for a
 * standard type it comes from the table even if that type has a word. Comparison, naming and
 * compatibility build on these queries.
 */
#include "zel/pixelformat.h"

// Rows are indexed by type number, and the all-zero rows hold the places of numbers that are no
// usable pixel type, so rows must keep their position. 32 bit RGB counts three channels, since its
// fourth byte is padding.
const PixelFormatTypeInfo PixelFormatTypes[kPixelFormatTypeCount] = {
    {0, 0, 0, 0, 0, 0, "", nullptr},
    {0, 0, 0, 0, 0, 0, "", nullptr},
    {1, 1, 1, 1, 0, 1, "2 colors paletted", "2 colors"},
    {2, 2, 1, 1, 0, 1, "4 colors paletted", "4 colors"},
    {4, 4, 1, 1, 0, 1, "16 colors paletted", "16 colors"},
    {8, 8, 1, 1, 0, 1, "256 colors paletted", "256 colors"},
    {0, 0, 0, 1, 0, 0, "", nullptr},
    {1, 1, 1, 1, 0, 2, "1 bit grayscale", "Gray/1"},
    {2, 2, 1, 1, 0, 2, "2 bit grayscale", "Gray/2"},
    {4, 4, 1, 1, 0, 2, "4 bit grayscale", "Gray/4"},
    {8, 8, 1, 1, 0, 2, "8 bit grayscale", "Gray/8"},
    {16, 16, 1, 1, 0, 2, "16 bit grayscale", "Gray/16"},
    {16, 8, 2, 1, 1, 3, "8 bit alpha-grayscale", "GrayA/8"},
    {32, 16, 2, 1, 1, 3, "16 bit alpha-grayscale", "GrayA/16"},
    {16, 4, 3, 3, 0, 4, "12 bit RGB (444)", nullptr},
    {16, 4, 4, 3, 1, 6, "16 bit ARGB (4444)", nullptr},
    {16, 5, 3, 3, 0, 4, "15 bit RGB (555)", nullptr},
    {16, 5, 4, 3, 1, 6, "16 bit ARGB (1555)", nullptr},
    {16, 5, 3, 3, 0, 4, "16 bit RGB (565)", nullptr},
    {24, 8, 3, 3, 0, 5, "24 bit BGR", "RGB/8"},
    {24, 8, 3, 3, 0, 4, "24 bit RGB", "RGB/8"},
    {32, 8, 3, 3, 0, 4, "32 bit RGB", "RGB/8"},
    {32, 8, 4, 3, 1, 6, "32 bit ARGB", "RGBA/8"},
    {32, 8, 4, 4, 0, 7, "32 bit CMYK", "CMYK/8"},
    {48, 16, 3, 3, 0, 5, "48 bit BGR", "RGB/16"},
    {48, 16, 3, 3, 0, 4, "48 bit RGB", "RGB/16"},
    {64, 16, 3, 3, 0, 4, "64 bit RGB", "RGB/16"},
    {64, 16, 4, 3, 1, 6, "64 bit ARGB", "RGBA/16"},
    {64, 16, 4, 4, 0, 7, "64 bit CMYK", "CMYK/16"},
};

// Also indexed by type number; a zero marks a type that has no word and is answered from the table
// above.
const uint32_t PixelTypeCmsFormats[kPixelFormatTypeCount + 1] = {
    0, 0, 0, 0, 0,       0,       0, 0,       0, 0,       0x30009, 0, 0, 0, 0,
    0, 0, 0, 0, 0x40019, 0x40419, 0, 0x44499, 0, 0x4001a, 0x4041a, 0, 0, 0, 0,
};

// constinit has these ready before any run-time initialisation, so other static objects may use
// them.
constinit const PixelFormat PixelFormatCmyk8(0, 0x60021, kPixelFormatCustomType);
constinit const PixelFormat PixelFormatCmyk16(0, 0x60022, kPixelFormatCustomType);

// Small values are type numbers and large ones a packed word, which lets one integer carry either
// kind; GetTypeCode gives such an integer back. A negative value, or one between the two ranges,
// leaves the member defaults.
PixelFormat::PixelFormat(int value)
{
    if (value >= 0 && value < kPixelFormatTypeCount)
    {
        type = value;
        cmsFormat = PixelTypeCmsFormats[value];
        usesTypeTable = cmsFormat == 0 ? 1 : 0;
    }
    else if (value > kPixelFormatCustomType)
    {
        type = kPixelFormatCustomType;
        cmsFormat = static_cast<uint32_t>(value);
        usesTypeTable = 0;
    }
}

PixelFormat PixelFormat::FromCmsFormat(uint32_t word)
{
    PixelFormat f;
    if (word != 0)
    {
        f.type = kPixelFormatCustomType;
        f.cmsFormat = word;
        f.usesTypeTable = 0;
    }
    return f;
}

PixelFormat PixelFormat::FromBitsPerPixel(int bitsPerPixel, bool alpha)
{
    switch (bitsPerPixel)
    {
    case 1:
        return PixelFormat(kPixelGray1);
    case 2:
        return PixelFormat(kPixelGray2);
    case 4:
        return PixelFormat(kPixelGray4);
    case 8:
        return PixelFormat(kPixelGray8);
    case 16:
        // Sixteen bits means 5-5-5, not 5-6-5. Alpha matters at 16, 32 and 64 bits and is ignored
        // elsewhere; a depth with no case gives the default format.
        return PixelFormat(alpha ? kPixelArgb1555 : kPixelRgb555);
    case 24:
        return PixelFormat(kPixelRgb24);
    case 32:
        return PixelFormat(alpha ? kPixelArgb32 : kPixelRgb32);
    case 48:
        return PixelFormat(kPixelRgb48);
    case 64:
        return PixelFormat(alpha ? kPixelArgb64 : kPixelRgb64);
    default:
        return PixelFormat();
    }
}

const PixelFormatTypeInfo& PixelFormat::Info() const
{
    // A type outside the table reads row 0, whose sizes are all zero, instead of memory past the
    // end.
    int t = (type >= 0 && type < kPixelFormatTypeCount) ? type : 0;
    return PixelFormatTypes[t];
}

PixelFormat PixelFormat::WithBitsPerChannel(int bits) const
{
    if (IsWordFormat())
    {
        // Only the byte count in the low three bits changes, so channel order and alpha carry
        // over: 0x44499 at 16 bits becomes 0x4449a. The result is a custom format even if the word
        // came from a standard type.
        uint32_t bytes = static_cast<uint32_t>((bits + 7) / 8) & 7;
        return FromCmsFormat((cmsFormat & ~7u) | bytes);
    }
    // For table types any width but 16 means 8. A type without a counterpart, such as a paletted
    // one, ends as type 0.
    bool s = bits == 16;
    int t = 0;
    switch (GetColourModel(true))
    {
    case ColourModelGray:
        if (type >= kPixelGray1 && type <= kPixelGray16) t = s ? kPixelGray16 : kPixelGray8;
        break;
    case ColourModelGrayAlpha:
        if (type == kPixelGrayAlpha8 || type == kPixelGrayAlpha16)
            t = s ? kPixelGrayAlpha16 : kPixelGrayAlpha8;
        break;
    case ColourModelRgbAlpha:
    case ColourModelCmyk:
        if (type == kPixelArgb4444 || type == kPixelArgb1555 || type == kPixelArgb32 ||
            type == kPixelCmyk32 || type == kPixelArgb64 || type == kPixelCmyk64)
        {
            if (GetColourModel(true) == ColourModelRgbAlpha)
                t = s ? kPixelArgb64 : kPixelArgb32;
            else
                t = s ? kPixelCmyk64 : kPixelCmyk32;
        }
        break;
    case ColourModelRgb:
    case ColourModelBgr:
        if (Info().channels == 3)
            t = s ? kPixelRgb48 : kPixelRgb24;
        else if (Info().channels == 4)
            t = s ? kPixelRgb64 : kPixelRgb32;
        break;
    default:
        break;
    }
    return PixelFormat(t);
}

int PixelFormat::GetTypeCode() const
{
    return IsCustom() ? static_cast<int>(cmsFormat) : type;
}

int PixelFormat::GetBitsPerPixel() const
{
    // Extra channels take space as well: 0x44499 has one byte per channel, three colours and one
    // extra, so 8 x 1 x 4 = 32.
    if (IsWordFormat())
        return static_cast<int>(8 * CmsWordBytes(cmsFormat) *
                                (CmsWordChannels(cmsFormat) + CmsWordExtra(cmsFormat)));
    return Info().bitsPerPixel;
}

int PixelFormat::GetBytesPerPixel() const
{
    if (IsWordFormat())
        return static_cast<int>(CmsWordBytes(cmsFormat) *
                                (CmsWordChannels(cmsFormat) + CmsWordExtra(cmsFormat)));
    // Rounds up, so a 1-bit type reports one byte; row sizes for types under 8 bits need
    // GetBitsPerPixel.
    return (Info().bitsPerPixel + 7) / 8;
}

int PixelFormat::GetChannelCount() const
{
    if (IsWordFormat()) return static_cast<int>(CmsWordChannels(cmsFormat) + CmsWordExtra(cmsFormat));
    return Info().channels;
}

int PixelFormat::GetColourChannelCount() const
{
    if (IsWordFormat()) return static_cast<int>(CmsWordChannels(cmsFormat));
    return Info().colourChannels;
}

int PixelFormat::GetBitsPerChannel() const
{
    if (IsWordFormat())
        return CmsWordChannels(cmsFormat) == 0 ? 0 : static_cast<int>(8 * CmsWordBytes(cmsFormat));
    return Info().bitsPerChannel;
}

bool PixelFormat::IsPaletted() const
{
    return !IsWordFormat() && type >= kPixelPaletted1 && type <= kPixelPaletted8;
}

bool PixelFormat::HasAlpha() const
{
    if (IsWordFormat()) return CmsWordExtra(cmsFormat) != 0;
    return type == kPixelGrayAlpha8 || type == kPixelGrayAlpha16 || type == kPixelArgb4444 ||
           type == kPixelArgb1555 || type == kPixelArgb32 || type == kPixelArgb64;
}

bool PixelFormat::IsValid() const
{
    if (IsWordFormat()) return GetBitsPerChannel() != 0;
    return (type >= kPixelPaletted1 && type <= kPixelPaletted8) ||
           (type >= kPixelGray1 && type <= kPixelCmyk64);
}

ColourModel PixelFormat::GetColourModel(bool countAlpha) const
{
    // The table tells BGR from RGB, which a word's colour space alone cannot, and its alpha models
    // are returned whatever countAlpha says.
    if (!IsCustom()) return static_cast<ColourModel>(Info().model);
    bool alpha = countAlpha && CmsWordExtra(cmsFormat) != 0;
    switch (CmsWordColourSpace(cmsFormat))
    {
    case 3:
        return alpha ? ColourModelGrayAlpha : ColourModelGray;
    case 4:
        return alpha ? ColourModelRgbAlpha : ColourModelRgb;
    case 5:
    case 6:
        return ColourModelCmyk;
    case 10:
        return ColourModelLab;
    default:
        return ColourModelNone;
    }
}

String PixelFormat::GetDescription(bool detailed) const
{
    if (IsWordFormat())
    {
        static const char* const spaceWords[] = {"Gray", "RGB", "CMY", "CMYK", "RGB", "YUV", "XYZ", "Lab"};
        uint32_t cs = CmsWordColourSpace(cmsFormat);
        const char* word = (cs >= 3 && cs <= 10) ? spaceWords[cs - 3] : "Unknown";
        char text[32];
        int n = 0;
        for (const char* p = word; *p; ++p)
            text[n++] = *p;
        uint32_t extra = CmsWordExtra(cmsFormat);
        if (detailed && extra >= 2)
            text[n++] = static_cast<char>('0' + extra);
        else if (extra != 0)
            text[n++] = 'A';
        // The swaps must act on the letters in this order: 0x44499 starts as RGBA, moving the last
        // letter to the front gives ARGB, and reversing gives BGRA, hence BGRA/8. Reversing first
        // would give RABG.
        if (detailed && CmsWordSwapFirst(cmsFormat) && n > 1)
        {
            char last = text[n - 1];
            for (int i = n - 1; i > 0; --i)
                text[i] = text[i - 1];
            text[0] = last;
        }
        if (detailed && CmsWordDoSwap(cmsFormat))
        {
            for (int i = 0, j = n - 1; i < j; ++i, --j)
            {
                char c = text[i];
                text[i] = text[j];
                text[j] = c;
            }
        }
        text[n] = 0;
        String result(text);
        result += "/";
        result += GetBitsPerChannel();
        if (detailed && CmsWordEndian16(cmsFormat)) result += "/SE";
        return result;
    }
    const PixelFormatTypeInfo& info = Info();
    if (detailed) return String(info.longName);
    const char* modelWord = nullptr;
    switch (info.model)
    {
    case ColourModelGray:
        modelWord = "Gray";
        break;
    case ColourModelRgb:
    case ColourModelBgr:
        modelWord = "RGB";
        break;
    case ColourModelCmyk:
        modelWord = "CMYK";
        break;
    case ColourModelLab:
        modelWord = "Lab";
        break;
    default:
        break;
    }
    if (modelWord)
    {
        String result(modelWord);
        result += "/";
        result += info.bitsPerChannel;
        return result;
    }
    // Models without a word above use the short name, and types without a short name the long one,
    // such as 16 bit ARGB (4444).
    return String(info.shortName ? info.shortName : info.longName);
}

bool PixelFormat::operator==(const PixelFormat& other) const
{
    // Words decide when this format has one, so a standard type equals a custom format with the
    // same word.
    if (!IsWordFormat()) return other.type == type;
    return other.IsWordFormat() && other.cmsFormat == cmsFormat;
}

bool PixelFormat::EqualsIgnoringAlpha(const PixelFormat& other) const
{
    if (IsCustom()) return other.cmsFormat == cmsFormat;
    if (other.IsCustom()) return false;
    if (type == other.type) return true;
    // Sorting the two numbers lets each pair be tested in one order; it relies on the type without
    // alpha having the lower number.
    int a = type < other.type ? type : other.type;
    int b = type < other.type ? other.type : type;
    return (a == kPixelRgb32 && b == kPixelArgb32) || (a == kPixelRgb64 && b == kPixelArgb64) ||
           (a == kPixelRgb444 && b == kPixelArgb4444) || (a == kPixelRgb555 && b == kPixelArgb1555);
}

// Ranks model m against this format's own: 3 for the same, 2 for RGB against BGR, 1 for a looser
// match and 0 for none. It is one-way: RGB with alpha gives 1 for plain RGB, but plain RGB gives 0
// for RGB with alpha.
int PixelFormat::GetModelFit(ColourModel m) const
{
    ColourModel b = GetColourModel(true);
    if (m == b) return 3;
    switch (b)
    {
    case ColourModelPaletted:
    case ColourModelGrayAlpha:
        return m == ColourModelGray ? 1 : 0;
    case ColourModelRgb:
    case ColourModelBgr:
        if (m == ColourModelRgb || m == ColourModelBgr) return 2;
        return (m == ColourModelPaletted || m == ColourModelGray) ? 1 : 0;
    case ColourModelRgbAlpha:
        return (m >= 1 && m <= 5) ? 1 : 0;
    default:
        return 0;
    }
}

int PixelFormat::GetCompatibility(const PixelFormat& other) const
{
    if (!other.IsWordFormat() && type == other.type) return 3;
    if (other.IsWordFormat() && IsWordFormat() && other.cmsFormat == cmsFormat) return 3;
    int ca = GetChannelCount(), cb = other.GetChannelCount();
    int ba = GetBitsPerChannel(), bb = other.GetBitsPerChannel();
    // The other format may not have more channels or more bits per channel, so the result depends
    // on direction. Argb32 against Rgb24 gives 1, the reverse 0 because 3 channels are fewer than
    // 4.
    if (ca < cb || ba < bb) return 0;
    int f = GetModelFit(other.GetColourModel(true));
    bool same = ca == cb && ba == bb;
    switch (f)
    {
    case 3:
        // A matching model still drops to 1 when sizes differ, as with Rgb24 against Rgb555, 8
        // bits against 5. Bgr24 against Rgb24 has equal sizes and gives 2 below.
        return same ? 3 : 1;
    case 2:
        return same ? 2 : 1;
    case 1:
        return 1;
    default:
        return 0;
    }
}
