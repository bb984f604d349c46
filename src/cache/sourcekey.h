// What the image caches know of a source image: the key that finds its pixels again and tells
// whether the file on disk is still the one loaded. The source image (common/oximage.h) hands
// the caches one of these instead of itself, so the caches stay below it.
#pragma once

#include <cstdint>

#include <wx/datetime.h>
#include <wx/string.h>

#include "zel/pixelformat.h"

struct SourceKey
{
    wxString name;
    // Empty for a file; "plugin" for the host document, which has no file.
    wxString formatName;
    wxDateTime modificationTime;
    // Size and format the source describes, checked against the pixels a cache holds.
    int32_t width = 0;
    int32_t height = 0;
    PixelFormat format = PixelFormat(kPixelNone);
};

// The modification time of a file and its size; false when the file cannot be examined
// (the time is then invalid and the size -1).
bool ReadFileStamp(const wxString& name, wxDateTime* modified, int64_t* size);

// The time a source counts as last modified: the file's time, or for a host document (a
// format name given) the time the program started, whole seconds, the same for the whole run.
// Invalid without a name.
wxDateTime ReadSourceModificationTime(const wxString& name, const wxString& formatName);
