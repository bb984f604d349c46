// The navigator's view of a job's source image: the region that is resized, after the user's
// crop, flip and rotation, read through the image's own drawing. The image is not owned; the
// navigator hands one adapter over the selected document's image to its GUI-thread drawing and
// one over the preview job's copy to the render thread, since an oxImage serves one thread at
// a time.
#pragma once

#include "libs/guicontrols/zelimagenavigator.h"

class oxImage;

class oxNavSourceImage : public tcNavSourceImage
{
public:
    explicit oxNavSourceImage(oxImage* image) : image(image) {}
    ~oxNavSourceImage() override = default;

    tcNavSourceImage* Clone() override;
    bool IsValid() override;
    uint32_t GetWidth() override;
    uint32_t GetHeight() override;
    PixelFormat GetFormat(const PixelFormat& hint) override;
    void Blit(const IntRect& sourceRect, ZelImage& target, int x, int y, uint32_t flags) override;
    void Stretch(const FloatRect& sourceRect, ZelImage& target, int x, int y, int width, int height,
                 uint32_t flags) override;
    // The navigation thumbnail: a large region is first sampled down to at most 1200 x 800 by
    // the fast region reader and only that is averaged down.
    void ScaleTo(ZelImage& target, int x, int y, int width, int height, uint32_t flags) override;
    bool Open() override;
    // The image's drawings prepare its reading in the target's line format first and draw
    // nothing when that fails; this is the same preparation.
    bool CanDraw(const PixelFormat& targetFormat) override;

    oxImage* GetImage() const { return image; }

private:
    oxImage* image;
};
