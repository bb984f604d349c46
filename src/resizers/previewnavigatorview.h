// The preview navigator as the main window holds it: InstallPreviewNavigator puts its factory
// into the shell's table of user-interface services (at start-up, before the main window is
// built). The adapter keeps the navigator and the window that holds its panel and tool window.
#pragma once

#include <cstdint>

#include "vell/services/uiservices.h"

class oxImageNavigator;
class wxPanel;

void InstallPreviewNavigator();

class PreviewNavigatorAdapter : public PreviewNavigator
{
public:
    PreviewNavigatorAdapter(wxWindow* parent, int navWidth, int navHeight, wxWindow* navigationParent);
    ~PreviewNavigatorAdapter() override;

    wxWindow* GetWindow() override;
    void AttachBatch(BatchDoc* batch) override;
    wxWindow* GetNavigationWindow() override;
    void CreateToolWindow(bool withTools) override;
    void AddExposureControl() override;
    void CancelRender() override;
    void StartRender() override;
    void CheckRenderStatus() override;
    void EnableAutoRender(bool on) override;
    void SetAutoPreview(bool on) override;
    bool GetAutoPreview() const override;
    void UpdateView(bool quick) override;
    void UseSelectionTool(int32_t tool) override;
    void ClearSelection() override;
    void CropToSelection(bool extend) override;
    void FlipHorizontal() override;
    void FlipVertical() override;
    void RotateLeft() override;
    void RotateRight() override;
    void ResetImage() override;

    oxImageNavigator* GetNavigator() const { return navigator; }

private:
    wxPanel* holder;
    oxImageNavigator* navigator;
};
