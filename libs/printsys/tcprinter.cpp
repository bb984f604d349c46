/*
 * Holds and owns the process's one current printer: setting another deletes the old one, while
 * setting the same one again does nothing.
 */
#include "libs/printsys/tcprinter.h"

namespace
{
tcPrinter* s_currentPrinter = nullptr;
}

tcPrinterPage::~tcPrinterPage() = default;
tcPrintJob::~tcPrintJob() = default;
tcPrinter::~tcPrinter() = default;

void SetCurrentPrinter(tcPrinter* printer)
{
    if (printer == s_currentPrinter) return;
    delete s_currentPrinter;
    s_currentPrinter = printer;
}

tcPrinter* GetCurrentPrinter()
{
    return s_currentPrinter;
}
