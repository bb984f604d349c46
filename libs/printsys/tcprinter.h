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

// A printer whose page geometry is numbers it keeps: the toolkit's printer fills them from its
// device, a printer of the tests sets them as it likes. Positions and sizes as tcPrinter's.
class tcStoredGeometryPrinter : public tcPrinter
{
public:
    IntPoint GetPageSize() override { return pageSize; }
    IntPoint GetResolution() override { return resolution; }
    IntPoint GetOverlap() override { return overlap; }
    void SetOverlapX(int32_t v) override { overlap.x = v; }
    void SetOverlapY(int32_t v) override { overlap.y = v; }
    void SetOffsetX(int32_t v) override { offset.x = v; }
    void SetOffsetY(int32_t v) override { offset.y = v; }
    IntPoint GetOffset() override { return offset; }
    IntPoint GetMarginsTopLeft(bool user) override { return user ? userTopLeft : hardTopLeft; }
    IntPoint GetMarginsBottomRight(bool user) override { return user ? userBottomRight : hardBottomRight; }
    void SetMarginLeft(int32_t v) override { userTopLeft.x = v; }
    void SetMarginRight(int32_t v) override { userBottomRight.x = v; }
    void SetMarginTop(int32_t v) override { userTopLeft.y = v; }
    void SetMarginBottom(int32_t v) override { userBottomRight.y = v; }

protected:
    IntPoint pageSize{0, 0};
    IntPoint resolution{300, 300};
    IntPoint overlap{150, 150};
    IntPoint offset{-1, -1};
    IntPoint hardTopLeft{0, 0}, hardBottomRight{0, 0};
    IntPoint userTopLeft{0, 0}, userBottomRight{0, 0};
};

// The process's one current printer; setting a new one deletes the one before.
void SetCurrentPrinter(tcPrinter* printer);
tcPrinter* GetCurrentPrinter();
