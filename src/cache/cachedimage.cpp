/*
 * Keeps decoded source images in an age-ordered list bounded by a byte total. Find walks from the
 * oldest entry and passes over decodes that failed or were stopped; Add first sweeps those out,
 * then evicts from the front until the new image fits, then appends. Each removal takes off the
 * EntryBytes figure that the addition put on, so usedBytes stays right only while a listed image
 * keeps its stride and height.
 */
#include "src/cache/cachedimage.h"

#include <wx/filename.h>

#include "src/cache/lineimage.h"
#include "src/cache/sourcepixels.h"
#include "zel/zelimage.h"

namespace
{

// A relative name is resolved against the working directory at the time of the call, so Find
// resolves both sides afresh.
wxString FullPath(const wxString& name)
{
    wxFileName f(name);
    f.MakeAbsolute();
    return f.GetFullPath();
}

// Only whole images count towards the limit; an entry of line blocks has a null image and weighs
// 0. A negative stride counts by its size: -3072 with 1000 rows gives 3072000 bytes.
int64_t EntryBytes(const ZelImage* image)
{
    if (!image) return 0;
    const int64_t stride = image->stride < 0 ? -static_cast<int64_t>(image->stride) : image->stride;
    return stride * static_cast<int64_t>(image->height);
}

} // namespace

bool SameFileTime(const wxDateTime& a, const wxDateTime& b)
{
    // GetValue needs a valid time, so unknown ones are settled first.
    if (!a.IsValid() || !b.IsValid()) return a.IsValid() == b.IsValid();
    return a.GetValue() == b.GetValue();
}

CachedImage::~CachedImage() = default;

bool CachedImage::IsUsable() const
{
    return !unusable && image && image->width != 0 && pixels && !pixels->HasFailed() && !pixels->WasStopped();
}

CachedImage* DynList<CachedImage>::Find(const wxString& name, const wxString& /*formatName*/,
                                        const wxDateTime& modificationTime, int64_t fileSize) const
{
    if (name.empty()) return nullptr;
    const wxString path = FullPath(name);
    for (uint64_t i = 0; i < Count(); ++i)
    {
        CachedImage* entry = Get(i);
        // The cheap tests run first; paths are built only for entries that pass them.
        if (!SameFileTime(entry->modificationTime, modificationTime) || entry->unusable) continue;
        if (entry->pixels && (entry->pixels->HasFailed() || entry->pixels->WasStopped())) continue;
        if (fileSize >= 0 && entry->fileSize >= 0 && fileSize != entry->fileSize) continue;
        if (FullPath(entry->name) == path) return entry;
    }
    return nullptr;
}

void DynList<CachedImage>::MakeRoom(int64_t size)
{
    // With a limit of 42 MiB, entries of 30 and 10 MiB and a new one of 20, the 30 goes and 10 +
    // 20 fits. A size above the limit empties the list and ends the loop.
    while (maxBytes < usedBytes + size && Count() != 0)
    {
        // Must precede DeleteAt, which frees the entry being measured.
        usedBytes -= EntryBytes(Get(0)->image);
        DeleteAt(0);
    }
}

void DynList<CachedImage>::Add(const wxString& name, const wxString& formatName,
                               const wxDateTime& modificationTime, ZelImage* image, LineImage* lineImage,
                               int64_t fileSize)
{
    if (!image && !lineImage) return;
    Add(name, formatName, modificationTime, std::make_shared<SourcePixels>(image, lineImage, true), fileSize);
}

void DynList<CachedImage>::Add(const wxString& name, const wxString& /*formatName*/,
                               const wxDateTime& modificationTime, std::shared_ptr<SourcePixels> pixels,
                               int64_t fileSize)
{
    if (!pixels) return;
    // Runs backwards so that a deletion does not shift entries still to be visited.
    for (uint64_t i = Count(); i-- > 0;)
    {
        const SourcePixels* p = Get(i)->pixels.get();
        if (p && (p->HasFailed() || p->WasStopped()))
        {
            usedBytes -= EntryBytes(Get(i)->image);
            DeleteAt(i);
        }
    }
    const int64_t size = EntryBytes(pixels->GetImage());
    if (maxBytes < usedBytes + size) MakeRoom(size);
    CachedImage* entry = new CachedImage();
    entry->name = name;
    entry->modificationTime = modificationTime;
    // Both raw pointers are read before the move below empties pixels.
    entry->image = pixels->GetImage();
    entry->lineImage = pixels->GetLineImage();
    entry->pixels = std::move(pixels);
    entry->fileSize = fileSize;
    PtrList::Add(entry);
    usedBytes += size;
}

void DynList<CachedImage>::Remove(const SourcePixels* pixels)
{
    for (uint64_t i = Count(); i-- > 0;)
    {
        if (Get(i)->pixels.get() != pixels) continue;
        usedBytes -= EntryBytes(Get(i)->image);
        DeleteAt(i);
    }
}

// Also run by the destructor, while FreeItem still resolves to this class's override.
void DynList<CachedImage>::Clear()
{
    DeleteAll();
    usedBytes = 0;
}

DynList<CachedImage>& GetOpenedImageCache()
{
    static DynList<CachedImage> cache(0x2A00000);
    return cache;
}
