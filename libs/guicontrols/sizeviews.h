// The main window's original-image and destination-size views: InstallSizeViews puts their
// factories into the shell's table of user-interface services (called at start-up, before the
// main window is built). The adapters are here for whoever makes the views directly.
#pragma once

#include <cstdint>

#include "vell/services/uiservices.h"

class oxDestSizeView;
class oxOriginalView;

void InstallSizeViews();

// The destination-size view as the main window holds it; the panel goes with the view.
class DestSizeViewAdapter : public DestSizeView
{
public:
    // withCrop: the aspect choice offers "Crop" (not in automation mode).
    DestSizeViewAdapter(wxWindow* parent, bool withCrop);
    ~DestSizeViewAdapter() override;

    wxWindow* GetWindow() override;
    void AttachBatch(BatchDoc* batch) override;
    void SetSizeUnit(int32_t unit) override;
    void SetResolutionUnit(int32_t unit) override;
    oxDestSizeView* GetView() const { return view; }

private:
    oxDestSizeView* view;
};

class OriginalViewAdapter : public OriginalImageView
{
public:
    // Flag bit 0: the facts sit in a captioned box.
    OriginalViewAdapter(wxWindow* parent, int32_t flags);
    ~OriginalViewAdapter() override;

    wxWindow* GetWindow() override;
    void AttachBatch(BatchDoc* batch) override;
    oxOriginalView* GetView() const { return view; }

private:
    oxOriginalView* view;
};
