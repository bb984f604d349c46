/*
 * Log each call and keep the pages, without printing. Ownership runs downwards: the printer
 * deletes its jobs, and a job the pages added to it. Both last until the printer goes, so a test
 * can still read them after the writer is done.
 */
#include "libs/printsys/tests/fakeprinter.h"

FakePrinter::~FakePrinter()
{
    for (FakeJob* job : jobs)
        delete job;
}

tcPrintJob* FakePrinter::CreatePrintJob(const wxString& title, int32_t pageCount)
{
    jobs.push_back(new FakeJob(this, title, pageCount));
    return jobs.back();
}

// Empty so that the job's record outlives the writer's delete; the printer's destructor frees it.
void FakePrinter::DeletePrintJob(tcPrintJob*) {}

namespace
{
std::string At(const FakeJob& job)
{
    return "@" + std::to_string(job.rowCounter ? *job.rowCounter : 0);
}

int32_t IndexOf(tcPrinterPage* page)
{
    if (auto* fake = dynamic_cast<FakePage*>(page)) return fake->index;
    return static_cast<tcwxPrinterPage*>(page)->GetIndex();
}
} // namespace

tcPrinterPage* FakeJob::NewPage(int32_t index)
{
    if (finished || int32_t(added.size()) == pageCount) ++callsAfterLettingGo;
    events.push_back("new " + std::to_string(index) + At(*this));
    if (printer->spoolPages) return new tcwxPrinterPage(index, printer, true);
    return new FakePage(index);
}

void FakeJob::AddPage(tcPrinterPage* page)
{
    // Checked before the push, so the last page itself is not late: with pageCount 2, the third
    // AddPage is the first one counted.
    if (finished || int32_t(added.size()) == pageCount) ++callsAfterLettingGo;
    events.push_back("add " + std::to_string(IndexOf(page)) + At(*this));
    added.push_back(page);
}

void FakeJob::Finish()
{
    if (finished || int32_t(added.size()) == pageCount) ++callsAfterLettingGo;
    events.push_back("finish" + At(*this));
    finished = true;
}

FakeJob::~FakeJob()
{
    for (tcPrinterPage* page : added)
        delete page;
}
