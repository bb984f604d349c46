/*
 * Opens an image source, holds its header information and view state, and prepares threads to read
 * its lines. Create reads the header and picks one of two pixel caches by image size. PrepareRead
 * then selects the source in that cache, hashes the state, and sets up the colour settings and the
 * calling thread's line cache. Another thread that reads the same prepared image calls
 * EnsureLineCache, which works only after PrepareRead has succeeded.
 */
#include "common/oximage.h"

#include <atomic>

#include "common/previewcache.h"
#include "formats/codecregistry.h"
#include "libs/apputil/imagebytesize.h"
#include "libs/i18n/translate.h"
#include "src/cache/cachedimage.h"
#include "src/cache/memcache.h"
#include "src/cache/openimage.h"
#include "src/cache/sourcepixels.h"
#include "zel/memfile.h"
#include "zel/rowconvert.h"
#include "zel/wxzelfilesys.h"
#include "zel/zelfile.h"
#include "zel/zelhash.h"
#include "zel/zellog.h"
#include "zel/zelthread.h"

namespace
{

const char* const kSource = "common/oximage";

ImageChangedCallback s_imageChanged = nullptr;
// The state any thread prepared last, with bit 32 set once there is one. What the image-changed
// callback releases (the neural scaler's tiles) belongs to the process, so it follows this and
// not the preparing thread's own line cache: a thread that is new to the same state, as every
// preview tile's render thread is, changes nothing.
std::atomic<uint64_t> s_lastPreparedState{0};

// A failed Create returns a copy of this untouched image and not the half-filled one.
const oxImage& DefaultImage()
{
    static const oxImage image;
    return image;
}

// Gives 0 both when profiles are off and when the image has none, so switching them on for an
// image without a profile does not change the state key.
uint32_t HashOfProfile(const tc::ImageInfo& info, bool useProfile)
{
    const IccProfile* p = info.GetIccProfile();
    if (!useProfile || !p || !info.GetIccProfileData() || info.GetIccProfileSize() == 0) return 0;
    return HashData(info.GetIccProfileData(), info.GetIccProfileSize());
}

} // namespace

void SetImageChangedCallback(ImageChangedCallback callback)
{
    s_imageChanged = callback;
}

oxImage::oxImage() = default;

oxImage::oxImage(const oxImage& other)
{
    CopyFrom(other);
}

oxImage& oxImage::operator=(const oxImage& other)
{
    if (this != &other && name != other.name) CopyFrom(other);
    return *this;
}

void oxImage::CopyFrom(const oxImage& other)
{
    if (this == &other) return;
    static_cast<oxImageState&>(*this) = other;
    // A source whose header was never read has no information to give; what this image
    // already knows stays rather than being emptied.
    if (other.imageInfo.GetWidth() != 0) imageInfo = other.imageInfo;
}

oxImage oxImage::Create(const wxString& name, const wxString& formatName)
{
    oxImage image;
    image.name = name;
    image.formatName = formatName;
    if (formatName.empty())
    {
        const wxString problem = SourceFileProblem(name);
        if (!problem.empty())
        {
            OV_LOG(wxLOG_Error, kSource, "Create", problem);
            return DefaultImage();
        }
    }
    // Taken before the header is read, so a write that happens in between shows up later as a
    // changed file.
    image.modificationTime = image.ReadModificationTime(formatName);
    if (image.ReadHeader(true))
    {
        image.ChooseImageCache();
        return image;
    }
    if (formatName.empty())
        OV_LOG(wxLOG_Error, kSource, "Create",
               wxString::Format(Translate(L"Could not open file '%s'."), name));
    else
        OV_LOG(wxLOG_Error, kSource, "Create", Translate(L"Could not open document."));
    return DefaultImage();
}

wxDateTime oxImage::ReadModificationTime(const wxString& format) const
{
    return ReadSourceModificationTime(name, format);
}

bool oxImage::IsFileChanged() const
{
    return !SameFileTime(ReadModificationTime(formatName), modificationTime);
}

// Works in two passes. With reset it reads the basic header and replaces what is known; without
// reset it fetches the details once and keeps earlier substitutions. A failed parse with reset
// leaves imageInfo as it was.
bool oxImage::ReadHeader(bool reset)
{
    if (opened && details) return true;
    // Marked before the attempt, so GetInfo does not open the file again on each call when the
    // details cannot be read.
    if (!reset) details = true;
    ZelFile* file = OpenSourceFile(name, formatName);
    if (!file) return false;
    tc::ImageInfo read;
    const wxScopedCharBuffer key = formatName.utf8_str();
    const bool ok = ReadImageInfo(file, read, reset ? 1 : 2, String(key.data()));
    fileSize = file->Length();
    file->Close();
    if (reset)
    {
        if (!ok) return false;
        details = false;
        sourcePixelFormat = read.GetPixelFormat();
        // Paletted sources are delivered as RGB.
        if (sourcePixelFormat.IsPaletted()) read.SetPixelFormat(PixelFormat(kPixelRgb24));
        imageInfo = read;
        transform.SetImageSize(imageInfo);
        opened = true;
    }
    else if (ok)
    {
        // Substitutions made at the first read (the RGB for a palette) survive.
        read.Assign(imageInfo);
        imageInfo = read;
    }
    isFloat = imageInfo.GetPixelFormat().GetBitsPerChannel() == 32;
    return true;
}

int64_t oxImage::GetFileSize()
{
    if (fileSize == -1 && !ReadHeader(true)) return 0;
    return fileSize;
}

tc::BasicImageInfo oxImage::GetBasicInfo(bool region) const
{
    tc::BasicImageInfo info(imageInfo);
    const IntPoint size = region ? GetRegionSize() : GetSourceSize();
    info.width = size.x;
    info.height = size.y;
    return info;
}

tc::ImageInfo oxImage::GetInfo(bool region)
{
    if (!details) ReadHeader(false);
    tc::ImageInfo info(imageInfo);
    const IntPoint size = region ? GetRegionSize() : GetSourceSize();
    info.width = size.x;
    info.height = size.y;
    return info;
}

// An odd number of quarter turns swaps the sides: 4000 x 3000 becomes 3000 x 4000 after one turn
// and is 4000 x 3000 again after two.
IntPoint oxImage::GetSourceSize() const
{
    if (name.empty()) return IntPoint(0, 0);
    const IntRect& r = transform.pixelRect;
    return (transform.GetQuarterTurns() & 1) ? IntPoint(r.height, r.width) : IntPoint(r.width, r.height);
}

IntPoint oxImage::GetRegionSize() const
{
    if (name.empty()) return IntPoint(0, 0);
    const IntRect r = transform.GetRegionRect();
    return (transform.GetQuarterTurns() & 1) ? IntPoint(r.height, r.width) : IntPoint(r.width, r.height);
}

uint32_t oxImage::GetHash() const
{
    uint32_t a = 0;
    {
        const wxScopedCharBuffer local = name.mb_str(*wxConvCurrent);
        if (local.data())
        {
            // As many bytes as the name has characters.
            size_t n = name.length();
            // Keeps the count inside the buffer when the local encoding yields fewer bytes than
            // characters. If there is no local form at all, a stays 0 and the UTF-8 hash below
            // still tells names apart.
            if (n > local.length()) n = local.length();
            a = HashData(local.data(), n);
        }
    }
    const wxScopedCharBuffer utf8 = name.utf8_str();
    const uint32_t b = HashData(utf8.data(), utf8.length());

    uint32_t h = MixHashValue(a, 0);
    h = MixHashValue(h, b);
    h = MixHashValue(h, static_cast<uint32_t>(imageInfo.GetWidth()));
    h = MixHashValue(h, static_cast<uint32_t>(imageInfo.GetHeight()));
    if (modificationTime.IsValid())
    {
        const wxLongLong t = modificationTime.GetValue();
        h = MixHashValue(h, static_cast<uint32_t>(t.GetHi()));
        h = MixHashValue(h, static_cast<uint32_t>(t.GetLo()));
    }
    const PixelFormat& format = imageInfo.GetPixelFormat();
    h = MixHashData(h, &format, sizeof(PixelFormat));
    h = MixHashValue(h, isFloat ? 1u : 0u);
    // Exposure enters as a whole number: 0.5 gives 32767.5, which is cut to 32767.
    h = MixHashValue(h, static_cast<uint32_t>(static_cast<int32_t>(exposure * 65535)));
    h = MixHashData(h, &transform.rotation, sizeof(transform.rotation));
    const uint8_t flip = transform.flip ? 1 : 0;
    h = MixHashData(h, &flip, 1);
    const IntRect region = transform.GetRegionRect();
    const int32_t rect[4] = {region.x, region.y, region.width, region.height};
    h = MixHashData(h, rect, sizeof(rect));
    h = MixHashData(h, &lineFormat, sizeof(PixelFormat));
    return h;
}

// Needs imageInfo from ReadHeader, so a paletted source is measured as RGB. A size equal to the
// threshold already goes to the line image cache.
void oxImage::ChooseImageCache()
{
    if (ImageByteSize(imageInfo.GetWidth(), imageInfo.GetHeight(), imageInfo.GetPixelFormat()) <
        kLineImageThreshold)
        imageCache = &GetZelImageCache();
    else
        imageCache = &GetLineImageCache();
}

SourceKey oxImage::GetSourceKey() const
{
    SourceKey key;
    key.name = name;
    key.formatName = formatName;
    key.modificationTime = modificationTime;
    key.width = GetWidth();
    key.height = GetHeight();
    key.format = GetPixelFormat();
    return key;
}

bool oxImage::SelectInCache(bool reload)
{
    SourceKey key = GetSourceKey();
    const bool selected = imageCache->Select(key, reload);
    // Taken back even when the selection failed, so that keys built later carry the time the cache
    // left in this one.
    modificationTime = key.modificationTime;
    return selected;
}

bool oxImage::LoadPixels()
{
    if (!imageCache || name.empty()) return false;
    return SelectInCache(true);
}

// Affects the calling thread's line cache only. Lines have the full source width, or 0 while no
// line format is set.
void oxImage::FlushCache()
{
    const IntPoint size = GetSourceSize();
    LineCache::ForCurrentThread().Setup(lineFormat == 0 ? 0 : static_cast<uint32_t>(size.x), lineFormat, 0);
}

bool oxImage::PrepareRead(const PixelFormat& format, bool profile, bool readAhead)
{
    if (name.empty() || !imageCache) return false;
    std::shared_ptr<SourcePixels> pixels;
    {
        // Selecting, checking and fetching happen under one lock, so that no other thread holding
        // it can switch the cache to another image in between. The shared pointer keeps the pixels
        // alive after the lock is released.
        ZelLockGuard guard(GetSourceReadLock(), __LINE__, __FILE__);
        if (!SelectInCache(false)) return false;
        if (!imageCache->HoldsImageOf(GetSourceKey()))
        {
            // The file was rewritten with other dimensions; the state of this image no
            // longer describes its pixels.
            OV_LOG(wxLOG_Error, kSource, "PrepareRead",
                   wxString::Format(Translate(L"The file '%s' has changed since it was opened."), name));
            return false;
        }
        pixels = imageCache->GetPixelsOf(GetSourceKey());
    }
    // The decode runs ahead from here, started without the lock; without read-ahead the first
    // wait for a row starts it.
    if (pixels && readAhead) pixels->EnsureDecoding();
    // Has to be set before GetHash runs, because the line format is part of the hash.
    if (format.IsValid()) lineFormat = format;
    useProfile = profile;
    const uint32_t key = MixHashValue(GetHash(), HashOfProfile(imageInfo, useProfile));
    preparedHash = key;
    prepared = true;
    LineCache& lines = LineCache::ForCurrentThread();
    const bool changed = !lines.hasState || lines.stateHash != key;
    // Runs even when the state is unchanged, because the colour settings live outside this object
    // and another image may have set them since.
    ApplyColourState();
    if (changed)
    {
        FlushCache();
        lines.stateHash = key;
        lines.hasState = true;
    }
    // Bit 32 keeps a key of 0 distinct from the initial 0, which means that nothing was prepared
    // yet.
    const uint64_t state = (uint64_t(1) << 32) | key;
    // The exchange is atomic, so of several threads that arrive with the same new state only one
    // sees the old value and makes the call.
    if (s_lastPreparedState.exchange(state) != state && s_imageChanged) s_imageChanged();
    return true;
}

PixelFormat oxImage::GetLineFormat(const PixelFormat& requested) const
{
    return imageInfo.GetPixelFormat().HasAlpha() ? PixelFormat(kPixelArgb32) : requested;
}

// Takes the source lock before the colour lock; code that needs both must keep this order, or two
// threads could block each other. Without a usable profile it passes null, so that the profile of
// an earlier image is not left in place.
void oxImage::ApplyColourState() const
{
    ZelLockGuard sourceGuard(GetSourceReadLock(), __LINE__, __FILE__);
    ZelLockGuard colourGuard(globalLcmsLock, __LINE__, __FILE__);
    HdrExposure = isFloat ? exposure : -100.0f;
    if (useProfile && imageInfo.GetIccProfile() && imageInfo.GetIccProfileSize() != 0)
        SetSourceIccProfile(imageInfo.GetIccProfileData(), imageInfo.GetIccProfileSize());
    else
        SetSourceIccProfile(nullptr, 0);
}

// Brings a thread that did not run PrepareRead, or has since worked on another state, to the
// prepared one. It compares with the stored preparedHash and does not hash again, so later changes
// to the image count only after the next PrepareRead.
bool oxImage::EnsureLineCache()
{
    if (!prepared) return false;
    LineCache& lines = LineCache::ForCurrentThread();
    if (!lines.hasState || lines.stateHash != preparedHash)
    {
        FlushCache();
        lines.stateHash = preparedHash;
        lines.hasState = true;
    }
    return true;
}
