/*
 * Collects what workers report into one entry per part, each behind its own lock, and turns the
 * entries into the row and fraction given to the manager. UpdatePart and EndPart touch a single
 * entry, while Report either reads the collector's window or locks the entries one after another.
 * In whole-image mode UpdatePart calls Report itself, after leaving the scope of its own guard,
 * because Report takes that lock again.
 */
#include "libs/gfxlib/runprogress.h"

#include "libs/gfxlib/multihelperaccessor.h"
#include "libs/gfxlib/multithreadgfxfiltermanager.h"

RunProgress::RunProgress(MultiHelperCollectingAccessor* c, MultiThreadGfxFilterManager* m, int32_t n,
                         const IntRect& a, bool rows, bool whole)
    : collector(c), manager(m), partCount(n > 0 ? n : 0), area(a), rowProgress(rows), wholeImageMode(whole),
      parts(new PartEntry[static_cast<size_t>(partCount > 0 ? partCount : 1)])
{
}

void RunProgress::UpdatePart(int32_t p, int32_t row, const IntRect& partRect, double fraction)
{
    if (p < 0 || p >= partCount) return;
    {
        PartEntry& e = parts[static_cast<size_t>(p)];
        ZelLockGuard guard(e.lock);
        if (fraction > e.fraction) e.fraction = fraction;
        e.active = true;
        // Rows arrive relative to the part: row 5 of a part whose top is 100 counts as row 105.
        const int32_t reached = row + partRect.y;
        if (reached > e.rowReached) e.rowReached = reached;
    }
    // The whole-image run has no waiting thread to report for it.
    if (wholeImageMode) Report();
}

void RunProgress::EndPart(int32_t p)
{
    if (p < 0 || p >= partCount) return;
    PartEntry& e = parts[static_cast<size_t>(p)];
    ZelLockGuard guard(e.lock);
    e.active = false;
}

void RunProgress::Report()
{
    if (rowProgress && collector)
    {
        int32_t written, first, end;
        collector->GetWindowProgress(written, first, end);
        // At least 1, so an empty window does not divide by zero.
        const int32_t span = end - first > 1 ? end - first : 1;
        manager->SetProgress(written, static_cast<double>(written) / span);
        return;
    }
    double sum = 0;
    bool anyActive = false;
    int32_t lowest = 0;
    for (int32_t p = 0; p < partCount; p++)
    {
        PartEntry& e = parts[static_cast<size_t>(p)];
        ZelLockGuard guard(e.lock);
        sum += e.fraction;
        if (e.active && (!anyActive || e.rowReached < lowest))
        {
            lowest = e.rowReached;
            anyActive = true;
        }
    }
    // With no part active the last known row stands.
    if (anyActive) lastRow = lowest - area.y;
    manager->SetProgress(lastRow, partCount > 0 ? sum / partCount : 0.0);
}
