#include "src/cache/memcache.h"

#include <sys/stat.h>

#include <cstring>

#include "formats/imagerow.h"
#include "libs/i18n/translate.h"
#include "src/cache/cachedimage.h"
#include "src/cache/lineimage.h"
#include "src/cache/openimage.h"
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

inline void CopyPixelBytes(uint8_t* dst, const uint8_t* src, int bytes)
{
    if (bytes == 4)
        std::memcpy(dst, src, 4);
    else
    {
        for (int i = 0; i < bytes; ++i)
            dst[i] = src[i];
    }
}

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
    CloseOpenFile();
    opened = false;
    name = key.name;
    formatName = key.formatName;
    key.modificationTime = ReadSourceModificationTime(key.name, key.formatName);
    modificationTime = key.modificationTime;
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
    return !SameFileTime(now, modificationTime) || size != fileSize;
}

void SourceImageInfo::GatherColumn(int64_t x, int64_t y, int step, int32_t count, int bytes,
                                   uint8_t* out) const
{
    for (int32_t i = 0; i < count; ++i, y += step, out += bytes)
        CopyPixelBytes(out, GetPixelPtr(x, y), bytes);
}

bool LineOrZelImageInfo::OpenImage()
{
    if (opened) return true;
    opened = true;
    loading = true;
    width = height = 0;
    format = PixelFormat(kPixelNone);
    const bool ok = LoadImage();
    loading = false;
    if (!ok)
    {
        OV_LOG(wxLOG_Error, kSource, "OpenImage",
               wxString::Format(Translate(L"Could not open file '%s'."), name));
        name.clear();
        return false;
    }
    return true;
}

uint8_t* ZelImageInfo::GetPixelPtr(int64_t x, int64_t y) const
{
    if (!image || !image->data) return nullptr;
    return image->data + x * image->format.GetBitsPerPixel() / 8 + y * static_cast<int64_t>(image->stride);
}

void ZelImageInfo::GatherColumn(int64_t x, int64_t y, int step, int32_t count, int bytes, uint8_t* out) const
{
    const uint8_t* p = GetPixelPtr(x, y);
    const int64_t advance = static_cast<int64_t>(image->stride) * step;
    for (int32_t i = 0; i < count; ++i, p += advance, out += bytes)
        CopyPixelBytes(out, p, bytes);
}

bool ZelImageInfo::LoadImage()
{
    image = nullptr;
    DynList<CachedImage>& cacheList = GetOpenedImageCache();
    if (CachedImage* hit = cacheList.Find(name, formatName, modificationTime, fileSize))
    {
        if (!hit->IsUsable()) return false;
        image = hit->image;
    }
    else
    {
        ZelFile* file = openFile ? openFile : OpenSourceFile(name, formatName);
        openFile = nullptr;
        if (!file) return false;
        ZelImage* read = OpenImageFile(file, formatName);
        file->Close();
        if (!read) return false;
        cacheList.Add(name, formatName, modificationTime, read, nullptr, fileSize);
        image = read;
    }
    width = static_cast<int32_t>(image->width);
    height = static_cast<int32_t>(image->height);
    format = image->format;
    return true;
}

LineImageInfo::~LineImageInfo()
{
    delete lineImage;
}

uint8_t* LineImageInfo::GetPixelPtr(int64_t x, int64_t y) const
{
    return lineImage ? lineImage->GetPixelPtr(x, y) : nullptr;
}

void LineImageInfo::GatherColumn(int64_t x, int64_t y, int step, int32_t count, int bytes, uint8_t* out) const
{
    // Block and row inside it are followed step by step instead of divided out per pixel.
    const int64_t perBlock = lineImage->rowsPerBlock, rowBytes = lineImage->rowBytes;
    int64_t block = y / perBlock, row = y % perBlock;
    const int64_t column = x * bytes;
    for (int32_t i = 0; i < count; ++i, out += bytes)
    {
        CopyPixelBytes(
            out, static_cast<const uint8_t*>(lineImage->blocks.Get(block)) + row * rowBytes + column, bytes);
        row += step;
        if (row == perBlock)
        {
            row = 0;
            ++block;
        }
        else if (row < 0)
        {
            row = perBlock - 1;
            --block;
        }
    }
}

bool LineImageInfo::LoadImage()
{
    delete lineImage;
    lineImage = nullptr;
    ZelFile* file = openFile ? openFile : OpenSourceFile(name, formatName);
    openFile = nullptr;
    if (!file) return false;
    lineImage = OpenLineImageFile(file, formatName);
    file->Close();
    if (!lineImage) return false;
    width = lineImage->GetWidth();
    height = lineImage->GetHeight();
    format = lineImage->GetPixelFormat();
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
            if (info->IsSourceChanged()) break;
            currentIndex = i;
            // Another copy of this source may have loaded it anew; its time then joins this
            // image's state, so that rows cached for the old file are not served.
            if (!SameFileTime(key.modificationTime, info->modificationTime))
                key.modificationTime = info->modificationTime;
            return true;
        }
    }
    const uint32_t previous = currentIndex;
    currentIndex = (currentIndex + 1) % GetCount();
    if (GetInfo(currentIndex)->SetSource(key)) return true;
    currentIndex = previous;
    return false;
}

bool ImageCache::HoldsImageOf(const SourceKey& key) const
{
    const SourceImageInfo* info = GetInfo(currentIndex);
    if (!info || info->loading || info->name.empty() || info->name != key.name) return false;
    return info->width == key.width && info->height == key.height && info->format == key.format;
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
    ZelLockGuard guard(GetSourceReadLock(), __LINE__, __FILE__);
    ZelImageInfo& z = GetZelImageCache().info;
    z.CloseOpenFile();
    z.name.clear();
    z.opened = false;
    z.image = nullptr;
    z.width = z.height = 0;
    LineImageInfo& l = GetLineImageCache().info;
    l.CloseOpenFile();
    l.name.clear();
    l.opened = false;
    delete l.lineImage;
    l.lineImage = nullptr;
    l.width = l.height = 0;
    GetOpenedImageCache().Clear();
}

ZelThreadLock& GetSourceReadLock()
{
    static ZelThreadLock lock("memcache:source");
    return lock;
}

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
    if (!SourceFileProblem(name).empty()) return nullptr;
    wxZelFileSys* fs = wxZelFileSys::Create();
    ZelFile* file = fs->OpenRead(name);
    delete fs;
    return file;
}

void ConvertImageRowTo(const ImageRow& row, const PixelFormat& format, void* buffer)
{
    if (!row.GetConstData()) return;
    ConvertPixelRow(row.GetPixelFormat(), row.GetConstData(), buffer, format, false, row.GetWidth(), true,
                    false);
}
