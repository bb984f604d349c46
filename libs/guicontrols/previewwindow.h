// The navigator's windows. A preview window is one cell of the tile grid; in the split-half
// layout it holds two layers side by side with a divider the user can drag, each layer showing
// its own tile over the same visible area. It turns mouse input into panning, a selection
// rectangle, divider moves and the choice of the current tile. The navigation window paints
// the overview and turns clicks and drags into moves of the visible area.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/control.h>
#include <wx/cursor.h>

#include "libs/guicontrols/wximagenavigator.h"

class ZelImage;
class tcSelectionRectView;
class PreviewWindow;

// One layer of a preview window.
struct NavigatorTile
{
    uint64_t number = 0;
    PreviewWindow* window = nullptr;
    wxImageNavigator* navigator = nullptr;
    // The tile's own image or the shared view image; not owned.
    ZelImage* image = nullptr;
    // Left edge as a fraction of the window width.
    float position = 0;
};

// Tile numbers are handed out window by window, layer by layer; the count restarts when the
// navigator destroys its preview windows.
void RestartTileNumbering();

class PreviewWindow : public wxControl
{
public:
    PreviewWindow(wxImageNavigator* navigator, wxWindow* parent, int32_t layers);
    ~PreviewWindow() override;

    wxRect GetLayerRect(size_t k) const;
    uint64_t TileAt(int x, int y) const;
    void PaintLayers(wxDC* dc);
    void PaintTile(const NavigatorTile& record, wxDC& dc, const wxRect& rect);

    void SetSelectionMode(bool on);
    bool IsSelectionMode() const { return m_bSelectionMode; }
    tcSelectionRectView* GetSelectionRectView();
    tcSelectionRectView* FindSelectionRectView() const { return m_selection; }
    bool HasSelection() const;
    void HideSelection();
    // An invalid cursor only applies the busy rule again.
    void SetPreviewCursor(const wxCursor& cursor);
    const wxCursor& GetOpenHandCursor();
    const wxCursor& GetClosedHandCursor();
    // The cursor the window shows now.
    const wxCursor& GetShownCursor() const { return m_shownCursor; }
    const wxCursor& GetWantedCursor() const { return m_cursor; }
    void EndMouseDrag();

    std::vector<NavigatorTile*>& GetTiles() { return m_tiles; }
    int32_t GetSpaceState() const { return m_spaceState; }
    wxImageNavigator* GetNavigator() const { return m_navigator; }

    // Whether the space bar is down; tests put a fake in its place.
    using KeyStateFunction = bool (*)();
    static void SetSpaceKeyState(KeyStateFunction f);
    static bool IsSpaceDown();
    static int GetHoveredDivider();

    // The process-wide divider state.
    static int s_divider;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    bool IsSelectionDragging() const;
    void UpdateSelectionCursor(const wxPoint& p);
    void LoadCursor(wxCursor& cursor, const char* const* xpm);

    wxImageNavigator* m_navigator;
    std::vector<NavigatorTile*> m_tiles;
    wxCursor m_cursor;
    wxCursor m_openHand;
    wxCursor m_closedHand;
    wxCursor m_shownCursor;
    tcSelectionRectView* m_selection = nullptr;
    bool m_bSelectionMode = false;
    int32_t m_spaceState = 0;
    wxSize m_lastSize{0, 0};
};

class wxImageNavigator::NavigationWindow : public wxControl
{
public:
    NavigationWindow(ZelImageNavigator* navigator, wxWindow* parent, int id, const wxPoint& position,
                     const wxSize& size);

    void Draw(wxDC* dc);
    void SetImage(ZelImage* image) { m_image = image; }
    ZelImage* GetImage() const { return m_image; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    ZelImage* m_image = nullptr;
    ZelImageNavigator* m_navigator;
};
