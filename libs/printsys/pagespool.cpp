/*
 * Spools the pixels of a page through a memory block into a temporary file and copies them back
 * into an image. Write appends to the block, and Flush sends it to the file when it is full or
 * when Replay needs the file complete. A failed write or read clears ok for good, and the
 * destructor removes the file.
 */
#include "libs/printsys/pagespool.h"

#include <wx/filename.h>
#include <wx/log.h>

namespace
{
// 196608 bytes hold 65536 whole pixels, so a flush from Write falls between two pixels.
constexpr size_t kBlockBytes = 3 * 65536;
wxString s_spoolFolder;
} // namespace

void SetPageSpoolFolder(const wxString& folder)
{
    // Read only when a spool is constructed, so existing spools keep their files.
    s_spoolFolder = folder;
}

PageSpool::PageSpool()
{
    const wxString prefix = s_spoolFolder.empty()
                                ? wxString(wxS("telmarc-print"))
                                : wxFileName(s_spoolFolder, wxS("telmarc-print")).GetFullPath();
    fileName = wxFileName::CreateTempFileName(prefix, &file);
    ok = !fileName.empty() && file.IsOpened();
    pending.reserve(kBlockBytes);
}

PageSpool::~PageSpool()
{
    if (file.IsOpened()) file.Close();
    if (!fileName.empty())
    {
        // Keeps the toolkit from logging a failed removal.
        wxLogNull quiet;
        wxRemoveFile(fileName);
    }
}

bool PageSpool::Flush()
{
    if (pending.empty()) return ok;
    if (ok && file.Write(pending.data(), pending.size()) != pending.size()) ok = false;
    // Dropped even after a failure, so the block cannot grow without limit.
    pending.clear();
    return ok;
}

void PageSpool::Write(int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue)
{
    if (singleRectangle)
    {
        if (origin.x < 0 && origin.y < 0) origin = IntPoint(x, y);
        if (y == origin.y)
        {
            if (x - origin.x + 1 > width) width = x - origin.x + 1;
        }
        else
        {
            singleRectangle = false;
        }
    }
    lastX = x;
    lastY = y;
    pending.push_back(red);
    pending.push_back(green);
    pending.push_back(blue);
    if (pending.size() >= kBlockBytes) Flush();
    rowCount = y - origin.y + 1;
}

void PageSpool::Replay(wxImage& image)
{
    if (width == 0) return;
    if (!Flush() || !image.IsOk()) return;
    // Restored at the end so that later writes continue where they stopped.
    const wxFileOffset saved = file.Tell();
    if (file.Seek(0) == wxInvalidOffset)
    {
        ok = false;
        return;
    }
    const int iw = image.GetWidth();
    const int ih = image.GetHeight();
    unsigned char* data = image.GetData();
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int32_t i = 0; i < rowCount; ++i)
    {
        if (file.Read(row.data(), row.size()) != ssize_t(row.size()))
        {
            ok = false;
            break;
        }
        const int32_t y = origin.y + i;
        // Rows outside the image are still read first, which keeps the file in step.
        if (y < 0 || y >= ih) continue;
        for (int32_t j = 0; j < width; ++j)
        {
            const int32_t x = origin.x + j;
            if (x < 0 || x >= iw) continue;
            unsigned char* p = data + (size_t(y) * iw + x) * 3;
            p[0] = row[size_t(j) * 3];
            p[1] = row[size_t(j) * 3 + 1];
            p[2] = row[size_t(j) * 3 + 2];
        }
    }
    file.Seek(saved);
}
