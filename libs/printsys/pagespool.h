// A page's pixels kept in a temporary file (3 bytes a pixel, R G B, in arrival order) until the
// page is printed. While every pixel so far lies in one rectangle filled row by row (the case
// of every page the printer codec fills), the file replays into that rectangle.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/file.h>
#include <wx/image.h>
#include <wx/string.h>

#include "zel/zelgeometry.h"

// The folder of the spool files; empty (the default) is the toolkit's temporary folder.
void SetPageSpoolFolder(const wxString& folder);

class PageSpool
{
public:
    // Creates the temporary file; IsOk tells whether that worked.
    PageSpool();
    ~PageSpool();
    PageSpool(const PageSpool&) = delete;
    PageSpool& operator=(const PageSpool&) = delete;

    void Write(int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue);
    void Replay(wxImage& image);

    // False when the file could not be made or a write to it failed: pixels are lost.
    bool IsOk() const { return ok; }
    const wxString& GetFileName() const { return fileName; }
    IntPoint GetOrigin() const { return origin; }
    int32_t GetWidth() const { return width; }
    int32_t GetRowCount() const { return rowCount; }
    bool IsSingleRectangle() const { return singleRectangle; }

private:
    bool Flush();

    IntPoint origin{-1, -1};
    int32_t width = 0;
    int32_t rowCount = 0;
    wxFile file;
    wxString fileName;
    bool singleRectangle = true;
    int32_t lastX = -1;
    int32_t lastY = -1;
    bool ok = false;
    // Pixels go out in blocks: a system call per pixel would cost more than the printing.
    std::vector<uint8_t> pending;
};
