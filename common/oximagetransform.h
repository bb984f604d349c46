// The user's edits of a source image: crop rectangle, horizontal flip, rotation in quarter
// turns and, in the Crop size mode, a window of fixed aspect inside the crop. Rectangles are
// kept in the source's own orientation as fractions of the image; the displayed orientation is
// the source mirrored left to right first (when flipped), then turned clockwise.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "libs/apputil/sourcerect.h"
#include "zel/zelgeometry.h"

namespace tc
{
class BasicImageInfo;
}

class oxImageTransform
{
public:
    // The whole image in fractions, not set.
    static SourceRect WholeImageCrop();

    // Aspect (width / height) of the Crop size mode; not above 0 means none.
    double cropAspect = -1;
    // The aspect window, in fractions of the pixel crop rectangle.
    DoubleRect window = DoubleRect(0, 0, 1, 1);
    // The crop in fractions of the whole image; valid once a crop was set.
    SourceRect cropRect = WholeImageCrop();
    // The crop in source pixels, kept equal to the rounded crop rectangle.
    IntRect pixelRect = IntRect(0, 0, 0, 0);
    bool flip = false;
    // Degrees clockwise: 0, 90, 180 or 270.
    float rotation = 0;
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;

    oxImageTransform() = default;

    void Reset();
    // Reset, then the size of the information and the whole image as pixel rectangle.
    void SetImageSize(const tc::BasicImageInfo& info);
    void SetImageSize(uint32_t width, uint32_t height);

    // Refuses (logged, nothing changed) a rectangle that leaves no pixels of the image.
    bool SetCropRect(const SourceRect& rect);
    void UpdatePixelRect();

    // Adds quarter turns clockwise, inverting the flip first when asked.
    void Rotate(int quarterTurns, bool toggleFlip);
    // Any angle, rounded to the nearest quarter turn.
    void SetFlipRotation(bool flipped, float degrees);

    int GetQuarterTurns() const;
    // 0-3 turned, 4-7 mirrored and turned.
    int GetOrientation() const { return GetQuarterTurns() + (flip ? 4 : 0); }

    // The rectangle that is resized, in source pixels and source orientation.
    IntRect GetRegionRect() const;
    // The same in fractions of the whole image.
    FloatRect GetRegionFloatRect() const;

    // Maps a normalised rectangle from source to displayed orientation, or back with inverse.
    DoubleRect MapCropRect(const DoubleRect& rect, bool inverse) const;

    // The crop, flip and rotate items of a job command line, each followed by a blank.
    wxString GetCommandLine() const;
};

// Reads "x;y;w;h" in fractions into a set crop rectangle. A text that does not parse is
// logged and leaves the transform as it was; the answer tells whether the crop was set.
bool SetCropRectFromString(oxImageTransform& transform, const wxString& text);
