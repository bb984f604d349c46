// What the printing tests share: printing to a PostScript file, counting and rasterising its
// pages with Ghostscript, and worker threads that run a body.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/string.h>

#include "zel/zelthread.h"

namespace printtest
{

// Points the print records at a PostScript file and makes a new current printer. With small
// set the paper is 30 x 40 mm, so that the page images stay small at the PostScript printer's
// 600 dpi; otherwise A4.
void PrintToFile(const std::string& path, bool small);
// The "%%Page:" entries of a PostScript file.
int CountPages(const std::string& path);
// Whether the file holds a line that starts with the text.
bool HasLine(const std::string& path, const std::string& start);
// Rasterises every page at 600 dpi into <build>/screenshots/<binary>/<name>-<page>.png and
// returns the images in page order; empty when gs failed. The small paper is named A4 in the
// file, so its size is given to gs.
std::vector<wxImage> Rasterise(const std::string& path, const std::string& name, bool small);
bool HaveGhostscript();

class BodyThread : public ZelThread
{
public:
    explicit BodyThread(std::function<void()> b) : ZelThread("printtest"), body(std::move(b)) {}
    void Run() override { body(); }

private:
    std::function<void()> body;
};

// Polls (10 ms steps) on the calling worker until done or about 30 s have passed.
bool WaitFor(const std::function<bool()>& done);

} // namespace printtest
