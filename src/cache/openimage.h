// Reading a whole source image into memory for the image caches: in one piece, or as line
// blocks for large images, either before returning (OpenImageFile, DoOpen; the file stays open
// and the caller closes it) or ahead of the readers on a thread of its own (OpenSourcePixels).
#pragma once

#include <cstdint>
#include <memory>

#include <wx/string.h>

#include "zel/pixelformat.h"

class FormatDecoder;
class ImageRow;
class LineImage;
class SourcePixels;
class ZelFile;
class ZelImage;

// A new image the caller owns, or null.
ZelImage* OpenImageFile(ZelFile* file, const wxString& formatName);
LineImage* OpenLineImageFile(ZelFile* file, const wxString& formatName);

// The state of one read.
struct ImageOpener
{
    wxString formatName;
    FormatDecoder* decoder = nullptr;
    ZelImage* image = nullptr;
    LineImage* lineImage = nullptr;
    ImageRow* row = nullptr;
};

// Reads the file row by row into a whole image (whole) or a line image stored in the opener.
bool DoOpen(ImageOpener& opener, ZelFile* file, bool whole);
// The first part of DoOpen: the decoder opened on the file, its header's claim held against
// the pixel limit and the memory budget, and then the image allocated, with the opener's row
// on its first row; no row is read yet. False (logged) when any of that fails; the opener then
// holds no image.
bool PrepareOpen(ImageOpener& opener, ZelFile* file, bool whole);
// The pixels of the file, decoded ahead on a thread of their own (SourcePixels), or null
// (logged) when the header cannot be read, the limits refuse it or memory cannot be had: all
// of that is settled before this returns, before any row. The file belongs to the decode:
// it is closed when the decode ends, or before this returns null. name is the source's name
// for the messages.
std::shared_ptr<SourcePixels> OpenSourcePixels(ZelFile* file, const wxString& formatName, const wxString& name,
                                               bool whole);
