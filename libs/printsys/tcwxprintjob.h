// A print job over the toolkit's printout. Pages are produced on the thread that writes the
// image while the toolkit prints on the GUI thread; the job is where they meet. It collects
// finished pages, starts the printing (at once from a worker, once all pages exist on the GUI
// thread), and lets the toolkit's page callback wait for pages still being produced.
//
// A job deletes itself once its print loop has returned (or will never run) and its writer has
// let go of it (the last page handed over, or Finish), whichever comes last: a loop that ends
// early never frees a job that is still being filled.
#pragma once

#include <atomic>
#include <vector>

#include <wx/print.h>

#include "libs/printsys/tcprinter.h"
#include "zel/zelthread.h"

class tcwxPrinter;
class tcwxPrinterPage;

class tcwxPrintJob : public wxPrintout, public tcPrintJob
{
public:
    tcwxPrintJob(const wxString& title, int32_t pageCount, tcwxPrinter* printer);
    ~tcwxPrintJob() override;

    tcPrinterPage* NewPage(int32_t index) override;
    void AddPage(tcPrinterPage* page) override;
    void Finish() override;

    void OnPreparePrinting() override;
    bool HasPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
    bool OnPrintPage(int page) override;

    int32_t GetPageCount() const { return pageCount; }
    // For watching a print from another thread: pages drawn so far, and the page (counted
    // from 1) that the print loop waits for, 0 when it waits for none.
    int32_t GetPagesPrinted();
    int32_t GetWaitingFor();
    // True once the print loop has returned.
    bool HasPrintEnded();
    // Jobs alive in the process, and the title of the job made last: what a watcher of the
    // printing (a test) can see of jobs that delete themselves.
    static int GetLiveCount() { return liveCount.load(); }
    static wxString GetLastTitle();

private:
    enum PrintState
    {
        kNotStarted,
        kStarted,
        kEnded
    };
    static bool PrintOnGuiThread(void* job);
    // Runs the print loop, then deletes the job when its writer has let go already.
    void RunPrint();
    // Called with the lock not held: deletes the job when both sides are done with it.
    void DeleteWhenUnused();

    ZelThreadLock lock{"tcwxPrintJob::lock"};
    std::vector<tcwxPrinterPage*> pages;
    tcwxPrinter* printer;
    bool empty;
    int32_t pageCount;
    int32_t pagesAdded = 0;
    int32_t pagesCreated = 0;
    bool finished = false;
    // Whether the last AddPage came from the GUI thread.
    bool addedOnGuiThread = false;

    PrintState printState = kNotStarted;
    bool writerDone = false;
    bool deleting = false;
    int32_t pagesPrinted = 0;
    int32_t waitingFor = 0;

    static std::atomic<int> liveCount;
};
