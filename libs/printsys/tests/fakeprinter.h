// A printer and a job without a device, for the layout and the encoder: the job records what
// it is handed and when, and its pages keep their pixels.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "libs/printsys/tcprinter.h"
#include "libs/printsys/tcwxprinterpage.h"

class FakePrinter : public tcStoredGeometryPrinter
{
public:
    // The tests set the geometry directly.
    using tcStoredGeometryPrinter::hardBottomRight;
    using tcStoredGeometryPrinter::hardTopLeft;
    using tcStoredGeometryPrinter::offset;
    using tcStoredGeometryPrinter::overlap;
    using tcStoredGeometryPrinter::pageSize;
    using tcStoredGeometryPrinter::resolution;
    using tcStoredGeometryPrinter::userBottomRight;
    using tcStoredGeometryPrinter::userTopLeft;
    // Pages of the jobs are real printer pages, spooled like a job of several pages.
    bool spoolPages = false;
    std::vector<class FakeJob*> jobs;

    FakePrinter() { pageSize = IntPoint(100, 80); }
    ~FakePrinter() override;
    tcPrintJob* CreatePrintJob(const wxString& title, int32_t pageCount) override;
    void DeletePrintJob(tcPrintJob* job) override;
};

// A page that remembers every pixel it was given, in paper coordinates.
class FakePage : public tcPrinterPage
{
public:
    explicit FakePage(int32_t i) : index(i) {}
    IntPoint GetSize() override { return IntPoint(0, 0); }
    void SetPixel(int32_t x, int32_t y, Argb32 c) override { pixels[{x, y}] = c; }
    int32_t index;
    std::map<std::pair<int, int>, Argb32> pixels;
};

class FakeJob : public tcPrintJob
{
public:
    FakeJob(FakePrinter* p, const wxString& t, int32_t n) : printer(p), title(t), pageCount(n) {}
    tcPrinterPage* NewPage(int32_t index) override;
    void AddPage(tcPrinterPage* page) override;
    void Finish() override;
    ~FakeJob() override;

    FakePrinter* printer;
    wxString title;
    int32_t pageCount;
    // The row counter of the encoder that the test points here, at every call.
    const uint32_t* rowCounter = nullptr;
    // "new 3@0", "add 3@7", "finish@9".
    std::vector<std::string> events;
    std::vector<tcPrinterPage*> added;
    bool finished = false;
    // Calls that came after the writer let go of the job (the last page or Finish).
    int callsAfterLettingGo = 0;
};
