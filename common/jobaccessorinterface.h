// What a resize method may ask of the job's image accessors beyond rows: a placement of the
// destination inside a larger image, whether the result goes into an image in memory, and the
// identity of the source image. The job runner's accessors implement it; the methods that run
// engine filters use it without knowing the runner.
#pragma once

#include <cstdint>

#include "libs/gfxlib/imageaccessor.h"

class ZelImage;

class JobAccessorInterface : public ImageAccessor
{
public:
    // A window of the image: offsets, and a width and height that replace the native ones
    // when 0 or more; (0, 0, -1, -1) is the accessor's own area.
    virtual void SetArea(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // True when the rows go into an image in memory (a preview) rather than to an encoder.
    virtual bool HasTargetImage() { return false; }
    // The image in memory the rows go into, or null; the preview cache copies stored rows
    // straight into it and then says how many through NoteRowsInTarget.
    virtual ZelImage* GetTargetImage() { return nullptr; }
    virtual void NoteRowsInTarget(int32_t rows) { (void)rows; }
    // Called before anything is written into the target image: it returns once the target may
    // be written (another thread may still be filling it when the job starts).
    virtual void WaitForTarget() {}
    // The identity hash of the source image behind a source accessor; 0 for destinations.
    virtual uint32_t GetSourceHash() { return 0; }
};
