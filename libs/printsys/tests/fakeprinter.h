// A printer and a job without a device, for the layout and the encoder: the job records what
// it is handed and when, and its pages keep their pixels.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "libs/printsys/tcprinter.h"
#include "libs/printsys/tcwxprinterpage.h"

class FakePrinter : public tcPrinter
{
public:
    IntPoint pageSize{100, 80};
    IntPoint resolution{300, 300};
    IntPoint overlap{150, 150};
    IntPoint offset{-1, -1};
    IntPoint hardTopLeft{0, 0}, hardBottomRight{0, 0};
    IntPoint userTopLeft{0, 0}, userBottomRight{0, 0};
    // Pages of the jobs are real printer pages, spooled like a job of several pages.
    bool spoolPages = false;
    std::vector<class FakeJob*> jobs;

    ~FakePrinter() override;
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
