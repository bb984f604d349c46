// Rows of the region of a source image (cropped, flipped, turned and converted to the line
// format), kept so that repeated reads of the same rows, or of growing spans of them, cost one
// transform each. Rows that the source's pixels already hold as they are (no turn, no flip, the
// line format is the pixels' own, no colour conversion) are not copied at all: the cache hands
// out pointers into the pixels, which it keeps alive. Part of the image cache declarations
// (src/cache/memcache.h).
#pragma once

#include <cstdint>
#include <memory>

#include "src/cache/regionrowreader.h"
#include "zel/pixelformat.h"

// A row span in region coordinates of the displayed orientation.
struct LineRequest
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t count = 0;
};

class CacheInfo
{
public:
    virtual ~CacheInfo() = default;
};

class LineCacheInfo : public CacheInfo
{
public:
    uint8_t* line = nullptr;
    int32_t x = 0;
    int32_t y = -1;
    int32_t count = 0;

    virtual void Reset();
    // Whether part of the request must be read; narrows the request to that part. partial
    // tells the caller to read the whole original request once more afterwards.
    virtual bool Update(LineRequest& request, bool& partial);
};

class Cache
{
public:
    virtual ~Cache() = default;
    virtual uint32_t GetByteBudget() const = 0;
};

class LineOrBlockCache : public Cache
{
public:
    uint32_t currentEntry = 0;
    uint32_t byteBudget = 0;
    PixelFormat lineFormat = PixelFormat(kPixelNone);
    uint32_t width = 0;
    uint32_t lineCount = 0;
    uint32_t bitsPerPixel = 0;
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t bufferSize = 0;

    explicit LineOrBlockCache(uint32_t budget) : byteBudget(budget) {}

    virtual uint32_t GetLineCount() const { return lineCount; }
    uint32_t GetByteBudget() const override { return byteBudget; }
    virtual LineCacheInfo* GetEntry(const LineRequest& request) = 0;
    virtual uint32_t GetLineBytes() const = 0;
    virtual uint32_t GetMaxEntries() const = 0;
    // False when the row could not be read.
    virtual bool Fill(RegionRowReader& image, LineCacheInfo& entry, const LineRequest& request) = 0;
    virtual const uint8_t* GetLine(RegionRowReader& /*image*/, const LineRequest& /*request*/)
    {
        return nullptr;
    }
    virtual LineCacheInfo* GetEntryAt(uint32_t index) = 0;

    // Sets the cache up for lines of width pixels in the format; every cached line is dropped,
    // and so are the direct rows of the state before, with their hold on the pixels. A budget
    // of 0 keeps the current one.
    void Setup(uint32_t lineWidth, const PixelFormat& format, uint32_t budget);

    // The source rows handed out as they are, for the current state; found at the first row
    // read after a set-up.
    DirectRows direct;
    bool directChecked = false;
    // The direct rows of a decode that was stopped, kept until the next set-up, so that the
    // lines handed out from them stay valid as long as those of the current state do.
    DirectRows retired;
};

class LineCache : public LineOrBlockCache
{
public:
    static constexpr uint32_t kMaxEntries = 4096;
    static constexpr uint32_t kDefaultBudget = 0x4000000;

    LineCacheInfo entries[kMaxEntries];

    // The source state the rows belong to (the source image's hash at preparation); rows of another
    // state are never served.
    uint32_t stateHash = 0;
    bool hasState = false;

    LineCache();

    LineCacheInfo* GetEntry(const LineRequest& request) override;
    uint32_t GetLineBytes() const override;
    uint32_t GetMaxEntries() const override { return kMaxEntries; }
    bool Fill(RegionRowReader& image, LineCacheInfo& entry, const LineRequest& request) override;
    // Pixel request.x of row request.y; the count pixels that follow stay valid until the next
    // request of this cache for the same line slot or the next set-up. The pixels of rows held
    // directly are kept alive until then, also when the image caches let go of them. A row
    // held directly waits for the source's decode to deliver it. Null for a request
    // outside the lines, before the first set-up, or for a row that cannot be read (the
    // source's decode failed).
    const uint8_t* GetLine(RegionRowReader& image, const LineRequest& request) override;
    // The same row as the source's pixels hold it, in their own format (DirectRows), when they
    // hold the region's rows as they are; it stays valid as a direct line of GetLine does.
    // Null when they do not (failed is then false: GetLine reads the row) or when the row
    // cannot be read (failed is set).
    const uint8_t* GetOwnFormatLine(RegionRowReader& image, const LineRequest& request, bool& failed);
    LineCacheInfo* GetEntryAt(uint32_t index) override
    {
        return index < kMaxEntries ? &entries[index] : nullptr;
    }

    // The calling thread's cache. Each reading thread has its own, so that a line handed out
    // stays valid whatever the other threads read.
    static LineCache& ForCurrentThread();
};
