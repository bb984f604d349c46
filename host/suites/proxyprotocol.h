// The commands the main plug-in sends to its filter plug-in (vantry) through a play of the
// filter's event, and the blocks they carry. The two run in different processes, so a pointer
// field only says whether something is wanted (1) or not (0); the bytes it stands for travel by
// value beside the block in the same descriptor.
#pragma once

#include <cstdint>

#include "host/sdk/hostsdk.h"
#include "zel/pixelformat.h"

// The event under which the filter plug-in is registered; looked up before every play.
#define PROXY_EVENT_ID "72ac0320-9ea7-4f31-9ded-0485d6710401"

constexpr HostKey kProxyKeyCommand = HostCode("Cmd ");
constexpr HostType kProxyTypeCommand = HostCode("TCmd");
constexpr HostKey kProxyKeyResult = HostCode("Rslt");
constexpr HostType kProxyTypeResult = HostCode("TRsl");

constexpr uint32_t kProxyDocumentInfo = HostCode("Pgdo");
constexpr uint32_t kProxyLayerInfo = HostCode("Pgla");
constexpr uint32_t kProxyReadImage = HostCode("Prim");
constexpr uint32_t kProxyWriteImage = HostCode("Pwim");

// What travels by value: the document record and the size pair of the info answers, and the
// pixel band of a read answer or a write request.
constexpr HostKey kProxyKeyRecord = HostCode("Pdoc");
constexpr HostKey kProxyKeySize = HostCode("Psiz");
constexpr HostKey kProxyKeyBand = HostCode("Pbnd");

constexpr uint32_t kProxyAnswerOk = HostCode("OK  ");
constexpr uint32_t kProxyAnswerNoCommand = HostCode("NoCd");
constexpr uint32_t kProxyAnswerBad = HostCode("Bad ");
constexpr uint32_t kProxyAnswerUnknown = HostCode("Unkn");

// A band never exceeds this many bytes.
constexpr uint64_t kProxyMaxBand = 2ull * 0x3000000;

struct ProxyDocumentRecord
{
    int32_t width;
    int32_t height;
    PixelFormat format;
    int32_t hRes; // 16.16 pixels per inch
    int32_t vRes;
    int32_t depth; // 8, 16 or 32
};
static_assert(sizeof(ProxyDocumentRecord) == 32, "the document record is 32 bytes");

struct ProxySizePair
{
    int32_t width;
    int32_t height;
};
static_assert(sizeof(ProxySizePair) == 8, "the size pair is 8 bytes");

struct ProxyDocumentInfoBlock
{
    int32_t mark = 1;
    int32_t padding = 0;
    uint64_t record = 0;   // 1: fill a document record
    uint64_t sizePair = 0; // 1: give the whole size
    uint64_t second = 0;   // not read
};
static_assert(sizeof(ProxyDocumentInfoBlock) == 32, "the 'Pgdo' block is 32 bytes");

struct ProxyLayerInfoBlock
{
    int32_t mark = 1;
    int32_t padding = 0;
    uint64_t record = 0;
};
static_assert(sizeof(ProxyLayerInfoBlock) == 16, "the 'Pgla' block is 16 bytes");

struct ProxyReadBlock
{
    int32_t mark = 1;
    int32_t padding = 0;
    uint64_t allocate = 0; // 1: the sender takes a band
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    int16_t firstPlane = 0, lastPlane = 0;
    int32_t padding2 = 0;
    uint64_t buffer = 0; // sent 0; the band in the host's shared band memory, or 1 when the answer carries it
    int32_t rowBytes = 0;
    uint8_t convert = 1;
    uint8_t padding3[3] = {};
};
static_assert(sizeof(ProxyReadBlock) == 56, "the 'Prim' block is 56 bytes");

struct ProxyWriteBlock
{
    int32_t mark = 1;
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    int16_t firstPlane = 0, lastPlane = 0;
    uint64_t source = 0; // the band in the host's shared band memory, or 1: the request carries it
    int32_t sourceRowBytes = 0;
    PixelFormat format; // stays at its default, not read
};
static_assert(sizeof(ProxyWriteBlock) == 48, "the 'Pwim' block is 48 bytes");
