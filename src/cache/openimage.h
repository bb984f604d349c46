// Reading a whole source image into memory for the image caches: in one piece, or as line
// blocks for large images. The file stays open; the caller closes it.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "zel/pixelformat.h"

class FormatDecoder;
class ImageRow;
class LineImage;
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
