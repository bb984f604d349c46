/*
 * Takes the host's export calls and answers questions about the open document from the record they
 * bring. PluginMain locks the parameter block, stores the block's record through SetExportRecord
 * and then acts on the selector. The size, pixel format and property functions all read that one
 * stored pointer, so they give empty answers until a record is set. Errors end as a result code or
 * false, not as an exception in the host.
 */
#include "host/exportentry.h"

#include <string>

#include <exiv2/exif.hpp>
#include <exiv2/iptc.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include "formats/metadata/tcmetadata.h"
#include "host/automationentry.h"
#include "host/suites/hostpixelformats.h"
#include "host/suites/hostsuiteholder.h"

HostParameterBlock* ExportParameterBlock = nullptr;
bool HostPropertyLatch = false;

namespace
{
HostExportRecord* CurrentExportRecord = nullptr;
constexpr int32_t kMaxExportData = 524288;
} // namespace

void SetExportRecord(HostExportRecord* record)
{
    // The record is borrowed, not owned. Storing null puts the system back into automation mode.
    CurrentExportRecord = record;
    // Once the wide form is accepted here, EmptyExportRect and ExportHostImageSize both follow
    // this flag, so they agree on which fields are in use.
    if (record && record->HostSupports32BitCoordinates) record->PluginUsing32BitCoordinates = 1;
}

HostExportRecord* GetExportRecord()
{
    return CurrentExportRecord;
}

bool IsAutomationMode()
{
    return CurrentExportRecord == nullptr;
}

void EmptyExportRect()
{
    HostExportRecord* r = CurrentExportRecord;
    if (!r) return;
    if (r->PluginUsing32BitCoordinates)
        r->theRect32 = {0, 0, 0, 0};
    else
        r->theRect = {0, 0, 0, 0};
}

ExportImageSize ExportHostImageSize()
{
    const HostExportRecord* r = CurrentExportRecord;
    if (!r) return {};
    if (r->PluginUsing32BitCoordinates) return {r->imageSize32.h, r->imageSize32.v};
    return {r->imageSize.h, r->imageSize.v};
}

PixelFormat HostModeToPixelFormat(bool, int32_t* depth)
{
    const HostExportRecord* r = CurrentExportRecord;
    if (!r) return PixelFormat();
    // Without a record the function has already returned, leaving *depth unwritten, so a caller
    // should give it a value beforehand.
    if (depth) *depth = r->depth;
    return HostPixelFormatFor(r->imageMode, r->depth, r->planes, false);
}

bool ReadHostProperty(tcMetadata* metadata, int kind)
{
    HostKey key = 0;
    switch (kind)
    {
    case 1:
        key = HostCode("EXIF");
        break;
    case 2:
        key = HostCode("capt");
        break;
    case 8:
        key = HostCode("xmpd");
        break;
    default:
        return false;
    }
    // The latch stays set once a suite failure has been seen, which spares the later calls another
    // attempt.
    if (HostPropertyLatch || !metadata) return false;
    const HostExportRecord* r = CurrentExportRecord;
    const HostHandleProcs* procs = r ? r->handleProcs : nullptr;
    HostHandle handle = nullptr;
    try
    {
        if (PropertySuite.Acquire(false) != kHostNoErr && !PropertySuite.suite)
        {
            HostPropertyLatch = true;
            return false;
        }
        intptr_t simple = 0;
        // A refused property is an ordinary "not there": it leaves the latch alone, so the other
        // kinds can still be asked for.
        if (PropertyProcs()->GetProperty(HostCode("8BIM"), key, 0, &simple, &handle) != kHostNoErr)
            handle = nullptr;
    }
    catch (...)
    {
        HostPropertyLatch = true;
        return false;
    }
    if (!handle) return false;
    bool ok = false;
    const int32_t size = GetHostHandleSize(procs, handle);
    const char* bytes = size > 0 ? LockHostHandle(procs, handle, false) : nullptr;
    if (bytes)
    {
        Exiv2::ExifData* exif = nullptr;
        Exiv2::IptcData* iptc = nullptr;
        Exiv2::XmpData* xmp = nullptr;
        metadata->GetMetadata(&exif, &iptc, &xmp);
        // The blob comes from the host: Exiv2 may throw on anything it cannot parse.
        try
        {
            const auto* b = reinterpret_cast<const Exiv2::byte*>(bytes);
            // The parsers report differently: Exif returns a byte order, with invalidByteOrder for
            // failure, while IPTC and XMP return 0 for success. The Has... test also turns a blob
            // that decodes to nothing into false.
            if (kind == 1 && exif)
                ok = Exiv2::ExifParser::decode(*exif, b, uint32_t(size)) != Exiv2::invalidByteOrder &&
                     metadata->HasExif();
            else if (kind == 2 && iptc)
                ok = Exiv2::IptcParser::decode(*iptc, b, uint32_t(size)) == 0 && metadata->HasIptc();
            else if (kind == 8 && xmp)
                ok = Exiv2::XmpParser::decode(*xmp, std::string(bytes, size_t(size))) == 0 &&
                     metadata->HasXmp();
        }
        catch (...)
        {
            // Swallowed here so that the handle is still unlocked and disposed of below.
            ok = false;
        }
        UnlockHostHandle(procs, handle);
    }
    DisposeHostHandle(procs, handle);
    return ok;
}

extern "C" void PluginMain(int16_t selector, void* record, HostHandle* data, int16_t* result)
{
    try
    {
        // The about call passes another record type, so it must be handled before the cast to
        // HostExportRecord.
        if (selector == kHostSelectorAbout)
        {
            auto* about = static_cast<HostAboutRecord*>(record);
            if (about) HostBasicSuite = about->sSPBasic;
            RunExportApp(nullptr, about);
            return;
        }
        auto* exportRecord = static_cast<HostExportRecord*>(record);
        // Without a record there is no block to lock either.
        if (!exportRecord)
        {
            if (result) *result = int16_t(kHostErrMemory);
            return;
        }
        HostBasicSuite = exportRecord->sSPBasic;
        HostParameterBlock* block =
            LockParameterBlock(result, record, exportRecord->handleProcs, sizeof(HostParameterBlock), data);
        if (!block)
        {
            if (result) *result = kHostErrMemory;
            return;
        }
        SetExportRecord(static_cast<HostExportRecord*>(block->record));
        switch (selector)
        {
        case kHostExportStart:
            RunExportApp(block, nullptr);
            break;
        case kHostExportContinue:
            EmptyExportRect();
            break;
        case kHostExportPrepare:
            // The limit is only lowered: 1000000 becomes 524288, while 300000 stays as it is.
            if (exportRecord->maxData > kMaxExportData) exportRecord->maxData = kMaxExportData;
            break;
        default:
            break;
        }
        if (data && *data) UnlockHostHandle(exportRecord->handleProcs, *data);
    }
    catch (...)
    {
        // Nothing may unwind into the host; the int16 result has no room for a four-character code.
        if (result) *result = -1;
    }
}
