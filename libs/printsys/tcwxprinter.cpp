/*
 * Sets up wx's PostScript printing for the process, keeps its shared print records, and turns what
 * a device context reports into page size, resolution and margins. InitPrintSystem has to run
 * before the record getters are used, and it puts a fresh tcwxPrinter in place as the current
 * printer. That printer reads its device when constructed. Jobs are created, printed and deleted
 * under its one lock.
 */
#include "libs/printsys/tcwxprinter.h"

#include <cmath>

#include <wx/dcprint.h>
#include <wx/log.h>
#include <wx/printdlg.h>
#include <wx/prntbase.h>

#include "libs/printsys/tcwxprintjob.h"

namespace
{
wxPrintDialogData* s_printDialogData = nullptr;
wxPrintData* s_printData = nullptr;
wxPageSetupDialogData* s_pageSetupData = nullptr;

// Makes the record on first use, because a printer may be constructed before InitPrintSystem has
// run.
wxPrintDialogData& DialogData()
{
    if (!s_printDialogData) s_printDialogData = new wxPrintDialogData();
    return *s_printDialogData;
}
} // namespace

void InitPrintSystem()
{
    // Once per process; a toolkit that was shut down and started again (as the tests do) has
    // put its own factory back, so the check is on the factory itself.
    if (!dynamic_cast<wxNativePrintFactory*>(wxPrintFactory::GetFactory()))
        wxPrintFactory::SetPrintFactory(new wxNativePrintFactory);
    if (!s_printDialogData) s_printDialogData = new wxPrintDialogData();
    if (!s_printData) s_printData = new wxPrintData(s_printDialogData->GetPrintData());
    if (!s_pageSetupData) s_pageSetupData = new wxPageSetupDialogData(*s_printData);
    // Comes after the factory is set, since the wxPrinter inside picks its implementation from the
    // factory when it is constructed.
    SetCurrentPrinter(new tcwxPrinter());
}

wxPrintDialogData* GetPrintDialogData()
{
    return s_printDialogData;
}

wxPrintData* GetPrintData()
{
    return s_printData;
}

wxPageSetupDialogData* GetPageSetupDialogData()
{
    return s_pageSetupData;
}

tcwxPrinter::tcwxPrinter(const PrinterDeviceReading* reading) : printer(&DialogData())
{
    ReadDevice(reading);
}

tcwxPrinter::~tcwxPrinter() = default;

tcwxPrinter::DeviceInfo tcwxPrinter::ComputeDeviceInfo(const PrinterDeviceReading& r)
{
    DeviceInfo info;
    const int paperW = r.paper.width;
    const int paperH = r.paper.height;
    info.pageSize = IntPoint(paperW, paperH);
    int rx = r.resolution;
    int ry = r.resolution;
    if (r.resolution <= 0)
    {
        // No resolution from the device: the paper's size in points against its size in
        // pixels gives it.
        double pointsW = r.paperMillimetres.x * 72.0 / 25.4;
        double pointsH = r.paperMillimetres.y * 72.0 / 25.4;
        // The paper size is kept upright while the pixel rectangle is already turned, so the sides
        // swap for landscape.
        if (r.orientation == wxLANDSCAPE) std::swap(pointsW, pointsH);
        // A4 is 210 mm or about 595.3 points wide, so 4958 pixels give 4958 * 72 / 595.3, rounded
        // to 600. A paper size of 0 gives resolution 0 instead of a division by zero.
        rx = pointsW > 0 ? int(std::lround(paperW * 72.0 / pointsW)) : 0;
        ry = pointsH > 0 ? int(std::lround(paperH * 72.0 / pointsH)) : 0;
    }
    info.resolution = IntPoint(rx, ry);
    info.topLeft = IntPoint(-r.paper.x, -r.paper.y);
    // With paper.x -100, a paper width of 4958 and 4758 printable pixels, the left margin is 100
    // and the right one -100 + 4958 - 4758 = 100.
    info.bottomRight = IntPoint(r.paper.x + paperW - r.printable.x, r.paper.y + paperH - r.printable.y);
    return info;
}

void tcwxPrinter::ReadDevice(const PrinterDeviceReading* injected)
{
    PrinterDeviceReading reading;
    if (injected)
    {
        reading = *injected;
    }
    else
    {
        const wxPrintData& data = printer.GetPrintDialogData().GetPrintData();
        wxPrinterDC dc(data);
        const wxSize size = dc.GetSize();
        reading.printable = IntPoint(size.x, size.y);
        reading.paper = dc.GetPaperRect();
        reading.resolution = dc.GetResolution();
        reading.paperMillimetres = data.GetPaperSize();
        reading.orientation = data.GetOrientation();
    }
    const DeviceInfo info = ComputeDeviceInfo(reading);
    SetDeviceInfo(info.pageSize.x, info.pageSize.y, info.resolution.x, info.resolution.y, info.topLeft,
                  info.bottomRight);
    // SetDeviceInfo leaves the user margins alone, so they start equal to the hardware ones here
    // and survive a print that refreshes the geometry.
    userTopLeft = hardTopLeft;
    userBottomRight = hardBottomRight;
}

void tcwxPrinter::SetDeviceInfo(int32_t pageWidth, int32_t pageHeight, int32_t resolutionX,
                                int32_t resolutionY, IntPoint topLeft, IntPoint bottomRight)
{
    pageSize = IntPoint(pageWidth, pageHeight);
    resolution = IntPoint(resolutionX, resolutionY);
    hardTopLeft = topLeft;
    hardBottomRight = bottomRight;
}

tcPrintJob* tcwxPrinter::CreatePrintJob(const wxString& title, int32_t pageCount)
{
    ZEL_LOCK_SCOPE(lock);
    return new tcwxPrintJob(title, pageCount, this);
}

void tcwxPrinter::DeletePrintJob(tcPrintJob* job)
{
    ZEL_LOCK_SCOPE(lock);
    delete job;
}

// Holds the lock for the whole print loop, so another thread that creates or deletes a job on this
// printer waits until the loop returns.
bool tcwxPrinter::Print(tcwxPrintJob* job)
{
    ZEL_LOCK_SCOPE(lock);
    return printer.Print(nullptr, job, false);
}
