// The product's destination size view: the size view over the "New size" panel.
#pragma once

#include "libs/guicontrols/oxdestsizeviewbase.h"

class oxDestSizePanel;

class oxDestSizeView : public oxDestSizeViewBase
{
public:
    // The panel is made on the parent; withCrop offers the "Crop" aspect (not in automation
    // mode). The caller attaches the view to the selection document.
    oxDestSizeView(wxWindow* parent, bool withCrop);
    // The panel stays with its parent window.
    ~oxDestSizeView() override;
    // Called by the panel when it is destroyed first.
    void ForgetPanel() { panel = nullptr; }

    oxDestSizePanel* GetPanel() const { return panel; }
    void SetSizeUnit(int unit);
    void SetResolutionUnit(int unit);

    oxFilterDocSelection* GetSizeDocument() override;
    void SetAspectChoice(int sizeMode) override;
    SizeValueModifier* GetValueModifier(int index) override;
    wxWindow* GetUnitChoice(int index) override;
    void UpdateAdjustButton() override;

    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;

private:
    oxDestSizePanel* panel;
};
