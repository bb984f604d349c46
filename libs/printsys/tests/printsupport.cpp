/*
 * Directs printing into a PostScript file and turns that file back into things a test can check: a
 * page count, a matching line or a list of images. PrintToFile edits the shared print data, so it
 * has to run before the test prints; the reading functions then open the same path afresh on each
 * call. WaitFor stands apart and turns a condition into a bounded wait.
 */
#include "libs/printsys/tests/printsupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <wx/cmndata.h>
#include <wx/paper.h>
#include <wx/printdlg.h>

#include "libs/printsys/tcwxprinter.h"
#include "testsupport/gui/guitestinternal.h"

namespace printtest
{

void PrintToFile(const std::string& path, bool small)
{
    InitPrintSystem();
    wxPrintData& data = GetPrintDialogData()->GetPrintData();
    data.SetPrintMode(wxPRINT_MODE_FILE);
    data.SetFilename(wxString::FromUTF8(path.c_str()));
    // AddPaperType counts in tenths of a millimetre, so 300 by 400 is 30 x 40 mm. The lookup first
    // keeps a second call from adding the entry twice.
    if (small)
    {
        // The PostScript printer finds its paper in the paper database by id.
        if (!wxThePrintPaperDatabase->FindPaperType(wxPAPER_NONE))
            wxThePrintPaperDatabase->AddPaperType(wxPAPER_NONE, wxS("ovtest-small"), 300, 400);
        data.SetPaperId(wxPAPER_NONE);
    }
    else
    {
        data.SetPaperId(wxPAPER_A4);
    }
    // Runs again after the print data is filled in, because the new current printer has to pick up
    // the file name and paper set above.
    InitPrintSystem();
}

int CountPages(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    int pages = 0;
    // The match has to sit at column 0, and the colon matters: a "%%Pages: 3" line is not counted.
    // A file that can't be opened gives 0.
    while (std::getline(in, line))
        if (line.rfind("%%Page:", 0) == 0) ++pages;
    return pages;
}

bool HasLine(const std::string& path, const std::string& start)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

bool HaveGhostscript()
{
    return std::system("gs --version > /dev/null 2>&1") == 0;
}

std::vector<wxImage> Rasterise(const std::string& path, const std::string& name, bool small)
{
    const std::filesystem::path folder =
        std::filesystem::path(testsupport::gui::ScreenshotRoot()) / testsupport::gui::BinaryName();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Clears pages of an earlier run, since the loading loop below goes on until a number is
    // missing and would otherwise pick up old images after the new ones.
    for (int i = 1; i < 100; ++i)
        std::filesystem::remove(folder / (name + "-" + std::to_string(i) + ".png"), ec);
    // 85 x 113 points is 30 x 40 mm at 72 points to the inch, and FIXEDMEDIA keeps the paper named
    // in the file from replacing that size.
    const std::string command =
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r600 " +
        std::string(small ? "-dDEVICEWIDTHPOINTS=85 -dDEVICEHEIGHTPOINTS=113 -dFIXEDMEDIA " : "") +
        "-sOutputFile='" + (folder / (name + "-%d.png")).string() + "' '" + path + "' > /dev/null 2>&1";
    std::vector<wxImage> pages;
    if (std::system(command.c_str()) != 0) return pages;
    for (int i = 1;; ++i)
    {
        const std::filesystem::path png = folder / (name + "-" + std::to_string(i) + ".png");
        if (!std::filesystem::exists(png)) break;
        wxImage image;
        if (!image.LoadFile(wxString::FromUTF8(png.string().c_str()), wxBITMAP_TYPE_PNG)) break;
        pages.push_back(image);
    }
    return pages;
}

bool WaitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 3000; ++i)
    {
        if (done()) return true;
        ZelThread::Sleep(10);
    }
    // One last check, so that a condition met during the final sleep still counts.
    return done();
}

} // namespace printtest
