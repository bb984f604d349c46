// The source image of a job document: the file it comes from, what is known about it, and the
// user's edits (crop, flip, rotation, exposure, aspect window). It holds no pixels itself;
// they come on demand from the process-wide image caches, and every read goes through the
// transform, so callers see only the region: the part that is resized, in displayed
// orientation, in a requested line format.
//
// How threads share the source
// ----------------------------
// The GUI thread (views, crop window), the navigator's rendering thread (previews) and the job
// thread with its filter workers all read sources at the same time, through one image cache
// slot per cache kind, one set of process-wide colour values (source ICC profile, exposure)
// and the line cache. The rules:
//
// 1. One process-wide recursive lock, GetSourceReadLock() ("memcache:source"), guards the
//    image caches and the opened-image cache: selecting and loading an image, and taking hold
//    of its pixels. The pixels themselves (src/cache/sourcepixels.h) are shared: a reader
//    takes a shared pointer to them under the lock, after checking that the cache holds this
//    reader's image in the size and format it expects (and selecting it again when another
//    thread switched the cache meanwhile), and reads them as long as it holds the pointer,
//    whatever the cache selects or drops meanwhile; pixels are never addressed outside the
//    pixels so taken. A region row that needs a transform is transformed under the lock
//    (ReadRegionLine), and before the transform the reader's own colour values are put in
//    place under globalLcmsLock, so a row never mixes one reader's image with another reader's
//    profile or exposure.
// 2. Decoding ahead: selecting a source that is not decoded yet opens it, checks its claims
//    against the pixel limit and the memory budget and allocates its pixels, all under the
//    lock and before the selection returns; its rows are then decoded on a thread of its own.
//    A reader of row y waits, without the lock, until the decoder has delivered row y (every
//    row of the region's column span when the region is turned). The decoder never takes the
//    lock. The pixels stay whole in the cache afterwards, as any decoded image does. A row that
//    cannot be decoded fails the decode: the codec has said why, GetLine answers null for that
//    row and every later one, and the next selection reads the file again. StopDecoding (a job
//    that was cancelled or failed) stops and joins a decode that has not finished and forgets
//    it, so the next selection starts again.
// 3. Every reading thread has its own line cache (LineCache::ForCurrentThread). Rows that the
//    source's pixels hold as they are (no turn or mirror, the line format is the pixels' own,
//    whole-byte pixels, no exposure, no colour profile applied; any crop is only an offset)
//    are handed out as pointers into the pixels, which the line cache keeps alive: nothing is
//    copied. Other rows are transformed into the line cache's own rows, except for a caller
//    that converts rows itself (GetLineInOwnFormat, the job's source accessor): it gets the
//    pixels' own rows also when they differ from the line format only in the order of their
//    samples. Either way a line handed out by GetLine stays valid until the same thread asks
//    for a row of the same slot or sets its line cache up for another state (a preparation
//    of another image, format or transform, FlushCache), whatever other threads read or the
//    caches drop meanwhile: the line cache keeps the pixels it points into alive until then.
//    The lock is held only while a row that is not cached yet is transformed (or while the
//    pixels are taken), so a preview and a save that read different rows (or one reading rows
//    it already holds) do not wait for each other; only a load keeps the others waiting.
// 4. PrepareRead records the state hash and the profile choice in the image object; a thread
//    that reads an image it did not prepare itself (a filter worker of the job) sets up its
//    own line cache from that record on its first row. A line cache serves rows only for the
//    state hash it was set up for.
// 5. An oxImage object is used by one thread at a time (documents give jobs their own copy);
//    filter workers only read it while the job thread waits for them.
// Lock order: the source lock before globalLcmsLock; nothing here takes a lock of another
// subsystem while holding the source lock, and no one waits for a decoded row while the
// decoder could need something the waiter holds.
#pragma once

#include <cstdint>

#include <wx/datetime.h>
#include <wx/string.h>

#include "common/oximagetransform.h"
#include "formats/imageinfo.h"
#include "src/cache/regionrowreader.h"
#include "src/cache/sourcekey.h"
#include "zel/pixelconv.h"
#include "zel/pixelformat.h"
#include "zel/zelgeometry.h"

class ImageCache;
class ZelImage;

// Called by PrepareRead whenever the state it prepares (image, transform, line format, profile)
// differs from the one any thread prepared last.
using ImageChangedCallback = void (*)();
void SetImageChangedCallback(ImageChangedCallback callback);

// What an oxImage copies as it is, kept together so that a new field is copied without anyone
// having to remember it. The image information is not here: a copy takes it only on a
// condition (see oxImage::CopyFrom).
struct oxImageState
{
    wxString name;
    wxDateTime modificationTime;
    oxImageTransform transform;
    bool isFloat = false;
    // Exposure in stops, used for floating-point sources only; edited directly.
    float exposure = 0;
    ImageCache* imageCache = nullptr;
    PixelFormat sourcePixelFormat = PixelFormat(kPixelNone);
    PixelFormat lineFormat = PixelFormat(kPixelNone);
    int64_t fileSize = -1;
    bool opened = false;
    bool details = false;
    wxString formatName;
    // What the last PrepareRead set up, for the threads that read without preparing.
    uint32_t preparedHash = 0;
    bool prepared = false;
    bool useProfile = false;
};

class oxImage : public RegionRowReader, private oxImageState
{
public:
    // Pixel data from this size on is held as line blocks instead of one image.
    static constexpr int64_t kLineImageThreshold = 0x2000000;

    using oxImageState::exposure;

    oxImage();
    oxImage(const oxImage& other);
    // Keeps its own state when both name the same source.
    oxImage& operator=(const oxImage& other);
    void CopyFrom(const oxImage& other);

    // The opened image, or an empty one (logged) when it cannot be opened.
    static oxImage Create(const wxString& name, const wxString& formatName);

    bool IsValid() const { return !name.empty(); }
    const wxString& GetName() const { return name; }
    const wxString& GetFormatName() const { return formatName; }

    wxDateTime ReadModificationTime(const wxString& format) const;
    void UpdateModificationTime() { modificationTime = ReadModificationTime(formatName); }
    bool IsFileChanged() const;
    const wxDateTime& GetModificationTime() const { return modificationTime; }
    void SetModificationTime(const wxDateTime& time) { modificationTime = time; }

    bool ReadHeader(bool reset);
    int64_t GetFileSize();

    const tc::ImageInfo& GetImageInfo() const { return imageInfo; }
    const PixelFormat& GetPixelFormat() const { return imageInfo.GetPixelFormat(); }
    const PixelFormat& GetSourcePixelFormat() const { return sourcePixelFormat; }
    int32_t GetWidth() const { return imageInfo.GetWidth(); }
    int32_t GetHeight() const { return imageInfo.GetHeight(); }
    tc::BasicImageInfo GetBasicInfo(bool region) const;
    tc::ImageInfo GetInfo(bool region);

    // Sizes in displayed orientation (x width, y height); (0, 0) without a source.
    IntPoint GetSourceSize() const;
    IntPoint GetRegionSize() const;

    bool IsFloat() const { return isFloat; }
    oxImageTransform& GetTransform() { return transform; }
    const oxImageTransform& GetTransform() const { return transform; }
    ImageCache* GetImageCache() const { return imageCache; }
    // What the image caches know this image by.
    SourceKey GetSourceKey() const;

    uint32_t GetHash() const;

    bool LoadPixels();
    void FlushCache();
    // Stops the decode of this image's pixels when it has not finished, and forgets them, so
    // that the next preparation reads the file again (for a job that ends early).
    void StopDecoding();

    // readAhead false leaves the decoder idle until a row is first asked for: a source opened
    // for its size and settings whose rows may never be read (the recorded run's whole host
    // document, which the layers' jobs read again from sources of their own) costs no decode.
    bool PrepareRead(const PixelFormat& format, bool useProfile, bool readAhead = true);
    const PixelFormat& GetLineFormat() const { return lineFormat; }
    PixelFormat GetLineFormat(const PixelFormat& requested) const;

    // Reading and drawing, in region coordinates of the displayed orientation. Every use
    // follows a successful PrepareRead. GetLine waits for a row that is still being decoded;
    // null when the row cannot be had (outside the line, or the decode failed).
    const uint8_t* GetLine(int32_t x, int32_t y, int32_t count);
    // The same row for a caller that converts it itself: when the source's pixels hold it as
    // it is but for the order of its samples, straight from the pixels in their own format;
    // else GetLine's row. format tells the row's format either way.
    const uint8_t* GetLineInOwnFormat(int32_t x, int32_t y, int32_t count, PixelFormat& format);
    const uint8_t* GetCachedLine(int32_t x, int32_t y, int32_t count) { return GetLine(x, y, count); }
    bool ReadRegionLine(int32_t x0, int32_t y, int32_t count, void* buffer) override;
    bool FindDirectRows(DirectRows& rows) override;
    void WrapOrClamp(int64_t& x, int64_t& y, uint32_t flags) const;
    uint32_t GetPixel32(int64_t x, int64_t y, uint32_t flags);
    uint64_t GetPixel64(int64_t x, int64_t y, uint32_t flags);
    Argb32 GetPixelArgb(int64_t x, int64_t y, uint32_t flags);
    Argb32 SamplePixelArgb(int64_t x12, int64_t y12, uint32_t flags);
    void Draw(const IntRect& sourceRect, ZelImage& destination, int dx, int dy, uint32_t flags);
    void DrawScaled(const FloatRect& sourceRect, ZelImage& destination, int dx, int dy, int dw, int dh,
                    uint32_t flags);

private:
    void ChooseImageCache();
    // Selects this image in its cache and takes over the file time the cache settled on.
    bool SelectInCache(bool reload);
    void ApplyColourState() const;
    bool EnsureLineCache();

    tc::ImageInfo imageInfo;
};
