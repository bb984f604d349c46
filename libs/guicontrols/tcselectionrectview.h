// The selection rectangle of a preview window: drawn, resized by eight handles and moved with
// the selection tool, optionally held to the destination's aspect ratio. It is kept in source
// pixels, so it stays on the same image area while the view pans and zooms, and is drawn with
// marching ants. GUI thread only.
#pragma once

#include <cstdint>

#include <wx/event.h>
#include <wx/gdicmn.h>

#include "libs/apputil/sourcerect.h"

class wxDC;
class wxTimer;
class wxTimerEvent;
class wxMouseEvent;
class wxWindow;
class PreviewWindow;
class wxImageNavigator;

// Draws the dashed edges: one short-lived painter per drawing.
class DashedLinePainter
{
public:
    DashedLinePainter(wxDC& dc, bool whiteBase, double lineWidth);
    ~DashedLinePainter();
    // Phase -1: a solid grey exclusive-or line.
    void DrawLine(int x1, int y1, int x2, int y2, int phase);
    void Restore();

private:
    void SetColour(uint32_t rgb);
    void Segment(int x1, int y1, int x2, int y2);

    uint32_t m_colour = 0xFE00FE;
    wxDC& m_dc;
    bool m_whiteBase;
    double m_lineWidth;
    int m_function;
    bool m_restored = false;
};

class tcSelectionRectView : public wxEvtHandler
{
public:
    enum DragState : int32_t
    {
        kNoDrag = 0,
        kDrawing = 1,
        kResizing = 2,
        kMoving = 3,
    };

    tcSelectionRectView(PreviewWindow* window, wxImageNavigator* navigator);
    ~tcSelectionRectView() override;

    bool HasSelection() const;
    void SetRectSourceCoords(const SourceRect& rect);
    const SourceRect& GetRect() const { return m_selection; }
    void RefreshSelectionRect();
    void SetAspectMode(int32_t mode);
    bool IsAspectLocked() const { return m_bAspectLocked; }
    void OnMouse(wxMouseEvent& event);
    void OnMouseUp(const wxPoint& position);
    void UpdateCursor(const wxPoint& position);
    void Draw(wxDC& dc, int phase, bool whiteBase);
    void StartAnimation();
    void StopAnimation();
    void Animate();
    bool IsAnimating() const { return m_timer != nullptr; }
    int32_t GetAnimationCounter() const { return m_counter; }
    int32_t GetDragState() const { return m_dragState; }

    wxRect GetViewRect() const;
    wxRect HandleSize(int dx, int dy, const wxRect& rect, bool small) const;
    wxRect HandleRect(int dx, int dy, const wxRect& rect, const wxSize& size) const;
    int HitTest(const wxPoint& position) const;
    void AutoScroll(wxWindow* window, int x, int y);

    // The stock cursor of each handle number (-1 outside, 8 inside).
    static int HandleCursor(int handle);
    // The status text last shown (empty once cleared).
    static const wxString& GetLastStatusText();

private:
    void OnTimer(wxTimerEvent& event);
    FloatRect ClampToSource(const FloatRect& rect) const;
    FloatRect ClampInsideSource(const FloatRect& rect) const;
    wxPoint ViewToSource(const wxPoint& position) const;
    void BeginHandleDrag(int handle);
    void ApplyAspect(wxPoint* anchor, wxPoint* point) const;
    void ShowStatus(const wxString& text);

    PreviewWindow* m_window;
    wxImageNavigator* m_navigator;
    wxTimer* m_timer = nullptr;
    SourceRect m_selection;
    int32_t m_counter = 0;
    uint32_t m_lastStep = 0;
    int32_t m_dragState = kNoDrag;
    bool m_adjustX = false, m_adjustY = false;
    wxPoint m_anchor{0, 0};
    double m_aspect = 1.0;
    bool m_bAspectLocked = false;
    FloatPoint m_moveStartCenter;
    wxPoint m_lastMouse{0, 0}, m_pressPosition{0, 0};
    SourceRect m_moveStartSelection;
    bool m_bStatusShown = false;
};
