// One edit of a job document's source (crop, flip, rotate, exposure, reset), submitted to the
// document's command processor so that the edit menu can undo and redo it. A command keeps the
// output size entries and the navigator's preview rectangle in step with the change and tells
// the views through an oxUpdateViewHint.
#pragma once

#include <cstdint>

#include <wx/cmdproc.h>

#include "common/oximage.h"

class FilterDoc;
class wxView;

// Called by each navigator with true when it starts waiting for its rendering thread to stop
// and with false when it is done; edits are refused while any navigator waits, so the source
// state does not change under a stopping thread. One navigator ending its wait leaves the
// others' waits standing.
void SetNavigatorStopping(bool stopping);
bool IsNavigatorStopping();

class oxFilterCommand : public wxCommand
{
public:
    enum Kind
    {
        kCrop = 1,
        kCropExtend = 2,
        kFlipHorizontal = 3,
        kFlipVertical = 4,
        kRotateLeft = 5,
        kRotateRight = 6,
        kExposure = 7,
        kResetImage = 8
    };

    oxFilterCommand(int32_t kind, FilterDoc* document, wxView* navigator = nullptr);

    bool Do() override { return Apply(false); }
    bool Undo() override { return Apply(true); }

    int32_t kind;
    FilterDoc* document;
    // Crops: the selection in fractions of the displayed region.
    SourceRect selection;
    // Crops: the region before the crop in fractions of the whole image (written by Do).
    SourceRect previousRegion;
    float exposure = 0;
    wxView* navigator;

private:
    bool Apply(bool undo);
    bool ApplyCrop(const FloatRect& crop, bool scale);
};
