// A test frame over the generic navigator: the preview panel with its tool window on the left,
// the navigation window on the right, a synthetic render that tints the quick preview, and
// counters of the calls the tool window makes.
#pragma once

#include <atomic>
#include <memory>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include "libs/guicontrols/previewwindow.h"
#include "libs/guicontrols/tcselectionrectview.h"
#include "libs/guicontrols/tctoolwindow.h"
#include "libs/guicontrols/wximagenavigator.h"
#include "libs/i18n/translate.h"
#include "testsupport/gui/guitest.h"
#include "zel/zelimage.h"

class TestWxNavigator : public wxImageNavigator
{
public:
    using wxImageNavigator::wxImageNavigator;

    void RenderTile(tcNavSourceImage*, ZelImage* target, IntPoint*) override
    {
        // The first approximation is in the target already; the "render" darkens it row by row.
        for (uint32_t y = 0; y < target->height; ++y)
        {
            if (IsRenderCancelled()) return;
            uint8_t* row = target->Row(y);
            const int bytes = target->format.GetBitsPerPixel() / 8;
            for (uint32_t x = 0; x < target->width; ++x)
                for (int c = 0; c < 3; ++c)
                    row[x * bytes + c] = uint8_t(row[x * bytes + c] / 2);
            if (rowDelayMs) ZelThread::Sleep(rowDelayMs);
            ShowRenderedRows(int32_t(y + 1));
        }
    }
    void CropToSelection(bool) override { ++crops; }
    void FlipHorizontal() override { ++flips; }
    void FlipVertical() override { ++flips; }
    void RotateLeft() override { ++rotations; }
    void RotateRight() override { ++rotations; }
    void OnTileLayoutChanged() override
    {
        ++layoutChanges;
        wxImageNavigator::OnTileLayoutChanged();
    }

    // Runs the periodic check until the round that StartRender began is over.
    bool RenderNow()
    {
        StartRender();
        return testsupport::gui::PumpUntil(
            [&]
            {
                CheckRenderStatus();
                return !IsRendering() && !IsRenderPending() && GetRenderStatus() == kIdle;
            },
            20000);
    }
    int64_t Threads() const { return m_renderThread ? 1 : 0; }

    std::atomic<uint32_t> rowDelayMs{0};
    int crops = 0, flips = 0, rotations = 0, layoutChanges = 0;
};

// Deletes its navigator before its windows go, as an owner of a navigator must.
class NavigatorTestFrame : public wxFrame
{
public:
    using wxFrame::wxFrame;
    ~NavigatorTestFrame() override { delete navigator; }
    TestWxNavigator* navigator = nullptr;
};

class NavigatorFrame : public ::testing::Test
{
protected:
    void TearDown() override
    {
        PreviewWindow::SetSpaceKeyState(nullptr);
        Close();
    }
    void Close()
    {
        if (frame) frame->Destroy();
        frame = nullptr;
        navigator = nullptr;
        testsupport::gui::FlushEvents();
    }

    // The frame with a navigator over a source image of the given size (the default one is a
    // pattern that shows panning), the destination size the same unless given.
    void Build(bool withTools = true, wxSize size = wxSize(760, 520), int srcW = 4000, int srcH = 3000,
               int destW = -1, int destH = -1, ZelImage* image = nullptr)
    {
        frame = new NavigatorTestFrame(nullptr, wxID_ANY, wxS("navigator"), wxDefaultPosition, size);
        auto* panel = new wxPanel(frame);
        navigator =
            new TestWxNavigator(panel, 200, 200, nullptr,
                                wxImageNavigator::kWithNavigationWindow | wxImageNavigator::kWithZoomChoice,
                                Translate(L"Preview zooming:"));
        frame->navigator = navigator;
        navigator->CreateToolWindow(withTools);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(navigator->GetMainSizer(), 1, wxEXPAND | wxALL, 4);
        row->Add(navigator->GetNavigationWindow(), 0, wxALL, 4);
        panel->SetSizer(row);
        if (image)
            source.reset(image);
        else
            source.reset(Pattern(srcW, srcH));
        adapter = std::make_unique<tcNavSourceImage>(source.get());
        navigator->SetSource(adapter.get(), destW, destH, true, true);
        frame->Layout();
        testsupport::gui::ShowAndWait(frame);
        testsupport::gui::PumpUntil([&] { return navigator->IsReady(); });
        testsupport::gui::FlushEvents();
    }

    static ZelImage* Pattern(int w, int h)
    {
        ZelImage* image = ZelImage::New(w, h, PixelFormat(kPixelBgr24));
        for (int y = 0; y < h; ++y)
        {
            uint8_t* row = image->Row(y);
            for (int x = 0; x < w; ++x)
            {
                const bool line = x % 100 < 3 || y % 100 < 3;
                row[x * 3 + 0] = line ? 20 : uint8_t(80 + x * 160 / w);
                row[x * 3 + 1] = line ? 20 : uint8_t(200 - y * 120 / h);
                row[x * 3 + 2] = line ? 20 : uint8_t(120 + ((x / 250 + y / 250) % 2) * 80);
            }
        }
        return image;
    }

    PreviewWindow* Preview(size_t i = 0) const { return navigator->GetPreviewWindow(i); }

    // Real pointer input through the X server; each step waits until the window has handled it.
    void MoveTo(wxWindow* w, int x, int y) { testsupport::gui::MovePointerTo(w, wxPoint(x, y)); }
    void Press() { testsupport::gui::PressLeft(); }
    void Release() { testsupport::gui::ReleaseLeft(); }
    void Drag(wxWindow* w, wxPoint from, wxPoint to, int steps = 5)
    {
        MoveTo(w, from.x, from.y);
        Press();
        for (int i = 1; i <= steps; ++i)
            MoveTo(w, from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
        Release();
    }

    NavigatorTestFrame* frame = nullptr;
    TestWxNavigator* navigator = nullptr;
    std::unique_ptr<ZelImage> source;
    std::unique_ptr<tcNavSourceImage> adapter;
};
