/*
 * Selects the current source image among the slots of a cache, held whole or as line blocks, and
 * starts its decode. Select works under the source read lock: it reuses a slot whose file is
 * unchanged, or moves to the next slot, where SetSource stamps the file and OpenImage loads it.
 * Whole images also go through the opened-image list, so that several holders share one decode;
 * line-block images bypass it. To end a decode, references are gathered and dropped under the
 * lock, and Stop is called only after its release.
 */
#include "src/cache/memcache.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "formats/imagerow.h"
#include "libs/i18n/translate.h"
#include "src/cache/cachedimage.h"
#include "src/cache/lineimage.h"
#include "src/cache/openimage.h"
#include "src/cache/sourcepixels.h"
#include "zel/memfile.h"
#include "zel/rowconvert.h"
#include "zel/wxzelfilesys.h"
#include "zel/zelfile.h"
#include "zel/zelimage.h"
#include "zel/zellog.h"
#include "zel/zelthread.h"

namespace
{

const char* const kSource = "src/cache/memcache";

} // namespace

SourceImageInfo::~SourceImageInfo()
{
    CloseOpenFile();
}

void SourceImageInfo::CloseOpenFile()
{
    CloseFile(&openFile);
}

bool SourceImageInfo::SetSource(SourceKey& key)
{
    // LoadImage prefers openFile to opening by name, so a file left from the previous source must
    // go first.
    CloseOpenFile();
    opened = false;
    name = key.name;
    formatName = key.formatName;
    // The time is written back into the caller's key as well as into this slot.
    key.modificationTime = ReadSourceModificationTime(key.name, key.formatName);
    modificationTime = key.modificationTime;
    // Stays -1 for a source with a format name, which makes Find leave the size out of its
    // comparison.
    fileSize = -1;
    if (formatName.empty()) ReadFileStamp(name, nullptr, &fileSize);
    return OpenImage();
}

bool SourceImageInfo::IsSourceChanged() const
{
    // The host document has no file; it counts as unchanged for the whole run.
    if (!formatName.empty()) return false;
    wxDateTime now;
    int64_t size = -1;
    ReadFileStamp(name, &now, &size);
    // Either difference is enough: the same time with a size of 620 instead of 500 counts as
    // changed.
    return !SameFileTime(now, modificationTime) || size != fileSize;
}

// Packs one column into consecutive pixels of out. From y = 9 with step -1 and count 3 it takes
// rows 9, 8 and 7. Pixels must be held and their rows present, since each pointer is used as it
// comes.
void SourceImageInfo::GatherColumn(int64_t x, int64_t y, int step, int32_t count, int bytes,
                                   uint8_t* out) const
{
    for (int32_t i = 0; i < count; ++i, y += step, out += bytes)
        std::memcpy(out, GetPixelPtr(x, y), static_cast<size_t>(bytes));
}

// A decode still running counts as reusable. The local copy keeps the pixels alive across both
// tests.
bool SourceImageInfo::HasReusablePixels() const
{
    const std::shared_ptr<SourcePixels> held = GetPixels();
    return held && !held->HasFailed() && !held->WasStopped();
}

bool LineOrZelImageInfo::OpenImage()
{
    if (opened) return true;
    opened = true;
    // While this is set, Select refuses every slot and HoldsImageOf denies this one, so it must
    // cover the whole of LoadImage.
    loading = true;
    width = height = 0;
    format = PixelFormat(kPixelNone);
    const bool ok = LoadImage();
    loading = false;
    if (!ok)
    {
        OV_LOG(wxLOG_Error, kSource, "OpenImage",
               wxString::Format(Translate(L"Could not open file '%s'."), name));
        // Cleared only after the message has used it. An empty name keeps Select from matching
        // this slot, so the next selection tries the file again.
        name.clear();
        return false;
    }
    return true;
}

uint8_t* ZelImageInfo::GetPixelPtr(int64_t x, int64_t y) const
{
    return pixels ? pixels->GetPixelPtr(x, y) : nullptr;
}

void ZelImageInfo::GatherColumn(int64_t x, int64_t y, int step, int32_t count, int bytes, uint8_t* out) const
{
    if (pixels) pixels->GatherColumn(x, y, step, count, bytes, out);
}

void ZelImageInfo::DropPixels()
{
    pixels.reset();
    image = nullptr;
}

bool ZelImageInfo::LoadImage()
{
    DropPixels();
    DynList<CachedImage>& cacheList = GetOpenedImageCache();
    if (CachedImage* hit = cacheList.Find(name, formatName, modificationTime, fileSize))
    {
        // Find tests less than IsUsable: an entry without a whole image, or with zero width, can
        // be found and ends the load here.
        if (!hit->IsUsable()) return false;
        pixels = hit->pixels;
    }
    else
    {
        ZelFile* file = openFile ? openFile : OpenSourceFile(name, formatName);
        // The decode reads from the file from here on, so CloseOpenFile must no longer reach it.
        openFile = nullptr;
        if (!file) return false;
        // The decode goes on after this returns; the entry is there from its start, so that
        // another selection of the same file shares its rows instead of reading them again.
        std::shared_ptr<SourcePixels> read = OpenSourcePixels(file, formatName, name, true);
        if (!read) return false;
        // The list takes its own reference; evicting the entry later leaves this slot's pixels
        // alive.
        cacheList.Add(name, formatName, modificationTime, read, fileSize);
        pixels = std::move(read);
    }
    image = pixels->GetImage();
    width = pixels->GetWidth();
    height = pixels->GetHeight();
    format = pixels->GetPixelFormat();
    return true;
}

LineImageInfo::~LineImageInfo()
{
    DropPixels();
}

void LineImageInfo::DropPixels()
{
    pixels.reset();
    lineImage = nullptr;
}

uint8_t* LineImageInfo::GetPixelPtr(int64_t x, int64_t y) const
{
    return pixels ? pixels->GetPixelPtr(x, y) : nullptr;
}

void LineImageInfo::GatherColumn(int64_t x, int64_t y, int step, int32_t count, int bytes, uint8_t* out) const
{
    if (pixels) pixels->GatherColumn(x, y, step, count, bytes, out);
}

// The opened-image list is neither searched nor filled, so each load decodes the file anew.
bool LineImageInfo::LoadImage()
{
    // The old blocks go before the new ones are taken (unless a reader still holds them).
    DropPixels();
    ZelFile* file = openFile ? openFile : OpenSourceFile(name, formatName);
    openFile = nullptr;
    if (!file) return false;
    pixels = OpenSourcePixels(file, formatName, name, false);
    if (!pixels) return false;
    lineImage = pixels->GetLineImage();
    width = pixels->GetWidth();
    height = pixels->GetHeight();
    format = pixels->GetPixelFormat();
    return true;
}

uint8_t* ImageCache::GetPixelPtr(int64_t x, int64_t y) const
{
    const SourceImageInfo* info = GetInfo(currentIndex);
    return info ? info->GetPixelPtr(x, y) : nullptr;
}

void ImageCache::GatherColumn(int64_t x, int64_t y, int step, int32_t count, int bytes, uint8_t* out) const
{
    if (const SourceImageInfo* info = GetInfo(currentIndex))
        info->GatherColumn(x, y, step, count, bytes, out);
}

// Makes the key's source current and may update the key's modification time. With reload set,
// matching slots are ignored and the file is read again.
bool ImageCache::Select(SourceKey& key, bool reload)
{
    ZelLockGuard guard(GetSourceReadLock(), __LINE__, __FILE__);
    for (uint32_t i = 0; i < GetCount(); ++i)
    {
        // A paint handler run by the progress dialog must not touch an image being read.
        if (GetInfo(i)->loading) return false;
    }
    if (!reload)
    {
        for (uint32_t i = 0; i < GetCount(); ++i)
        {
            SourceImageInfo* info = GetInfo(i);
            if (info->name.empty() || info->name != key.name) continue;
            // Pixels whose decode failed or was stopped are read again, as a failed load is.
            if (info->IsSourceChanged() || !info->HasReusablePixels()) break;
            currentIndex = i;
            // Another copy of this source may have loaded it anew; its time then joins this
            // image's state, so that rows cached for the old file are not served.
            if (!SameFileTime(key.modificationTime, info->modificationTime))
                key.modificationTime = info->modificationTime;
            return true;
        }
    }
    const uint32_t previous = currentIndex;
    // With two slots, 1 wraps to 0; a cache of one slot replaces its only image.
    currentIndex = (currentIndex + 1) % GetCount();
    if (GetInfo(currentIndex)->SetSource(key)) return true;
    // Only the index goes back. The slot that was tried has lost its former image.
    currentIndex = previous;
    return false;
}

// The key must already carry the size and format of the image. A failed decode still counts as
// held here, unlike in HasReusablePixels; a stopped one does not.
bool ImageCache::HoldsImageOf(const SourceKey& key) const
{
    const SourceImageInfo* info = GetInfo(currentIndex);
    if (!info || info->loading || info->name.empty() || info->name != key.name) return false;
    if (info->width != key.width || info->height != key.height || !(info->format == key.format)) return false;
    const std::shared_ptr<SourcePixels> held = info->GetPixels();
    return held && !held->WasStopped();
}

std::shared_ptr<SourcePixels> ImageCache::GetPixelsOf(const SourceKey& key) const
{
    return HoldsImageOf(key) ? GetInfo(currentIndex)->GetPixels() : nullptr;
}

// Does nothing unless the current slot holds this source and its decode is still running.
void ImageCache::StopIncompleteDecode(const SourceKey& key)
{
    std::shared_ptr<SourcePixels> held;
    {
        ZelLockGuard guard(GetSourceReadLock(), __LINE__, __FILE__);
        held = GetPixelsOf(key);
        if (!held || held->GetState() != SourcePixels::State::decoding) return;
        SourceImageInfo* info = GetInfo(currentIndex);
        // List entry, slot reference and name all go, so the next Select starts a new decode
        // instead of finding a partial image. The held reference keeps the pixels alive for Stop.
        GetOpenedImageCache().Remove(held.get());
        info->DropPixels();
        info->CloseOpenFile();
        info->name.clear();
        info->opened = false;
        info->width = info->height = 0;
    }
    // Joined without the lock, which a thread's start and end must not wait for.
    held->Stop();
}

ZelImageCache& GetZelImageCache()
{
    static ZelImageCache cache;
    return cache;
}

LineImageCache& GetLineImageCache()
{
    static LineImageCache cache;
    return cache;
}

void ResetImageCaches()
{
    // Decodes still running are stopped, also for readers that hold the pixels: they see the
    // decode stopped and select the source again. They are joined after the lock is let go.
    std::vector<std::shared_ptr<SourcePixels>> dropped;
    {
        ZelLockGuard guard(GetSourceReadLock(), __LINE__, __FILE__);
        DynList<CachedImage>& opened = GetOpenedImageCache();
        // Pixels can be both in the list and in a slot, so the same object may be gathered twice
        // and Stop must bear a second call.
        for (uint64_t i = 0; i < opened.Count(); ++i)
            if (opened.Get(i)->pixels) dropped.push_back(opened.Get(i)->pixels);
        ZelImageInfo& z = GetZelImageCache().info;
        if (z.pixels) dropped.push_back(z.pixels);
        z.CloseOpenFile();
        z.name.clear();
        z.opened = false;
        z.DropPixels();
        z.width = z.height = 0;
        LineImageInfo& l = GetLineImageCache().info;
        if (l.pixels) dropped.push_back(l.pixels);
        l.CloseOpenFile();
        l.name.clear();
        l.opened = false;
        l.DropPixels();
        l.width = l.height = 0;
        // The references gathered above keep the pixels alive past this, until they are stopped.
        opened.Clear();
    }
    for (const std::shared_ptr<SourcePixels>& pixels : dropped)
        pixels->Stop();
    dropped.clear();
    SourcePixels::JoinEndedDecodes();
}

ZelThreadLock& GetSourceReadLock()
{
    static ZelThreadLock lock("memcache:source");
    return lock;
}

// An empty result means no objection, not that the file exists: a missing path also gives one and
// is left to fail on opening. stat follows links, so a link to a regular file passes.
wxString SourceFileProblem(const wxString& name)
{
    struct stat st;
    if (name.empty() || ::stat(name.fn_str(), &st) != 0 || S_ISREG(st.st_mode)) return wxString();
    if (S_ISDIR(st.st_mode))
        return wxString::Format(Translate(L"'%s' is a folder, not an image file."), name);
    if (S_ISFIFO(st.st_mode))
        return wxString::Format(Translate(L"'%s' is a pipe, not an image file."), name);
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return wxString::Format(Translate(L"'%s' is a device, not an image file."), name);
    return wxString::Format(Translate(L"'%s' is not a regular file."), name);
}

ZelFile* OpenSourceFile(const wxString& name, const wxString& formatName)
{
    if (formatName == "plugin") return MemFile::Create();
    // Checked before opening, because opening a pipe for reading can block until something writes
    // to it.
    if (!SourceFileProblem(name).empty()) return nullptr;
    wxZelFileSys* fs = wxZelFileSys::Create();
    ZelFile* file = fs->OpenRead(name);
    delete fs;
    return file;
}

void ConvertImageRowTo(const ImageRow& row, const PixelFormat& format, void* buffer)
{
    // Without row data the buffer is left as it was.
    if (!row.GetConstData()) return;
    ConvertPixelRow(row.GetPixelFormat(), row.GetConstData(), buffer, format, false, row.GetWidth(), true,
                    false);
}
