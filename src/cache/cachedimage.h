// The opened-image cache: whole images read from files, kept by path and file time so that
// selecting the same source again does not decode it again. An entry is added when its decode
// starts (the pixels are shared with their readers, who wait for the rows still to come); one
// whose decode failed or was stopped is found no more and leaves at the next addition.
#pragma once

#include <cstdint>
#include <memory>

#include <wx/datetime.h>
#include <wx/string.h>

#include "zel/ptrlist.h"

class ZelImage;
class LineImage;
class SourcePixels;

struct CachedImage
{
    wxString name;
    wxDateTime modificationTime;
    // The pixels, shared with the image cache that selected them and with their readers.
    std::shared_ptr<SourcePixels> pixels;
    // The image the pixels hold, whole or as line blocks (owned by the pixels).
    ZelImage* image = nullptr;
    LineImage* lineImage = nullptr;
    bool unusable = false;
    // Byte size of the file when it was read, -1 when not known. A rewrite inside the
    // resolution of the file time still changes the size in most cases.
    int64_t fileSize = -1;

    CachedImage() = default;
    CachedImage(const CachedImage&) = delete;
    CachedImage& operator=(const CachedImage&) = delete;
    ~CachedImage();

    // Pixels there or still coming: not marked unusable, and a decode neither failed nor stopped.
    bool IsUsable() const;
};

template <> class DynList<CachedImage> : public PtrList
{
public:
    int64_t usedBytes = 0;
    int64_t maxBytes = 0;

    explicit DynList(int64_t limit = 0) : maxBytes(limit) {}
    ~DynList() override { Clear(); }

    void FreeItem(void* item) override { delete static_cast<CachedImage*>(item); }
    CachedImage* Get(uint64_t i) const { return static_cast<CachedImage*>(items[i]); }

    // The oldest entry for the same full path and file time (and, when both are known, file
    // size) that is not marked unusable; null for an empty name. The format name is no key.
    CachedImage* Find(const wxString& name, const wxString& formatName, const wxDateTime& modificationTime,
                      int64_t fileSize = -1) const;
    // Takes ownership of both images. Older entries are dropped while the limit is exceeded,
    // but the new one is always kept.
    void Add(const wxString& name, const wxString& formatName, const wxDateTime& modificationTime,
             ZelImage* image, LineImage* lineImage, int64_t fileSize = -1);
    // The same for pixels that may still be decoding; entries whose decode failed or was
    // stopped are dropped first. Dropping an entry ends no reader's use of its pixels.
    void Add(const wxString& name, const wxString& formatName, const wxDateTime& modificationTime,
             std::shared_ptr<SourcePixels> pixels, int64_t fileSize = -1);
    // Drops the entry that holds these pixels, if any.
    void Remove(const SourcePixels* pixels);
    void Clear();
    void SetMaxBytes(int64_t limit) { maxBytes = limit; }

private:
    void MakeRoom(int64_t size);
};

// The process-wide instance (limit 0x2A00000 bytes until the application sets its own).
DynList<CachedImage>& GetOpenedImageCache();

// Equal file times; two unknown times are equal, an unknown and a known one are not.
bool SameFileTime(const wxDateTime& a, const wxDateTime& b);
