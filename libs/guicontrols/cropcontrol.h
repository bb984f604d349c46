// The crop dialog's picture: the whole image fitted into the control, everything outside the
// selection darkened, a dashed frame with eight handles, and the mouse moving the selection or
// changing its size while its aspect ratio stays locked. Rectangles are fractions of the
// image as the provider shows it.
#pragma once

#include <cstdint>

#include <wx/window.h>

#include "zel/zelgeometry.h"

class ZelImage;

// Where the dialog gets its picture from; it knows nothing of documents.
class CropImageProvider
{
public:
    virtual ~CropImageProvider() = default;
    virtual void GetImageSize(int32_t& width, int32_t& height) = 0;
    // Draws the whole image scaled into that rectangle of the target.
    virtual void DrawImage(ZelImage& target, int x, int y, int width, int height) = 0;
};

// The selection and its drag. Parts: 0 none, 1-8 the handles (corners and edge centres from
// top-left to bottom-right), 9 inside.
class SelectionRect
{
public:
    virtual ~SelectionRect() = default;

    void SetRect(const DoubleRect& r) { rect = r; }
    const DoubleRect& GetRect() const { return rect; }
    double GetAspect() const { return aspect; }
    // The aspect is stored normalised: the pixel aspect over the image's width / height.
    void SetImageArea(const IntRect& area, int32_t imageWidth, int32_t imageHeight, double pixelAspect);
    const IntRect& GetImageArea() const { return imageArea; }
    // The selection in control pixels, always inside the area.
    DoubleRect ToControl(const IntRect& area) const;
    int HitTest(int x, int y) const;
    int GetCursorKind(int x, int y) const;
    void BeginDrag(int x, int y);
    void Drag(int x, int y);
    void EndDrag() { dragPart = 0; }
    int GetDragPart() const { return dragPart; }
    void MaximizeAround(double cx, double cy);
    static DoublePoint HandlePoint(int part, const DoubleRect& r);

private:
    DoubleRect rect = DoubleRect(-1, -1, -1, -1);
    double aspect = -1;
    IntRect imageArea = IntRect(-1, -1, -1, -1);
    int32_t imageWidth = -1;
    int32_t imageHeight = -1;
    IntPoint dragStart = IntPoint(0, 0);
    DoublePoint dragAnchor = DoublePoint(0, 0);
    int32_t dragPart = 0;
};

class CropControl : public wxWindow
{
public:
    explicit CropControl(wxWindow* parent);
    ~CropControl() override;

    void SetImageProvider(CropImageProvider* provider);
    void SetSelection(const DoubleRect& r);
    DoubleRect GetSelection() const { return selection->GetRect(); }
    void Maximize();

    SelectionRect* GetSelectionRect() const { return selection; }
    const IntRect& GetImageRect() const { return imageRect; }
    double GetLockedAspect() const { return lockedAspect; }
    // The picture last put on the screen (null before the first draw).
    const ZelImage* GetCanvas() const { return canvas; }
    bool IsDragging() const { return dragging; }
    // Composes the canvas for the client size and puts it on the device context.
    void Draw(wxDC& dc);

private:
    void RenderPictures(int width, int height);
    void Compose(int width, int height);
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnSize(wxSizeEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    SelectionRect* selection;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    ZelImage* normal = nullptr;
    ZelImage* darkened = nullptr;
    IntRect imageRect;
    double lockedAspect = -1;
    ZelImage* canvas;
    CropImageProvider* provider = nullptr;
    bool dragging = false;
};
