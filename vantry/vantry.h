// vantry: the filter plug-in through which the main plug-in reaches the document's pixels,
// profile and colour services. It answers one command per start call and keeps no user
// interface; the bundle exports PluginMain only (bundle/entry.cpp), everything else is here so
// the tests can reach it.
#pragma once

#include <cstdint>

#include "host/sdk/hostsdk.h"
#include "host/suites/proxyprotocol.h"
#include "zel/pixelformat.h"

// The entry behind the bundle's PluginMain.
void VantryMain(int16_t selector, void* record, HostHandle* data, int16_t* result);

// ---- commands -------------------------------------------------------------------------------
struct HiddenData
{
    uint32_t command = 0;
    uint32_t answer = kProxyAnswerOk;
    int16_t hostError = 0;
    char message[256] = {};
    int16_t messageCode = -1;
    int16_t extraCode = 0;

    // What the answer carries by value beside the block.
    bool hasRecord = false;
    ProxyDocumentRecord record{};
    bool hasSizePair = false;
    ProxySizePair sizePair{};
    void* band = nullptr; // ZelMalloc'ed; freed by WriteProxyResult
    uint32_t bandBytes = 0;
    // The band lies in the host's shared band memory (the block points at it): nothing goes
    // beside the block, and nothing is freed.
    bool sharedBand = false;
    // Rows of the filter record handed back as they are (no band of our own): they stay valid
    // until the next advance of the record, after the answer is written.
    const void* borrowedBand = nullptr;
};

// Reads, executes and answers the command of the current filter record's descriptor; the host
// error that ended it, or 0.
HostErr RunProxyCommand();
HostErr ExecuteProxyCommand(HiddenData& data);
HostErr WriteProxyResult(HiddenData& data);
bool ReadProxyBlock(HostActionDescriptor* descriptor, HostKey key, void* copy, uint32_t size);
bool FillDocumentInfo(HostFilterRecord* record, ProxyDocumentRecord* out, ProxySizePair* sizePair,
                      bool document);

// The copies of the last blocks, kept for the life of the process.
extern ProxyReadBlock ReceivedReadBlock;
extern ProxyWriteBlock ReceivedWriteBlock;

// ---- pixel transfer -------------------------------------------------------------------------
extern HostFilterRecord* CurrentFilterRecord;
// The document carries a profile the plug-in may use; recomputed by every document query.
extern bool DocumentHasIccProfile;

PixelFormat GetHostPixelFormat(bool document, int32_t* depth = nullptr);
bool GetFilterInputRows(const HostRect32& rect, void** data, int32_t* rowBytes, int32_t* columnBytes);
bool GetFilterOutputRows(const HostRect32& rect, int16_t firstPlane, int16_t lastPlane, void** data,
                         int32_t* rowBytes, int32_t* columnBytes);
void ReadDocumentRows(const HostRect32& rect, void* buffer);
void EmptyFilterRects();
void SetErrorString(const char* text);
bool UsesBigDocument();
HostPoint32 FilterImageSize();
HostPoint32 DocumentSize();

// ---- colour conversion ----------------------------------------------------------------------
PixelFormat GetAnnouncedFormat(const PixelFormat& host);
// Opens the document's profile as the row converter's source profile; null when it has none or
// it cannot be opened. CloseDocumentProfile clears it again.
void* OpenDocumentProfile();
void CloseDocumentProfile();

class MultiLinearInterpolation
{
public:
    MultiLinearInterpolation() = default;
    virtual ~MultiLinearInterpolation();
    MultiLinearInterpolation(const MultiLinearInterpolation&) = delete;
    MultiLinearInterpolation& operator=(const MultiLinearInterpolation&) = delete;

    // Computes the outputs of one grid point.
    virtual void Evaluate(const double* inputs, double* outputs) = 0;

    void Build(uint32_t inputs, uint32_t outputs, uint32_t steps, double low, double high);
    void Lookup(const double* inputs, double* outputs) const;

    double low = 0;
    double range = 0;
    double step = 0;
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    uint32_t steps = 0;
    uint32_t tableSize = 0;
    double* scratch = nullptr;
    double* table = nullptr;
};

namespace tcPluginFrame
{
// The grid of host colour-services answers for CMYK colours.
class CmykProfileInterpolation : public MultiLinearInterpolation
{
public:
    void Evaluate(const double* inputs, double* outputs) override;

    HostColourServicesInfo* request = nullptr;
    int32_t sourceBits = 8;
    int32_t destinationBits = 8;
};
} // namespace tcPluginFrame

void ConvertCmykRows(const uint8_t* source, int sourceBits, int sourceBytesPerPixel, uint8_t* destination,
                     int destinationBytesPerPixel, bool extraChannel, int count,
                     tcPluginFrame::CmykProfileInterpolation& grid);

// Converts height rows of document pixels (host format, sourceRowBytes apart) into the announced
// format (destinationRowBytes apart). False when a row could not be converted.
bool ConvertDocumentRows(const PixelFormat& host, int32_t depth, const uint8_t* source,
                         int32_t sourceRowBytes, const PixelFormat& announced, uint8_t* destination,
                         int32_t destinationRowBytes, int32_t width, int32_t height);

// A 16-bit host sample (0..32768) widened to 0..65535.
inline uint16_t WidenHostSample(uint32_t v)
{
    return v >= 32768u ? uint16_t(65535u) : uint16_t(v * 2u);
}
