/*
 * Shows an image with a movable crop selection: bright inside, mixed half with the background
 * outside. The selection is kept in fractions of the image, so it survives a resize, and is turned
 * into control pixels only for drawing and hit tests. RenderPictures makes a normal and a darkened
 * picture when the image or the window size changes; Compose joins parts of both on a canvas for
 * every paint, which keeps dragging cheap. Mouse events start, move and end a drag in
 * SelectionRect, and a repaint follows. The image provider has to be set before the selection,
 * whose locked aspect needs the image size.
 */
#include "libs/guicontrols/cropcontrol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <wx/dcclient.h>

#include "libs/guicontrols/drawimage.h"
#include "libs/guicontrols/zelimagenavigator.h"
#include "libs/units/units.h"
#include "zel/pixelconv.h"
#include "zel/zelimage.h"

namespace
{

// The format of the navigator's render buffers: the dialog shows the image as the preview does.
const PixelFormat kPictureFormat(kPixelBgr24);
constexpr Argb32 kWhite = 0xFFFFFFFFu;
constexpr Argb32 kBlack = 0xFF000000u;

double Clamp(double v, double lo, double hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

int RoundHalfUp(double v)
{
    // Floor and not a plain cast, which would cut negative values toward zero: 2.5 gives 3 and
    // -2.5 gives -2.
    return int(std::floor(v + 0.5));
}

// The mouse's side of the anchor.
double Toward(double mouse, double anchor)
{
    // A mouse exactly on the anchor counts as right of it or below it, so the result is never 0.
    return mouse >= anchor ? 1.0 : -1.0;
}

// Parts run row by row: 1 to 3 along the top, 4 and 5 at the sides, 6 to 8 along the bottom, and 9
// is the inside. Opposite handles therefore add up to 9.
bool IsCorner(int part)
{
    return part == 1 || part == 3 || part == 6 || part == 8;
}

// Every pixel of the rectangle becomes the half-and-half mix of what the target holds and
// what the other picture holds there.
void MixHalf(ZelImage& target, const ZelImage& other, const IntRect& r)
{
    // The target's pixel layout is used to read both pictures, so the other one must have the same
    // format and be at least as large.
    const int bytes = target.format.GetBytesPerPixel();
    const bool plain32 = bytes == 4 && target.format.GetBitsPerChannel() == 8;
    for (int y = r.y; y < r.y + r.height; ++y)
    {
        // Rows and columns outside the target are skipped, so the rectangle may reach past the
        // picture.
        if (y < 0 || y >= int(target.height)) continue;
        uint8_t* t = target.Row(y);
        const uint8_t* o = other.Row(y);
        for (int x = r.x; x < r.x + r.width; ++x)
        {
            if (x < 0 || x >= int(target.width)) continue;
            if (bytes == 3)
            {
                for (int c = 0; c < 3; ++c)
                    t[x * 3 + c] = uint8_t((t[x * 3 + c] + o[x * 3 + c]) >> 1);
            }
            else if (plain32)
            {
                Argb32 a, b;
                // memcpy reads the pixel without assuming that the row is aligned for 32-bit
                // access.
                std::memcpy(&a, t + x * 4, 4);
                std::memcpy(&b, o + x * 4, 4);
                const Argb32 m = LerpArgb32(a, b, 128);
                std::memcpy(t + x * 4, &m, 4);
            }
            else
                target.BlendPixelArgb32(
                    x, y, LerpArgb32(target.GetPixelArgb32(x, y), other.GetPixelArgb32(x, y), 128), 0);
        }
    }
}

void CopyArea(const ZelImage& from, ZelImage& to, int x, int y, int w, int h)
{
    // Compose passes empty strips when the selection touches an edge, for instance height 0 at the
    // top when T is 0.
    if (w <= 0 || h <= 0) return;
    ZelImage::Blit(from, IntRect(x, y, w, h), to, x, y, 0);
}

} // namespace

void SelectionRect::SetImageArea(const IntRect& area, int32_t width, int32_t height, double pixelAspect)
{
    imageArea = area;
    imageWidth = width;
    imageHeight = height;
    // A size of 0 gives -1 instead of a division by zero here or in the next line.
    const double ratio = (width == 0 || height == 0) ? -1.0 : double(width) / double(height);
    // Turns a ratio in image pixels into a ratio of fractions. For a 400 x 200 image and a square
    // selection this is 1 / 2 = 0.5: half the width goes with the full height.
    aspect = pixelAspect / ratio;
}

DoubleRect SelectionRect::ToControl(const IntRect& area) const
{
    const double aw = area.width, ah = area.height;
    // The size is limited first, because the position is then limited to what that size leaves
    // free; this keeps the whole rectangle inside the area.
    const double w = Clamp(rect.width * aw, 0, aw);
    const double h = Clamp(rect.height * ah, 0, ah);
    const double x = area.x + Clamp(rect.x * aw, 0, aw - w);
    const double y = area.y + Clamp(rect.y * ah, 0, ah - h);
    return DoubleRect(x, y, w, h);
}

// Works in whatever units the rectangle has: HitTest passes control pixels, BeginDrag passes
// fractions. Part 1 and unknown parts give the top left corner.
DoublePoint SelectionRect::HandlePoint(int part, const DoubleRect& r)
{
    const double l = r.x, t = r.y, cx = r.x + r.width / 2, cy = r.y + r.height / 2, rt = r.x + r.width,
                 b = r.y + r.height;
    switch (part)
    {
    case 2:
        return DoublePoint(cx, t);
    case 3:
        return DoublePoint(rt, t);
    case 4:
        return DoublePoint(l, cy);
    case 5:
        return DoublePoint(rt, cy);
    case 6:
        return DoublePoint(l, b);
    case 7:
        return DoublePoint(cx, b);
    case 8:
        return DoublePoint(rt, b);
    default:
        return DoublePoint(l, t);
    }
}

int SelectionRect::HitTest(int px, int py) const
{
    const DoubleRect r = ToControl(imageArea);
    int best = 0;
    double bestDistance = 0;
    for (int part = 1; part <= 8; ++part)
    {
        const DoublePoint p = HandlePoint(part, r);
        const double d = (p.x - px) * (p.x - px) + (p.y - py) * (p.y - py);
        // Only a strictly smaller distance replaces the best so far, so when handles of a tiny
        // selection coincide the lowest part number wins.
        if (best == 0 || d < bestDistance)
        {
            best = part;
            bestDistance = d;
        }
    }
    // The limit applies to the squared distance: 7 pixels straight off a handle (49) still hit, 8
    // pixels (64) do not. Handles are tested before the inside, otherwise their inner halves could
    // not be grabbed.
    if (bestDistance < 60) return best;
    if (r.x <= px && px <= r.x + r.width && r.y <= py && py <= r.y + r.height) return 9;
    return 0;
}

int SelectionRect::GetCursorKind(int x, int y) const
{
    // Indexed by part; the results index the cursor table in OnMotion. Opposite handles share a
    // cursor, for example parts 1 and 8 both give 4.
    static const int kinds[] = {0, 4, 2, 3, 1, 1, 3, 2, 4, 5};
    // During a drag the grabbed part decides, so the cursor stays the same when the mouse runs off
    // the handle.
    const int part = dragPart != 0 ? dragPart : HitTest(x, y);
    return part >= 0 && part <= 9 ? kinds[part] : 0;
}

void SelectionRect::BeginDrag(int x, int y)
{
    dragPart = HitTest(x, y);
    if (dragPart == 0) return;
    dragStart = IntPoint(x, y);
    // When resizing, the opposite handle stays put: grabbing part 3, top right, anchors part 6,
    // bottom left. When moving, the anchor is the old top left corner. Both are fractions of the
    // image.
    dragAnchor = dragPart == 9 ? DoublePoint(rect.x, rect.y) : HandlePoint(9 - dragPart, rect);
}

void SelectionRect::Drag(int px, int py)
{
    if (dragPart == 0) return;
    const double aw = imageArea.width, ah = imageArea.height;
    if (aw <= 0 || ah <= 0) return;
    if (dragPart == 9)
    {
        // The offset is counted from the start of the drag and not from the last event, so a
        // selection pushed against an edge follows again as soon as the mouse comes back.
        double x = dragAnchor.x + (px - dragStart.x) / aw;
        double y = dragAnchor.y + (py - dragStart.y) / ah;
        if (x < 0) x = 0;
        if (y < 0) y = 0;
        // Moving keeps the size: with a width of 0.3 a wanted x of 0.8 becomes 0.7.
        if (x + rect.width > 1) x = 1 - rect.width;
        if (y + rect.height > 1) y = 1 - rect.height;
        rect.x = x;
        rect.y = y;
        return;
    }
    // The mouse position becomes a fraction of the image and is held within it, so dragging
    // outside the image acts like dragging along its edge.
    const double mx = Clamp((px - imageArea.x) / aw, 0, 1);
    const double my = Clamp((py - imageArea.y) / ah, 0, 1);
    const double dx = std::fabs(mx - dragAnchor.x), dy = std::fabs(my - dragAnchor.y);
    const double a = aspect;
    // Without a positive aspect nothing is locked: the selection follows the mouse freely.
    const bool locked = a > 0;
    double width = rect.width, height = rect.height;
    // The two x and the two y the new rectangle spans.
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (IsCorner(dragPart))
    {
        if (locked)
        {
            // The larger demand decides, so the rectangle reaches the mouse in both directions.
            // With a = 2, dx = 0.2 and dy = 0.3, the height asks for a width of 0.6, which beats
            // 0.2, and the height stays 0.3.
            const double s = std::max(dx, dy * a);
            height = dx < dy * a ? dy : dx / a;
            if (s > 1)
            {
                width = 1;
                height = 1 / a;
            }
            else
                width = s;
            // Tested after the width, because limiting the width to 1 can leave a height above 1
            // when a is below 1. With a = 0.5 and dx = 0.8 the height would be 1.6, so the result
            // is 0.5 x 1.
            if (height > 1)
            {
                width = a;
                height = 1;
            }
        }
        else
        {
            width = dx;
            height = dy;
        }
        x0 = dragAnchor.x;
        y0 = dragAnchor.y;
        // The far corner may leave the image here, as the locked size can exceed the room on that
        // side; the end of the method slides the rectangle back.
        x1 = dragAnchor.x + Toward(mx, dragAnchor.x) * width;
        y1 = dragAnchor.y + Toward(my, dragAnchor.y) * height;
    }
    else if (dragPart == 2 || dragPart == 7)
    {
        height = dy;
        double edge = my;
        if (locked)
        {
            // The top and bottom handles set the height. A locked width follows from it and grows
            // evenly to both sides of the anchor, while an unlocked one stays as it was.
            width = height * a;
            if (width > 1)
            {
                width = 1;
                height = 1 / a;
                // The size was limited, so the moving edge no longer lies at the mouse and is
                // placed again from the anchor.
                edge = dragAnchor.y + Toward(my, dragAnchor.y) / a;
            }
        }
        y0 = dragAnchor.y;
        y1 = edge;
        x0 = dragAnchor.x - width / 2;
        x1 = dragAnchor.x + width / 2;
    }
    else
    {
        // The side handles mirror the case above: the width follows the mouse, and a locked height
        // is centred on the anchor.
        width = dx;
        double edge = mx;
        if (locked)
        {
            height = width / a;
            if (height > 1)
            {
                height = 1;
                width = a;
                edge = dragAnchor.x + Toward(mx, dragAnchor.x) * a;
            }
        }
        x0 = dragAnchor.x;
        x1 = edge;
        y0 = dragAnchor.y - height / 2;
        y1 = dragAnchor.y + height / 2;
    }
    const double left = std::min(x0, x1), top = std::min(y0, y1);
    // The spanned edges have the last word on the size; a difference up to 1e-6 counts as rounding
    // and keeps the computed value.
    if (std::fabs(std::fabs(x1 - x0) - width) > 1e-6) width = std::fabs(x1 - x0);
    if (std::fabs(std::fabs(y1 - y0) - height) > 1e-6) height = std::fabs(y1 - y0);
    // What sticks out is shifted back and not cut, which preserves the aspect: a left edge of 0.8
    // with a width of 0.5 ends up at 0.5.
    double x = std::max(0.0, left), y = std::max(0.0, top);
    if (x + width > 1) x = 1 - width;
    if (y + height > 1) y = 1 - height;
    rect = DoubleRect(x, y, width, height);
}

// Takes the largest rectangle of the locked aspect, or the whole image without one, and centres it
// as far as the edges allow. With an aspect of 2 around (0.9, 0.2) the size is 1 x 0.5, and both x
// and y end at 0.
void SelectionRect::MaximizeAround(double cx, double cy)
{
    double width = 1, height = 1;
    if (aspect > 1)
        height = 1 / aspect;
    else if (aspect > 0)
        width = aspect;
    double x = cx - width / 2, y = cy - height / 2;
    x = x < 0 ? 0 : std::min(x, 1 - width);
    y = y < 0 ? 0 : std::min(y, 1 - height);
    rect = DoubleRect(x, y, width, height);
}

CropControl::CropControl(wxWindow* parent)
    : selection(new SelectionRect), canvas(new ZelImage(kPictureFormat))
{
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSUNKEN_BORDER, wxS("panel"));
    Bind(wxEVT_PAINT, &CropControl::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, &CropControl::OnEraseBackground, this);
    Bind(wxEVT_SIZE, &CropControl::OnSize, this);
    Bind(wxEVT_MOTION, &CropControl::OnMotion, this);
    Bind(wxEVT_LEFT_DOWN, &CropControl::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CropControl::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CropControl::OnCaptureLost, this);
}

CropControl::~CropControl()
{
    // A window must not be destroyed while it holds the mouse capture. The provider is not
    // deleted, as the control does not own it.
    if (HasCapture()) ReleaseMouse();
    delete selection;
    delete normal;
    delete darkened;
    delete canvas;
}

void CropControl::SetImageProvider(CropImageProvider* p)
{
    provider = p;
    // Without a provider the size stays 0 and Draw paints nothing. The provider must outlive its
    // use here, since only the pointer is kept.
    imageWidth = imageHeight = 0;
    if (provider) provider->GetImageSize(imageWidth, imageHeight);
    // A new image needs new pictures.
    DeleteAndNull(&normal);
    DeleteAndNull(&darkened);
}

void CropControl::SetSelection(const DoubleRect& r)
{
    // The rectangle holds fractions, so its own ratio times the image's gives the ratio in pixels:
    // 0.5 x 1 on a 400 x 200 image gives 0.5 * 2 = 1. With a valid image, a selection of almost no
    // width or height gives a negative value, which leaves the aspect unlocked. The result reaches
    // the selection the next time RenderPictures runs.
    selection->SetRect(r);
    const double own = (std::fabs(r.width) > 1e-9 && std::fabs(r.height) > 1e-9) ? r.width / r.height : -1.0;
    const double image =
        (imageWidth != 0 && imageHeight != 0) ? double(imageWidth) / double(imageHeight) : -1.0;
    lockedAspect = own * image;
}

void CropControl::Maximize()
{
    const DoubleRect& r = selection->GetRect();
    selection->MaximizeAround(r.x + r.width / 2, r.y + r.height / 2);
    Refresh(false);
}

void CropControl::RenderPictures(int W, int H)
{
    normal->Allocate(W, H, kPictureFormat);
    darkened->Allocate(W, H, kPictureFormat);
    FillPreviewBackground(*normal);
    // The background has to be copied before the image is drawn, so that the darkened picture
    // still holds plain background for MixHalf to blend the image into.
    CopyArea(*normal, *darkened, 0, 0, W, H);

    int w = imageWidth, h = imageHeight;
    Units::FitSize(w, h, W, H, true);
    // An image smaller than the window both ways is enlarged by the largest whole factor of 4, 3
    // and 2 that stays below the window. 100 x 80 in 350 x 300 is too wide at 4, so it becomes 300
    // x 240.
    if (w > 0 && h > 0 && w < W && h < H)
        for (int k : {4, 3, 2})
            if (k * w < W && k * h < H)
            {
                w *= k;
                h *= k;
                break;
            }
    imageRect = IntRect((W - w) / 2, (H - h) / 2, w, h);
    provider->DrawImage(*normal, imageRect.x, imageRect.y, imageRect.width, imageRect.height);
    MixHalf(*darkened, *normal, imageRect);
    // Mouse positions are converted with this area, so the selection has to learn it whenever the
    // image is placed anew.
    selection->SetImageArea(imageRect, imageWidth, imageHeight, lockedAspect);
}

void CropControl::Compose(int W, int H)
{
    const DoubleRect r = selection->ToControl(imageRect);
    // The four edges are rounded, not the size, so the strips and the middle share the same
    // borders and leave neither gap nor overlap.
    const int L = RoundHalfUp(r.x), T = RoundHalfUp(r.y), R = RoundHalfUp(r.x + r.width),
              B = RoundHalfUp(r.y + r.height);
    // Four darkened strips and the bright middle cover the whole canvas, which also wipes the
    // frame and handles of the last paint.
    CopyArea(*darkened, *canvas, 0, 0, W, T);
    CopyArea(*darkened, *canvas, 0, T, L, B - T);
    CopyArea(*darkened, *canvas, R, T, W - R, B - T);
    CopyArea(*darkened, *canvas, 0, B, W, H - B);
    CopyArea(*normal, *canvas, L, T, R - L, B - T);

    // R and B lie just past the selection, while the lines need its last pixel.
    const int right = R - 1, bottom = B - 1;
    const int cx = RoundHalfUp(r.x + r.width / 2), cy = RoundHalfUp(r.y + r.height / 2);
    canvas->FillRect(L, T, R - L, B - T, kWhite, 0);
    if (R - L >= 3)
        for (int x = L + 2; x <= right; x += 10)
        {
            canvas->DrawHLine(x, std::min(x + 4, right), T, kBlack, 0);
            canvas->DrawHLine(x, std::min(x + 4, right), bottom, kBlack, 0);
        }
    if (B - T >= 3)
        for (int y = T + 2; y <= bottom; y += 10)
        {
            canvas->DrawVLine(L, y, std::min(y + 4, bottom), kBlack, 0);
            canvas->DrawVLine(right, y, std::min(y + 4, bottom), kBlack, 0);
        }
    const IntPoint handles[] = {IntPoint(L, T),          IntPoint(right, T), IntPoint(L, bottom),
                                IntPoint(right, bottom), IntPoint(cx, T),    IntPoint(cx, bottom),
                                IntPoint(L, cy),         IntPoint(right, cy)};
    for (const IntPoint& p : handles)
    {
        // Both squares are centred on the point, 3 + 1 + 3 and 4 + 1 + 4 pixels wide. At the
        // canvas edge they begin at negative coordinates, such as -4 for L = 0.
        canvas->FillRect(p.x - 3, p.y - 3, 7, 7, kWhite, 0);
        canvas->FillRect(p.x - 4, p.y - 4, 9, 9, kBlack, 0);
    }
}

void CropControl::Draw(wxDC& dc)
{
    if (!provider) return;
    const wxSize client = GetClientSize();
    const int W = client.x, H = client.y;
    if (W <= 0 || H <= 0) return;
    if (int(canvas->width) != W || int(canvas->height) != H) canvas->Allocate(W, H, kPictureFormat);
    bool render = false;
    // The pictures are missing at the first paint and after a new provider; they are always
    // replaced as a pair.
    if (!normal || !darkened)
    {
        delete normal;
        delete darkened;
        normal = new ZelImage(kPictureFormat);
        darkened = new ZelImage(kPictureFormat);
        render = true;
    }
    // A mere change of the selection skips this step, so the provider is not asked to draw during
    // a drag.
    if (render || int(normal->width) != W || int(normal->height) != H) RenderPictures(W, H);
    Compose(W, H);
    DrawImageOnDC(*canvas, dc, 0, 0);
}

void CropControl::OnPaint(wxPaintEvent&)
{
    // The paint DC is created even if Draw returns at once, because a paint handler has to create
    // one to mark the area as painted.
    wxPaintDC dc(this);
    Draw(dc);
}

void CropControl::OnSize(wxSizeEvent& event)
{
    // Draws at once at the new size and does not wait for a paint event; Skip then leaves the
    // event to the default handling.
    wxClientDC dc(this);
    Draw(dc);
    event.Skip();
}

void CropControl::OnMotion(wxMouseEvent& event)
{
    const wxPoint p = event.GetPosition();
    // The drag comes before the repaint request, so the next paint shows the new rectangle.
    if (dragging) selection->Drag(p.x, p.y);
    static const wxStockCursor cursors[] = {wxCURSOR_ARROW,    wxCURSOR_SIZEWE,   wxCURSOR_SIZENS,
                                            wxCURSOR_SIZENESW, wxCURSOR_SIZENWSE, wxCURSOR_SIZING};
    const int kind = selection->GetCursorKind(p.x, p.y);
    SetCursor(wxCursor(cursors[kind >= 0 && kind <= 5 ? kind : 0]));
    // The background need not be erased, since the canvas covers the whole client area.
    if (dragging && selection->GetDragPart() > 0) Refresh(false);
}

void CropControl::OnLeftDown(wxMouseEvent& event)
{
    const wxPoint p = event.GetPosition();
    selection->BeginDrag(p.x, p.y);
    // Set even when the press hits no part; Drag then does nothing, and releasing the button ends
    // the capture as usual.
    dragging = true;
    if (!HasCapture()) CaptureMouse();
}

void CropControl::OnLeftUp(wxMouseEvent&)
{
    selection->EndDrag();
    if (dragging)
    {
        if (HasCapture()) ReleaseMouse();
        dragging = false;
    }
}

void CropControl::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The capture is already gone, so it is not released here. Ending the drag keeps the selection
    // from following the mouse with no button held.
    selection->EndDrag();
    dragging = false;
}
