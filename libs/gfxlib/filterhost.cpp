/*
 * Gives filters their description, parameters and shared resource images. Decoded images live in
 * one process-wide list keyed by data pointer, width and height, and are counted by reference;
 * images loaded by name are also counted in a second list, so that the last host can give back
 * what was never released. The first host opens the archive, and the last one to go clears both
 * lists and closes it. Where both locks are needed, resourcesLock is taken before
 * imageEntriesLock; the reverse order could deadlock.
 */
#include "libs/gfxlib/filterhost.h"

#include <cstring>

#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/datafilesys.h"
#include "zel/filesys.h"
#include "zel/ptrlist.h"
#include "zel/zelfile.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

namespace
{
// The built-in resource archive: an entry table of length 0, so every look-up by name
// falls back to the placeholder image.
const uint8_t kResourceArchive[4] = {0, 0, 0, 0};

// State shared by all hosts: resourcesLock guards resources, liveHosts and archive,
// imageEntriesLock guards entries, and serialLock guards serial.
struct HostState
{
    ZelThreadLock resourcesLock{"s_resourcesLock"};
    ZelThreadLock imageEntriesLock{"s_imageEntriesLock"};
    ZelThreadLock serialLock;
    DynList<LoadedResourceImgInfo> resources;
    DynList<LoadedImageEntry> entries;
    int32_t serial = 0;
    int liveHosts = 0;
    FileSys* archive = nullptr;
};

HostState& State()
{
    static HostState* state = new HostState(); // lives for the whole process
    return *state;
}

// The caller holds resourcesLock, and the returned pointer is good only while the record stays in
// the list. The position is written only on a match.
LoadedResourceImgInfo* FindResource(HostState& s, ImageAccessor* accessor, uint64_t* at = nullptr)
{
    for (uint64_t i = 0; i < s.resources.Count(); i++)
        if (s.resources[i]->accessor == accessor)
        {
            if (at) *at = i;
            return s.resources[i];
        }
    return nullptr;
}
} // namespace

// The accessor was built on the image, so it goes first.
LoadedImageEntry::~LoadedImageEntry()
{
    delete accessor;
    delete image;
}

int GfxFilterHost::LiveHostCount()
{
    HostState& s = State();
    ZelLockGuard guard(s.resourcesLock);
    return s.liveHosts;
}

int GfxFilterHost::LoadedImageCount()
{
    HostState& s = State();
    ZelLockGuard guard(s.imageEntriesLock);
    return static_cast<int>(s.entries.Count());
}

GfxFilterHost::GfxFilterHost(const char* description)
{
    HostState& s = State();
    {
        ZelLockGuard guard(s.resourcesLock);
        if (s.liveHosts++ == 0)
            s.archive = DataFileSys::Create(kResourceArchive, sizeof kResourceArchive, false);
    }
    params = new FilterParams();
    if (description) SetDescription(description);
}

GfxFilterHost::~GfxFilterHost()
{
    HostState& s = State();
    ZelLockGuard guard(s.resourcesLock);
    delete info;
    delete params;
    info = nullptr;
    params = nullptr;
    if (--s.liveHosts > 0) return;
    for (uint64_t i = s.resources.Count(); i-- > 0;)
    {
        int index;
        // Each record's whole count is given back at once; an image that was also handed out by
        // GetDataImage keeps its remaining references until the entries are cleared below.
        ReleaseImageEntry(s.resources[i]->accessor, s.resources[i]->count, &index);
    }
    s.resources.DeleteAll();
    {
        // Images handed out from memory and never released go with the last host too.
        ZelLockGuard entriesGuard(s.imageEntriesLock);
        s.entries.DeleteAll();
    }
    DeleteFileSys(&s.archive);
}

void GfxFilterHost::SetDescription(const char* description)
{
    delete info;
    info = new FilterInfo(description);
    params->Define(info->params.c_str());
}

void GfxFilterHost::AssignJobSerial()
{
    HostState& s = State();
    ZelLockGuard guard(s.serialLock);
    jobSerial = s.serial++;
}

ImageAccessor* GfxFilterHost::GetResourceImage(const char* name, int32_t width, int32_t height, int)
{
    int index;
    return LoadResourceImageByName(name, width, height, &index);
}

ImageAccessor* GfxFilterHost::GetDataImage(const void* data, int32_t width, int32_t height, uint32_t size,
                                           int)
{
    int index;
    return GetImageEntry(data, width, height, size, &index);
}

void GfxFilterHost::ReleaseResourceImage(ImageAccessor* accessor, int)
{
    ReleaseResourceReference(accessor);
}

bool GfxFilterHost::ReleaseResourceReference(ImageAccessor* accessor)
{
    HostState& s = State();
    ZelLockGuard guard(s.resourcesLock);
    // Keep the by-name load count in step, so that the last host does not release
    // references that were already given back.
    uint64_t at;
    if (LoadedResourceImgInfo* r = FindResource(s, accessor, &at))
        if (--r->count <= 0) s.resources.DeleteAt(at);
    int index;
    return ReleaseImageEntry(accessor, 1, &index);
}

ImageAccessor* GfxFilterHost::LoadResourceImageByName(const char* name, int32_t width, int32_t height,
                                                      int* index)
{
    HostState& s = State();
    ZelLockGuard guard(s.resourcesLock);
    ZelFile* member = nullptr;
    const void* bytes = nullptr;
    uint32_t length = 0;
    if (s.archive && name)
    {
        member = s.archive->OpenRead(name);
        if (!member) member = s.archive->OpenRead((String(name) + ".jpg").c_str());
        if (member)
        {
            bytes = member->Map(1);
            int64_t n = member->Length();
            // An empty member, or one whose length does not fit in 32 bits, counts as missing: its
            // bytes become null and DecodeResourceImage makes the placeholder.
            length = n > 0 && n <= 0xFFFFFFFF ? static_cast<uint32_t>(n) : 0;
            if (!length) bytes = nullptr;
        }
    }
    // The bytes are mapped from the open member, so decoding comes before CloseFile.
    ImageAccessor* accessor = GetImageEntry(bytes, width, height, length, index);
    CloseFile(&member);
    if (LoadedResourceImgInfo* r = FindResource(s, accessor))
        r->count++;
    else
    {
        LoadedResourceImgInfo* info = new LoadedResourceImgInfo();
        info->accessor = static_cast<ZelImageAccessor*>(accessor);
        info->count = 1;
        s.resources.Add(info);
    }
    return accessor;
}

ImageAccessor* GfxFilterHost::GetImageEntry(const void* data, int32_t width, int32_t height, uint32_t size,
                                            int* index)
{
    HostState& s = State();
    ZelLockGuard guard(s.imageEntriesLock);
    for (uint64_t i = 0; i < s.entries.Count(); i++)
    {
        LoadedImageEntry* e = s.entries[i];
        // Failed look-ups all pass null data, so those asking for the same width and height share
        // one placeholder entry.
        if (e->data == data && e->width == width && e->height == height)
        {
            e->refs++;
            *index = static_cast<int>(i);
            return e->accessor;
        }
    }
    LoadedImageEntry* e = new LoadedImageEntry();
    e->data = data;
    e->width = width;
    e->height = height;
    e->refs = 1;
    // Decoding under the lock keeps a second thread from decoding the same image before its entry
    // is listed.
    e->image = DecodeResourceImage(data, width, height, size);
    e->accessor = new ZelImageAccessor(e->image, kAccessRead);
    s.entries.Add(e);
    *index = static_cast<int>(s.entries.Count() - 1);
    return e->accessor;
}

// Gives back n references and returns true when that removes the entry: with refs at 3, n = 1
// leaves 2 and returns false, while n = 3 deletes it. An unknown accessor changes nothing. After a
// removal, an index obtained earlier may no longer point to the same entry.
bool GfxFilterHost::ReleaseImageEntry(ImageAccessor* accessor, int32_t n, int* index)
{
    HostState& s = State();
    ZelLockGuard guard(s.imageEntriesLock);
    for (uint64_t i = 0; i < s.entries.Count(); i++)
    {
        LoadedImageEntry* e = s.entries[i];
        if (e->accessor != accessor) continue;
        *index = static_cast<int>(i);
        int32_t before = e->refs;
        e->refs -= n;
        if (before <= n)
        {
            s.entries.DeleteAt(i);
            return true;
        }
        return false;
    }
    return false;
}

ZelImage* GfxFilterHost::DecodeResourceImage(const void* data, int32_t width, int32_t height, uint32_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A size of 0 with data present means the first four bytes hold the length, in the machine's
    // byte order; memcpy reads them whatever their alignment.
    if (bytes && size == 0)
    {
        std::memcpy(&size, bytes, 4);
        bytes += 4;
    }
    ZelImage* image = bytes ? DecodeImage(bytes, size) : nullptr;
    // The base DecodeImage returns null, so without an override each resource becomes this white
    // 256 by 256 picture.
    if (!image)
    {
        image = ZelImage::New(256, 256, PixelFormat(kPixelArgb32), 0);
        if (!image) return new ZelImage(PixelFormat(kPixelArgb32));
        image->Fill(0xFFFFFFFFu, 0);
    }
    image->ConvertFormat(PixelFormat(kPixelArgb32), 0);
    // A zero side keeps the image's own: 64 by 0 on the placeholder gives 64 by 256, and 0 by 0
    // skips resampling.
    if (width != 0 || height != 0)
        image->Resample(width ? width : static_cast<int32_t>(image->width),
                        height ? height : static_cast<int32_t>(image->height), 0x40);
    image->Fill(0xFF000000u, 6);
    return image;
}
