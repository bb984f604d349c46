// The internal output format "printer": a save to it lays the rows out over printer pages and
// hands each page to the current printer's job as soon as all its rows are written.
#pragma once

#include <vector>

#include "formats/formatcodec.h"
#include "formats/formatencoder.h"
#include "libs/printsys/pagelayout.h"

class tcPrinter;
class tcPrintJob;
class tcPrinterPage;

class PrinterCodec : public FormatCodec
{
public:
    bool IsInternal() const override { return true; }
    String GetDescription() const override { return String("Printer"); }
    FormatDecoder* CreateDecoder() const override { return nullptr; }
    FormatEncoder* CreateEncoder() const override;
    String GetExtensions() const override { return String("printer"); }

    static FormatCodec* Create();
};

// Puts the printer codec into the codec registry's printer place; call before the codecs are
// registered.
void InstallPrinterCodec();

class PrinterEncoder : public FormatEncoder
{
public:
    PrinterEncoder() = default;
    // A write that never reached EndWrite still ends its job, so its print does not wait for
    // pages that never come.
    ~PrinterEncoder() override;

    uint32_t GetFormatCount() override { return 1; }
    const PixelFormat* GetFormats() override;
    bool BeginWrite() override;
    bool WriteRow(const ImageRow& row) override;
    void EndWrite(bool finish) override;

    const PageLayout& GetLayout() const { return layout; }
    tcPrintJob* GetJob() const { return job; }

private:
    void ReleaseJob();
    void FreePages();

    tcPrinter* printer = nullptr;
    tcPrintJob* job = nullptr;
    PageLayout layout;
    PageCursor cursor;
    std::vector<tcPrinterPage*> pages;
};
