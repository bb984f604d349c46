// The image caches: the pixels of the current source image, held whole (ZelImageCache) or as
// line blocks (LineImageCache), one image per kind, and the line cache of transformed region
// rows (src/cache/linecache.h). The source image (common/oximage.h) chooses the kind, names
// itself to them by its key (src/cache/sourcekey.h) and describes how threads share all of them.
#pragma once

#include <cstdint>
#include <memory>

#include <wx/datetime.h>
#include <wx/string.h>

#include "src/cache/linecache.h"
#include "src/cache/sourcekey.h"
#include "zel/pixelformat.h"

class ImageRow;
class LineImage;
class SourcePixels;
class ZelFile;
class ZelImage;
class ZelThreadLock;

// What one image cache holds: the source it was loaded from and its pixels.
class SourceImageInfo
{
public:
    wxString name;
    wxString formatName;
    wxDateTime modificationTime;
    ZelFile* openFile = nullptr;
    bool opened = false;
    // The file's size when it was loaded (-1 when not known), to see a rewrite on disk.
    int64_t fileSize = -1;
    // Set while the source is opened and its pixels are allocated (the decode itself runs
    // ahead of the readers afterwards); a nested select meanwhile is refused.
    bool loading = false;
    // Size and format of the pixels held, so that readers can check them against their own
    // idea of the image before addressing pixels.
    int32_t width = 0;
    int32_t height = 0;
    PixelFormat format = PixelFormat(kPixelNone);

    SourceImageInfo() = default;
    SourceImageInfo(const SourceImageInfo&) = delete;
    SourceImageInfo& operator=(const SourceImageInfo&) = delete;
    virtual ~SourceImageInfo();

    // Loads the source the key names. The key's time becomes the file's time now, which the
    // caller keeps as its own.
    virtual bool SetSource(SourceKey& key);
    // The pixels held (null when none), shared: a reader that keeps the pointer may read the
    // rows it has waited for as long as it keeps it, whatever the cache selects meanwhile.
    virtual std::shared_ptr<SourcePixels> GetPixels() const { return nullptr; }
    // Whether the pixels held may serve a new selection: not failed, not stopped.
    bool HasReusablePixels() const;
    // Lets go of the pixels; the source is then no longer held.
    virtual void DropPixels() {}
    virtual uint8_t* GetPixelPtr(int64_t /*x*/, int64_t /*y*/) const { return nullptr; }
    // Copies count pixels of bytes each from column x, starting at row y and stepping step
    // rows (1 or -1) per pixel: the walk of the quarter turns.
    virtual void GatherColumn(int64_t x, int64_t y, int step, int32_t count, int bytes, uint8_t* out) const;
    virtual bool OpenImage() = 0;
    virtual bool LoadImage() = 0;

    // Whether the file on disk is no longer the one loaded (time or size differ).
    bool IsSourceChanged() const;
    void CloseOpenFile();
};

class LineOrZelImageInfo : public SourceImageInfo
{
public:
    bool OpenImage() override;
};

class ZelImageInfo : public LineOrZelImageInfo
{
public:
    // Shared with the opened-image cache, which keeps them for the next selection.
    std::shared_ptr<SourcePixels> pixels;
    // The whole image of the pixels.
    ZelImage* image = nullptr;

    std::shared_ptr<SourcePixels> GetPixels() const override { return pixels; }
    void DropPixels() override;
    uint8_t* GetPixelPtr(int64_t x, int64_t y) const override;
    void GatherColumn(int64_t x, int64_t y, int step, int32_t count, int bytes, uint8_t* out) const override;
    bool LoadImage() override;
};

class LineImageInfo : public LineOrZelImageInfo
{
public:
    std::shared_ptr<SourcePixels> pixels;
    // The line blocks of the pixels.
    LineImage* lineImage = nullptr;

    ~LineImageInfo() override;
    std::shared_ptr<SourcePixels> GetPixels() const override { return pixels; }
    void DropPixels() override;
    uint8_t* GetPixelPtr(int64_t x, int64_t y) const override;
    void GatherColumn(int64_t x, int64_t y, int step, int32_t count, int bytes, uint8_t* out) const override;
    bool LoadImage() override;
};

class ImageCache : public Cache
{
public:
    uint32_t currentIndex = 0;
    uint32_t budget = 0;

    virtual uint32_t GetCount() const { return 1; }
    uint32_t GetByteBudget() const override { return budget; }
    virtual uint8_t* GetPixelPtr(int64_t x, int64_t y) const;
    void GatherColumn(int64_t x, int64_t y, int step, int32_t count, int bytes, uint8_t* out) const;
    // Makes the image current: found by name (and unchanged on disk) unless reload is set,
    // else loaded into the next info. False when it cannot be loaded. The key's time is updated
    // to that of the pixels selected; the caller keeps it as its own.
    virtual bool Select(SourceKey& key, bool reload);
    virtual SourceImageInfo* GetInfo(uint32_t index) = 0;
    const SourceImageInfo* GetInfo(uint32_t index) const
    {
        return const_cast<ImageCache*>(this)->GetInfo(index);
    }

    // Whether the current info holds the pixels of this source, in the size and format the
    // key describes (also while they are still decoding, or when their decode failed: a
    // reader then learns that from the pixels; not when it was stopped).
    bool HoldsImageOf(const SourceKey& key) const;
    // The current info's pixels when it holds this source's, else null.
    std::shared_ptr<SourcePixels> GetPixelsOf(const SourceKey& key) const;
    // Stops the decode of this source's pixels when the current info holds them and it has not
    // finished; the source is then forgotten (also by the opened-image cache), so that the next
    // selection reads it again. Readers holding the pixels see the decode stopped.
    void StopIncompleteDecode(const SourceKey& key);
};

class ZelImageCache : public ImageCache
{
public:
    ZelImageInfo info;
    SourceImageInfo* GetInfo(uint32_t index) override { return index == 0 ? &info : nullptr; }
};

class LineImageCache : public ImageCache
{
public:
    LineImageInfo info;
    SourceImageInfo* GetInfo(uint32_t index) override { return index == 0 ? &info : nullptr; }
};

// The process-wide image caches.
ZelImageCache& GetZelImageCache();
LineImageCache& GetLineImageCache();
// Drops the pixels both caches hold (and the opened-image cache's entries), stopping their
// decodes that still run.
void ResetImageCaches();

// Held around every selection, load and pixel read of the image caches and around the set-up
// of the colour state for the rows read from them.
ZelThreadLock& GetSourceReadLock();

// A new empty memory file for the host document ("plugin"), else the file opened for reading.
ZelFile* OpenSourceFile(const wxString& name, const wxString& formatName);
// Why a name that exists cannot be a source file: a folder, a device, a pipe or a socket
// (opening a pipe would wait for a writer for ever); empty for a regular file or no file.
wxString SourceFileProblem(const wxString& name);

// Converts the row's pixels into the buffer in another format; nothing without row data.
void ConvertImageRowTo(const ImageRow& row, const PixelFormat& format, void* buffer);
