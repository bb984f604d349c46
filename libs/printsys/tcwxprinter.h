// The printer over wxWidgets printing. The process uses wx's PostScript print factory: GTK's
// own one hangs in wxPrinter::Print without a print server and crashes when a printer device
// context is made outside a print job. The PostScript printer sends its pages to the printer
// command, or in file mode to a PostScript file.
#pragma once

#include <wx/cmndata.h>
#include <wx/gdicmn.h>
#include <wx/print.h>

#include "libs/printsys/tcprinter.h"
#include "zel/zelthread.h"

class tcwxPrintJob;

// What the device read takes from the printer's device context and print data; the
// constructor reads them, a test may hand them in.
struct PrinterDeviceReading
{
    // The device context's size: the printable area.
    IntPoint printable;
    // The device context's paper rectangle: x and y are the negative distances from the
    // printable origin to the paper's corner.
    wxRect paper;
    // The device context's resolution; 0 or less when it reports none.
    int resolution = 0;
    // The print data's paper size in millimetres and its orientation (2 landscape).
    wxSize paperMillimetres;
    int orientation = 1;
};

class tcwxPrinter : public tcStoredGeometryPrinter
{
public:
    // Reads the device; with a reading given, takes its numbers instead.
    explicit tcwxPrinter(const PrinterDeviceReading* reading = nullptr);
    ~tcwxPrinter() override;

    tcPrintJob* CreatePrintJob(const wxString& title, int32_t pageCount) override;
    void DeletePrintJob(tcPrintJob* job) override;

    void SetDeviceInfo(int32_t pageWidth, int32_t pageHeight, int32_t resolutionX, int32_t resolutionY,
                       IntPoint topLeft, IntPoint bottomRight);
    // Runs the toolkit's print loop for the job, without a parent and without a dialog.
    bool Print(tcwxPrintJob* job);

    // The numbers SetDeviceInfo gets from a reading: page size, resolution and margins.
    struct DeviceInfo
    {
        IntPoint pageSize;
        IntPoint resolution;
        IntPoint topLeft;
        IntPoint bottomRight;
    };
    static DeviceInfo ComputeDeviceInfo(const PrinterDeviceReading& reading);

private:
    void ReadDevice(const PrinterDeviceReading* reading);

    wxPrinter printer;
    ZelThreadLock lock{"tcwxPrinter::lock"};
};

// Makes the toolkit's print records once and a new current printer at every call.
void InitPrintSystem();
// The process's print records, made by InitPrintSystem (null before).
wxPrintDialogData* GetPrintDialogData();
wxPrintData* GetPrintData();
wxPageSetupDialogData* GetPageSetupDialogData();
