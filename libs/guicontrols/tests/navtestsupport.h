// Navigators for the headless tests: a model that records what it is asked to draw and render,
// and a rendering navigator whose render thread runs a synthetic RenderTile. Both run on a
// clock the test sets.
#pragma once

#include <atomic>
#include <functional>

#include "libs/guicontrols/zelimagenavigator.h"
#include "zel/zelthread.h"

// The model alone, with every drawing and rendering call counted.
class RecordingNavigator : public ImageNavigatorBase
{
public:
    uint32_t GetTimeMs() override { return now; }
    void DrawNavigationFrame(const IntRect& r) override { frame = r; }
    void PrepareViewImage(const FloatRect& s, const IntRect& v, bool) override
    {
        preparedSource = s;
        preparedView = v;
    }
    void BeginRender(const FloatRect&, const FloatRect&, const IntRect&) override
    {
        ++begins;
        beginTimes.push_back(now);
        beginTiles.push_back(m_finishedTiles);
    }
    void StopRender() override { ++stops; }
    void UpdateRenderIndicator() override { ++indicatorUpdates; }

    // The render thread's last act for a tile.
    void FinishTile()
    {
        ZEL_LOCK_SCOPE(m_bJustFinishedLock);
        m_bJustFinished = true;
    }
    void SetLayout(int32_t columns, int32_t rows, int32_t layers)
    {
        m_columns = columns;
        m_rows = rows;
        m_layers = layers;
    }
    void SetSourceSize(uint32_t w, uint32_t h)
    {
        m_sourceWidth = w;
        m_sourceHeight = h;
        UpdateView(false);
    }
    void Ready(uint32_t src = 1000, uint32_t dst = 1000, uint32_t view = 100)
    {
        SetSourceSize(src, src);
        SetDestinationSize(dst, dst);
        SetViewSize(view, view);
    }

    uint32_t now = 100000;
    IntRect frame;
    FloatRect preparedSource;
    IntRect preparedView;
    int begins = 0, stops = 0, indicatorUpdates = 0;
    std::vector<uint32_t> beginTimes;
    std::vector<int64_t> beginTiles;
};

class TestNavigator;

class TestRenderThread : public ZelThread
{
public:
    explicit TestRenderThread(TestNavigator* n) : ZelThread("imagenavigator"), navigator(n) {}
    void Run() override;

private:
    TestNavigator* navigator;
};

// A rendering navigator whose RenderTile fills the target with one colour row by row.
class TestNavigator : public ZelImageNavigator
{
public:
    ~TestNavigator() override { CancelRender(); }

    uint32_t GetTimeMs() override { return now; }
    void SleepMs(uint32_t ms) override
    {
        if (duringSleep && ms != 0) duringSleep();
        ZelThread::Sleep(ms == 0 ? 0 : 1);
    }
    ZelThread* CreateRenderThread() override
    {
        auto* t = new TestRenderThread(this);
        t->Start(1);
        ++threadsStarted;
        return t;
    }
    bool IsRenderThreadRunning(ZelThread* t) override { return t && t->IsRunning(); }
    void DeleteRenderThread(ZelThread* t) override
    {
        if (!t) return;
        t->Stop(true);
        delete t;
    }
    void RefreshTiles(int64_t, bool) override { ++refreshes; }
    void RenderTile(tcNavSourceImage* source, ZelImage* target, IntPoint* origin) override
    {
        if (renderBody)
        {
            renderBody(source, target, origin);
            return;
        }
        for (uint32_t y = 0; y < target->height; ++y)
        {
            if (IsRenderCancelled()) return;
            target->FillRect(0, int(y), int(target->width), 1, colour.load(), DrawFill);
            if (rowDelayMs) ZelThread::Sleep(rowDelayMs);
            ShowRenderedRows(int32_t(y + 1));
        }
    }

    // Starts a render now and runs the periodic check until the round is over; false when it
    // still runs after a generous limit.
    bool RenderRound(int limitMs = 20000)
    {
        StartRender();
        for (int waited = 0; waited < limitMs; ++waited)
        {
            ZelThread::Sleep(1);
            now += 1000;
            CheckRenderStatus();
            if (!HasThread() && !IsRenderPending()) return true;
        }
        return false;
    }
    bool HasThread() const { return m_renderThread != nullptr; }

    std::function<void()> duringSleep;
    std::function<void(tcNavSourceImage*, ZelImage*, IntPoint*)> renderBody;
    std::atomic<Argb32> colour{0xFF0000FFu};
    uint32_t rowDelayMs = 0;
    // What the render thread passes for refill (the window layer's m_bRefillOnChange).
    bool refillEveryRender = true;
    uint32_t now = 100000;
    int threadsStarted = 0;
    int refreshes = 0;
};

inline void TestRenderThread::Run()
{
    navigator->RenderThreadMain(navigator->refillEveryRender);
}
