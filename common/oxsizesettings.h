// The output-size model of one resize job: six entries (pixel width and height, print width
// and height, two resolutions), each a value with its own unit, and a size mode that says how a
// missing dimension follows the source's aspect ratio.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "common/sizetext.h"
#include "libs/units/units.h"
#include "zel/zelgeometry.h"

class wxCmdLineParser;

// What the size computation needs to know of a source image.
struct oxSizeSource
{
    double width = 0.0;      // pixels
    double height = 0.0;     // pixels
    double resolution = 0.0; // pixels per inch; 0 when the file names none
};

// One result of the size computation: the unit asked for goes in, the unit used comes out.
struct oxSizeValue
{
    double value = 0.0;
    int unit = Units::kNone;
};

// How the output size follows from the set entries; the numbers are stored with a job.
enum SizeMode : int
{
    // Width and height each as set; one not set is the source's.
    kSizeModeAsSet = 0,
    kSizeModeHeightFromWidth = 2,
    kSizeModeWidthFromHeight = 3,
    // Width and height as set, the crop taking the output's aspect.
    kSizeModeCrop = 4,
    // The source's aspect kept inside the box of width and height.
    kSizeModeFit = 5,
    // A new job's mode until its size is given; computes as kSizeModeAsSet.
    kSizeModeNotChosen = 6,
};

// Answers of oxSizeSettings::FromCommandLine.
enum
{
    kSizeBadWidth = -65534,
    kSizeBadHeight = -65533,
    kSizeBadPrintWidth = -65529,
    kSizeBadPrintHeight = -65528,
    kSizeBadResolution = -65527
};

class oxSizeSettings
{
public:
    static constexpr int kEntries = 6;
    enum Entry
    {
        kWidth = 0,
        kHeight = 1,
        kPrintWidth = 2,
        kPrintHeight = 3,
        kResolution = 4,
        kSecondResolution = 5
    };

    // Every entry unset; the owner sets the size mode.
    oxSizeSettings();
    virtual ~oxSizeSettings() = default;

    virtual void SetPrintWidth(int unit, double value);
    virtual void SetPrintHeight(int unit, double value);
    virtual int GetPrintUnit() const;
    virtual void SetSizeMode(int mode);

    // Units::kNone keeps the entry's unit.
    void SetValue(int index, int unit, double value);
    void SetUnit(int index, int unit);
    double GetValue(int index) const { return IsEntry(index) ? m_values[index] : -1.0; }
    int GetUnit(int index) const { return IsEntry(index) ? m_units[index] : Units::kNone; }
    bool IsSet(int index) const { return IsEntry(index) && m_values[index] >= 0.0; }
    static bool IsEntry(int index) { return index >= 0 && index < kEntries; }
    int GetSizeMode() const { return m_sizeMode; }

    void Clear();
    void CopyTo(oxSizeSettings* other) const;

    // The unit and value of the first set size entry (Units::kNone when there is none).
    int GetFirstSizeValue(double& value) const;
    int GetResolutionValue(double& value) const;

    // A print length goes to the print entry, anything else to the pixel entry.
    void SetWidthValue(int unit, double value);
    void SetHeightValue(int unit, double value);

    // "-w 800pixels -res 300dpi ": every set entry as a command-line item.
    wxString ToCommandLine() const;
    // Reads the size options of a command line; a text the parser rejects changes nothing and
    // answers kSizeTextError.
    int FromString(const wxString& text, int parseFlags);
    int FromCommandLine(const wxCmdLineParser& parser, int parseFlags);

    // The output size against a source; every output is optional.
    void ComputeDestSize(const oxSizeSource& source, oxSizeValue* width, oxSizeValue* height,
                         oxSizeValue* printWidth, oxSizeValue* printHeight, oxSizeValue* resolution) const;

private:
    // The unit and value of the first set entry from first to last with a valid unit.
    int GetFirstValidValue(int first, int last, double& value) const;

    double m_values[kEntries];
    int32_t m_units[kEntries];
    int32_t m_sizeMode = 0;
    DoubleRect m_rect;
};

// The option name of an entry: "w", "h", "printw", "printh", "res".
const char* GetSizeOptionName(int index);

// A pixel-size value (pixels, or percent of the reference when isPixels is false) in a unit:
// percent, pixels, or -1 for any other unit.
double ConvertSizeValue(bool isPixels, int unit, double value, double reference);
double ConvertLength(int from, int to, double length);
double PixelsToLength(int unit, double pixels, double resolution);
double ConvertResolution(int from, int to, double value);

// The largest output dimension in pixels.
void SetMaxPixelSize(uint32_t size);
double GetMaxPixelSize();
