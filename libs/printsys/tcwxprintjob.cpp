/*
 * Collects the pages of one job by index and feeds them to wx's print loop, which may run while a
 * writer on another thread still adds more. AddPage starts the print, OnPrintPage takes pages out
 * and waits for absent ones, and DeleteWhenUnused frees the job when loop and writer are both
 * done. The job's lock guards the page list and the progress flags they share.
 */
#include "libs/printsys/tcwxprintjob.h"

#include <wx/app.h>

#include "libs/printsys/tcwxprinter.h"
#include "libs/printsys/tcwxprinterpage.h"
#include "libs/wxapp/runfunc.h"

std::atomic<int> tcwxPrintJob::liveCount{0};

namespace
{
// Separate from the jobs' own locks, since the title is shared by all of them.
ZelThreadLock s_titleLock("tcwxPrintJob::lastTitle");
wxString s_lastTitle;
} // namespace

wxString tcwxPrintJob::GetLastTitle()
{
    ZEL_LOCK_SCOPE(s_titleLock);
    return s_lastTitle;
}

tcwxPrintJob::tcwxPrintJob(const wxString& title, int32_t count, tcwxPrinter* owner)
    : wxPrintout(title), printer(owner), empty(count == 0), pageCount(count)
{
    ++liveCount;
    ZEL_LOCK_SCOPE(s_titleLock);
    s_lastTitle = title;
}

tcwxPrintJob::~tcwxPrintJob()
{
    for (tcwxPrinterPage* page : pages)
        delete page;
    --liveCount;
}

tcPrinterPage* tcwxPrintJob::NewPage(int32_t index)
{
    {
        ZEL_LOCK_SCOPE(lock);
        ++pagesCreated;
    }
    return new tcwxPrinterPage(index, printer, pageCount > 1);
}

void tcwxPrintJob::AddPage(tcPrinterPage* base)
{
    tcwxPrinterPage* page = static_cast<tcwxPrinterPage*>(base);
    bool printNow = false;
    bool askGuiThread = false;
    {
        ZEL_LOCK_SCOPE(lock);
        const int32_t index = page->GetIndex();
        if (index < 0)
        {
            delete page;
            return;
        }
        if (size_t(index) >= pages.size()) pages.resize(size_t(index) + 1, nullptr);
        // A page handed over twice under one index replaces the one before.
        delete pages[size_t(index)];
        pages[size_t(index)] = page;
        ++pagesAdded;
        addedOnGuiThread = ZelThread::IsMainThread();
        // This counts calls, not distinct indices. With three pages, a worker starts the print at
        // the first and the GUI thread at the third; either way the writer is done at the third.
        if (pagesAdded >= pageCount) writerDone = true;
        if (addedOnGuiThread)
        {
            printNow = pagesAdded == pageCount && printState == kNotStarted;
        }
        else
        {
            askGuiThread = pagesAdded == 1 && printState == kNotStarted;
        }
        // Set under the lock, so that no later page starts a second print and the job is not
        // deleted before its loop has run.
        if (printNow || askGuiThread) printState = kStarted;
    }
    // The job may be deleted during any of these calls, so nothing after them may touch its
    // members.
    if (printNow)
        RunPrint();
    else if (askGuiThread)
        // The printing runs on the GUI thread while the later pages are still produced.
        RunOnGuiThread(&tcwxPrintJob::PrintOnGuiThread, this, 0);
    else
        DeleteWhenUnused();
}

void tcwxPrintJob::Finish()
{
    {
        ZEL_LOCK_SCOPE(lock);
        finished = true;
        writerDone = true;
    }
    DeleteWhenUnused();
}

bool tcwxPrintJob::PrintOnGuiThread(void* job)
{
    static_cast<tcwxPrintJob*>(job)->RunPrint();
    return true;
}

void tcwxPrintJob::RunPrint()
{
    printer->Print(this);
    {
        ZEL_LOCK_SCOPE(lock);
        printState = kEnded;
        waitingFor = 0;
    }
    DeleteWhenUnused();
}

void tcwxPrintJob::DeleteWhenUnused()
{
    {
        ZEL_LOCK_SCOPE(lock);
        if (deleting || !writerDone || printState == kStarted) return;
        deleting = true;
    }
    // Done outside the scope above, because the lock is a member and must be released before the
    // job is destroyed.
    printer->DeletePrintJob(this);
}

// Replaces the printer's geometry with that of the context wx prints to. Pages made earlier keep
// the margins and size they took on creation.
void tcwxPrintJob::OnPreparePrinting()
{
    ZEL_LOCK_SCOPE(lock);
    int paperW = 0, paperH = 0;
    const wxRect paper = GetPaperRectPixels();
    paperW = paper.width;
    paperH = paper.height;
    int ppiX = 0, ppiY = 0;
    GetPPIPrinter(&ppiX, &ppiY);
    int w = 0, h = 0;
    GetPageSizePixels(&w, &h);
    printer->SetDeviceInfo(paperW, paperH, ppiX, ppiY, IntPoint(-paper.x, -paper.y),
                           IntPoint(paper.x + paperW - w, paper.y + paperH - h));
}

bool tcwxPrintJob::HasPage(int page)
{
    return !empty && page <= pageCount;
}

void tcwxPrintJob::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo)
{
    *minPage = 1;
    *pageFrom = 1;
    *maxPage = pageCount > 0 ? pageCount : 1;
    *pageTo = *maxPage;
}

// Pages count from 1 here and from 0 in the list. A page already handed over prints even after
// Finish; with three expected and two added, page 3 then returns false, which ends wx's loop.
bool tcwxPrintJob::OnPrintPage(int n)
{
    if (empty) return false;
    for (;;)
    {
        {
            ZEL_LOCK_SCOPE(lock);
            const size_t index = size_t(n - 1);
            if (n >= 1 && index < pages.size() && pages[index])
            {
                waitingFor = 0;
                tcwxPrinterPage* page = pages[index];
                pages[index] = nullptr;
                if (wxDC* dc = GetDC()) page->Draw(*dc, 0, 0);
                delete page;
                ++pagesPrinted;
                return true;
            }
            if (finished)
            {
                waitingFor = 0;
                return false;
            }
            waitingFor = n;
        }
        // The lock is free during the sleep, so AddPage can bring the page, and Yield keeps the
        // GUI responding meanwhile.
        ZelThread::Sleep(100);
        if (wxTheApp) wxTheApp->Yield(true);
    }
}

int32_t tcwxPrintJob::GetPagesPrinted()
{
    ZEL_LOCK_SCOPE(lock);
    return pagesPrinted;
}

int32_t tcwxPrintJob::GetWaitingFor()
{
    ZEL_LOCK_SCOPE(lock);
    return waitingFor;
}

bool tcwxPrintJob::HasPrintEnded()
{
    ZEL_LOCK_SCOPE(lock);
    return printState == kEnded;
}
