/*
 * Joins two sub-filters so that rows are produced on demand. A consumer's ReadRowData places its
 * buffer in the write side's target and runs the producer for that row, whose WriteRowData fills
 * the buffer and clears target. AddReader starts the producer once the expected consumers have
 * registered, and RemoveReader stops it after the last has left. As target is a single slot, pulls
 * through one accessor must not overlap.
 */
#include "libs/gfxlib/subfilterimageaccessor.h"

#include <cstring>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/gfxfilter.h"
#include "zel/rowconvert.h"

int32_t SubFilterWriteImageAccessor::GetWidth()
{
    return owner->GetWidth();
}

int32_t SubFilterWriteImageAccessor::GetHeight()
{
    return owner->GetHeight();
}

void SubFilterWriteImageAccessor::WriteRowData(int32_t, int32_t, int32_t count, const uint8_t* src,
                                               GfxFilter*)
{
    // One producer call fills exactly the one buffer the pull set; a second write of the
    // same pull has nowhere to go.
    if (!target || !src || count <= 0) return;
    if (owner->keepAlpha) keepAlpha = true;
    const PixelFormat mine = GetPixelFormat(), theirs = owner->GetPixelFormat();
    if (mine == theirs)
        std::memcpy(target, src, static_cast<size_t>(count) * static_cast<size_t>(mine.GetBytesPerPixel()));
    else if (!ConvertPixelRow(mine, src, target, theirs, keepAlpha, count, false, false))
        std::memset(target, 0, static_cast<size_t>(count) * static_cast<size_t>(theirs.GetBytesPerPixel()));
    // Tells ReadRowData that the row was delivered.
    target = nullptr;
}

int SubFilterWriteImageAccessor::GetFormatMatch(const PixelFormat& other)
{
    return owner->GetPixelFormat().GetCompatibility(other);
}

SubFilterImageAccessor::SubFilterImageAccessor(GfxFilter* p) : producer(p)
{
    writeSide = new SubFilterWriteImageAccessor(this);
}

SubFilterImageAccessor::~SubFilterImageAccessor()
{
    delete writeSide;
}

void SubFilterImageAccessor::AddReader(const IntRect* area, GfxFilter* reader)
{
    const IntRect a = area ? *area : IntRect(0, 0, 0, 0);
    // The first reader of a run replaces the union left by the previous run.
    if (readers == 0) requestedUnion = a;
    readers++;
    requestedUnion.Union(a);
    if (followArea) extent = requestedUnion;
    ImageAccessor::AddReader(area, reader);
    if (readers == expectedReaders && producer && !producerStarted)
    {
        // The last consumer is in: the producer runs once over what all of them read.
        ImageAccessor::AddReader(&requestedUnion, producer);
        producerStarted = true;
        // A copy, so whatever Start does to the rectangle leaves the union as it is.
        IntRect run = requestedUnion;
        const PixelFormat f = GetPixelFormat();
        producer->Start(&run, fullWidth, fullHeight, &f);
    }
}

void SubFilterImageAccessor::RemoveReader(GfxFilter* reader)
{
    readers--;
    ImageAccessor::RemoveReader(reader);
    if (readers <= 0)
    {
        readers = 0;
        if (producerStarted)
        {
            // Cleared before Stop, so a nested call finds the producer already marked as stopped.
            // The steps then undo the start in reverse order.
            producerStarted = false;
            producer->Stop();
            ImageAccessor::RemoveReader(producer);
        }
    }
}

void SubFilterImageAccessor::ReadRowData(int32_t x, int32_t y, int32_t count, uint8_t* dst, GfxFilter*)
{
    if (!producer || count <= 0) return;
    writeSide->target = dst;
    producer->ProcessLine(x, y, count, writeSide);
    // A target still set means that no write took place.
    if (writeSide->target)
    {
        // The producer delivered nothing (a missing input, no memory): black rather than
        // whatever the buffer held before.
        std::memset(dst, 0,
                    static_cast<size_t>(count) * static_cast<size_t>(GetPixelFormat().GetBytesPerPixel()));
        writeSide->target = nullptr;
    }
    const IntRect& pa = producer->area;
    // The row is counted from the top of the producer's area: row 30 of an area with top 10 and
    // height 80 reports 20 and 0.25. The height test above prevents a division by zero.
    if (producer->host && pa.height > 0)
        producer->host->ReportProgress(producer->part, y - pa.y,
                                       static_cast<float>(y - pa.y) / static_cast<float>(pa.height));
}
