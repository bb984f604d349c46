// The navigator on screen: a document view whose second base is the rendering navigator. It
// builds a panel with a grid of preview windows (one per tile-layout cell, each holding one or
// two layers), a vertical scroll bar beside the grid and, below it, an optional zoom choice and
// the horizontal scroll bar; an optional navigation window shows the overview. It supplies the
// model's thread, clock, sleeping, tile refreshes, scroll bars, background colours and render
// indicator, keeps the current tile and tool, and offers the selection operations. Document
// work (crop, flip, rotate, ...) is left to the application's navigator.
//
// The owner deletes the navigator while its parent window still stands: the destructor stops the
// render thread and destroys the preview windows it made.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/choice.h>
#include <wx/docview.h>
#include <wx/scrolbar.h>

#include "libs/apputil/sourcerect.h"
#include "libs/guicontrols/zelimagenavigator.h"

class wxBoxSizer;
class wxGridSizer;
class wxPanel;
class wxStaticText;
class PreviewWindow;
class tcToolWindow;
struct NavigatorTile;

class wxImageNavigator : public wxView, public ZelImageNavigator
{
public:
    // Construction flags.
    enum
    {
        kWithNavigationWindow = 1 << 1,
        kWithZoomChoice = 1 << 2,
    };

    class MyThread : public ZelThread
    {
    public:
        explicit MyThread(wxImageNavigator* navigator) : ZelThread("imagenavigator"), m_navigator(navigator)
        {
            // A tile's thread ends with its tile and the next tile starts another at once:
            // they run one after another on one kept system thread.
            KeepSystemThread(true);
        }
        void Run() override;

    private:
        wxImageNavigator* m_navigator;
    };

    class ComboBoxPreviewZoom : public wxChoice
    {
    public:
        ComboBoxPreviewZoom(wxImageNavigator* navigator, wxWindow* parent);
        static double Factor(int index);

    private:
        void OnChoice(wxCommandEvent& event);
        wxImageNavigator* m_navigator;
    };

    class ScrollBar : public wxScrollBar
    {
    public:
        ScrollBar(wxImageNavigator* navigator, wxWindow* parent, long style, const wxSize& size);

    private:
        void OnScroll(wxScrollEvent& event);
        wxImageNavigator* m_navigator;
    };

    class NavigationWindow;

    wxImageNavigator(wxWindow* parent, int navWidth, int navHeight, wxWindow* navParent, int flags,
                     const wxString& zoomLabel);
    ~wxImageNavigator() override;

    // wxView
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;

    bool IsDragging() override { return m_bDraggingDivider; }
    virtual void CreatePreviewWindows();
    virtual void UpdateToolWindow();
    virtual void CropToSelection(bool apply) { (void)apply; }
    virtual void FlipHorizontal() {}
    virtual void FlipVertical() {}
    virtual void RotateLeft() {}
    virtual void RotateRight() {}
    virtual void ResetImage() {}
    virtual void ClearImage() {}
    virtual void ClearImage2() {}
    void UpdateRenderIndicator() override;
    virtual void ApplyTileSettings() {}
    void UpdateBackgroundColours() override;
    virtual void UpdateFromDocument(wxView* sender, wxObject* hint) { (void)sender, (void)hint; }
    virtual void OnRenderThreadStart() {}
    virtual void OnRenderThreadEnd() {}
    void UpdateScrollBars() override;
    void ShowNavigationImage(ZelImage* image) override;
    void RefreshTiles(int64_t tile, bool showView) override;
    uint32_t GetTimeMs() override;
    void SleepMs(uint32_t ms) override;
    ZelThread* CreateRenderThread() override;
    bool IsRenderThreadRunning(ZelThread* thread) override;
    void DeleteRenderThread(ZelThread* thread) override;
    void OnTileLayoutChanged() override { CreatePreviewWindows(); }

    void CreateToolWindow(bool withTools);
    void SetTool(int32_t tool);
    void UseNavigationTool() { SetTool(0); }
    void UseSelectionTool(int32_t n) { SetTool(n + 1); }
    int32_t GetTool() const { return m_tool; }

    void ClearSelection();
    void SetSelection(const SourceRect& rect);
    SourceRect GetSelection();
    void SetSelectionAspect(int32_t mode);
    void HideAllSelections();

    static int64_t GetCurrentTile();
    void SetCurrentTile(int64_t index);
    wxWindow* GetPreviewPanel() const { return m_previewParent; }
    wxBoxSizer* GetMainSizer() const { return m_mainSizer; }
    void SetNavigationToolTip(const wxString& text);
    void SetZoomToolTip(const wxString& text);

    PreviewWindow* GetPreviewWindow(size_t i) const
    {
        return i < m_previewWindows.size() ? m_previewWindows[i] : nullptr;
    }
    size_t GetPreviewWindowCount() const { return m_previewWindows.size(); }
    // The window that shows the tile, or null.
    PreviewWindow* GetTileWindow(int64_t tile) const;
    PreviewWindow* GetCurrentWindow() const { return GetTileWindow(GetCurrentTile()); }
    NavigationWindow* GetNavigationWindow() const { return m_navigationWindow; }
    ComboBoxPreviewZoom* GetZoomChoice() const { return m_zoomChoice; }
    ScrollBar* GetHorizontalScrollBar() const { return m_hScroll; }
    ScrollBar* GetVerticalScrollBar() const { return m_vScroll; }
    tcToolWindow* GetToolWindow() const { return m_toolWindow; }
    wxPanel* GetPanel() const { return m_panel; }

    bool m_bRefillOnChange = true;
    uint32_t m_sourceHash = 0;

protected:
    void DestroyPreviewWindows();

    wxPanel* m_panel = nullptr;
    wxWindow* m_previewParent = nullptr;
    tcToolWindow* m_toolWindow = nullptr;
    wxGridSizer* m_tileGrid = nullptr;
    wxBoxSizer* m_previewRow = nullptr;
    wxBoxSizer* m_mainSizer = nullptr;
    wxWindow* m_parent = nullptr;
    NavigationWindow* m_navigationWindow = nullptr;
    std::vector<PreviewWindow*> m_previewWindows;
    std::vector<NavigatorTile*> m_tileSlots;
    ScrollBar* m_hScroll = nullptr;
    ScrollBar* m_vScroll = nullptr;
    wxStaticText* m_zoomLabel = nullptr;
    ComboBoxPreviewZoom* m_zoomChoice = nullptr;
    int32_t m_tool = 0;
};
