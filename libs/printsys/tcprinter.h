// What the page layout and the printer codec need of printing, apart from the toolkit that
// prints: a printer with its page geometry, a job that receives finished pages, and pages that
// take pixels. All sizes and positions are printer device pixels.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "zel/pixelconv.h"
#include "zel/zelgeometry.h"

class tcPrinterPage
{
public:
    // The printable area of the paper.
    virtual IntPoint GetSize() = 0;
    // Paper coordinates; pixels outside the printable area are dropped.
    virtual void SetPixel(int32_t x, int32_t y, Argb32 colour) = 0;
    virtual ~tcPrinterPage();
    // True once the page has lost pixels it was given (its spool could not be written); a
    // writer must not hand such a page to be printed as if it were whole.
    virtual bool IsFailed() const { return false; }
};

class tcPrintJob
{
public:
    virtual ~tcPrintJob();
    virtual tcPrinterPage* NewPage(int32_t index) = 0;
    // The job takes the page over; the caller must not touch it again.
    virtual void AddPage(tcPrinterPage* page) = 0;
    // No more pages come: a print waiting for a missing page ends.
    virtual void Finish() = 0;
};

class tcPrinter
{
public:
    virtual ~tcPrinter();
    // The whole paper.
    virtual IntPoint GetPageSize() = 0;
    virtual IntPoint GetResolution() = 0;
    virtual IntPoint GetOverlap() = 0;
    virtual void SetOverlapX(int32_t v) = 0;
    virtual void SetOverlapY(int32_t v) = 0;
    virtual void SetOffsetX(int32_t v) = 0;
    virtual void SetOffsetY(int32_t v) = 0;
    // -1 on an axis means centred.
    virtual IntPoint GetOffset() = 0;
    // With user false the hardware margins: the paper's unprintable border.
    virtual IntPoint GetMarginsTopLeft(bool user) = 0;
    virtual IntPoint GetMarginsBottomRight(bool user) = 0;
    virtual void SetMarginLeft(int32_t v) = 0;
    virtual void SetMarginRight(int32_t v) = 0;
    virtual void SetMarginTop(int32_t v) = 0;
    virtual void SetMarginBottom(int32_t v) = 0;
    virtual tcPrintJob* CreatePrintJob(const wxString& title, int32_t pageCount) = 0;
    virtual void DeletePrintJob(tcPrintJob* job) = 0;
};

// The process's one current printer; setting a new one deletes the one before.
void SetCurrentPrinter(tcPrinter* printer);
tcPrinter* GetCurrentPrinter();
