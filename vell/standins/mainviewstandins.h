// Until the user interface brings its views, the main window lays out plain panels that name
// the view that will stand there and show what the current job will do (its resizing
// description), kept up to date with the batch. The navigator's stand-in has no preview: its
// tools edit the current job directly (flip, rotate, reset, crop to a selection set on it),
// with no sending view. The preferences stand-in says that there are none yet.
#pragma once
#include <cstdint>
#include "libs/apputil/sourcerect.h"
#include "vell/services/uiservices.h"

PreviewNavigator* StandInCreatePreviewNavigator(wxWindow* parent, int navWidth, int navHeight,
                                                wxWindow* navigationParent);
OriginalImageView* StandInCreateOriginalView(wxWindow* parent, int32_t flags);
DestSizeView* StandInCreateDestSizeView(wxWindow* parent, bool exportMode);
MethodView* StandInCreateMethodView(wxWindow* parent);
void StandInShowPreferencesDialog(wxWindow* parent);
// The save-format settings (JPEG quality, PNG and TIFF options); nothing else is stored yet.
void StandInLoadPreferences();
void StandInLoadProcessingSettings();

// The stand-in navigator's own state, for whoever drives it without a preview.
class StandInNavigatorState
{
public:
    virtual ~StandInNavigatorState() = default;
    // The rectangle the crop tool crops to (none at first: a crop then does nothing).
    virtual void SetSelection(const SourceRect& selection) = 0;
    virtual int32_t GetTool() const = 0;
    // Times the background render was cancelled, started and checked.
    virtual int32_t GetCancelCount() const = 0;
    virtual int32_t GetStartCount() const = 0;
    virtual int32_t GetCheckCount() const = 0;
    virtual bool GetAutoRender() const = 0;
};
