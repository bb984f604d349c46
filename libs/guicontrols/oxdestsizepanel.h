// The "New size" panel of the main window: a collapsible pane with the width, height and
// resolution fields, the unit choices, the aspect-ratio choice, the "Adjust..." button for the
// crop region and a "..." button in the pane's header with the menu of built-in sizes. The
// size arithmetic of typed values and unit changes is the view's; the panel handles the
// presets, the crop adjustment and the aspect choice. The pane's title shows the memory size
// of the new image.
#pragma once

#include <cstdint>

#include <wx/panel.h>

#include "common/dimension.h"
#include "libs/guicontrols/cropcontrol.h"

class EditSizeValueModifier;
class oxCollapsiblePane;
class oxDestSizeView;
class oxImage;
class tcUnitCtrl;
class wxButton;
class wxChoice;

// The crop dialog's picture of a job's source: the whole (cropped) source in displayed
// orientation.
class MyImageProvider : public CropImageProvider
{
public:
    explicit MyImageProvider(oxImage* image);
    void GetImageSize(int32_t& width, int32_t& height) override;
    void DrawImage(ZelImage& target, int x, int y, int width, int height) override;

private:
    oxImage* image;
    int32_t width;
    int32_t height;
};

class oxDestSizePanel : public wxPanel
{
public:
    oxDestSizePanel(wxWindow* parent, oxDestSizeView* view, bool withCrop);
    ~oxDestSizePanel() override;

    // The view is going before the panel.
    void ForgetView() { view = nullptr; }
    void UpdateHeader();
    void UpdateAdjustButton();
    void ApplySizePreset(const Dimension& preset);
    void AdjustCrop();

    oxCollapsiblePane* GetPane() const { return pane; }
    EditSizeValueModifier* GetWidthModifier() const { return widthModifier; }
    EditSizeValueModifier* GetHeightModifier() const { return heightModifier; }
    EditSizeValueModifier* GetResolutionModifier() const { return resolutionModifier; }
    tcUnitCtrl* GetSizeUnitChoice() const { return widthUnitChoice; }
    tcUnitCtrl* GetResolutionUnitChoice() const { return resolutionUnitChoice; }
    wxButton* GetPresetsButton() const { return presetsButton; }
    wxChoice* GetAspectChoice() const { return aspectChoice; }
    wxButton* GetAdjustButton() const { return adjustButton; }
    bool HasCropItem() const { return withCrop; }

private:
    void OnButton(wxCommandEvent& event);
    void OnAspectChoice(wxCommandEvent& event);
    void OnCheckBox(wxCommandEvent&) {}

    oxDestSizeView* view;
    oxCollapsiblePane* pane = nullptr;
    EditSizeValueModifier* widthModifier = nullptr;
    EditSizeValueModifier* heightModifier = nullptr;
    tcUnitCtrl* widthUnitChoice = nullptr;
    tcUnitCtrl* heightUnitChoice = nullptr;
    wxButton* presetsButton = nullptr;
    EditSizeValueModifier* resolutionModifier = nullptr;
    EditSizeValueModifier* verticalResolutionModifier = nullptr;
    tcUnitCtrl* resolutionUnitChoice = nullptr;
    tcUnitCtrl* verticalResolutionUnitChoice = nullptr;
    wxChoice* aspectChoice = nullptr;
    wxButton* adjustButton = nullptr;
    bool withCrop;

    wxDECLARE_EVENT_TABLE();
};
