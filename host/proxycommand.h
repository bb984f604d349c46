// The sending side of the proxy commands: the main plug-in plays the filter plug-in's event with
// one command and reads the answer. Commands are sent on the host's thread, one at a time.
#pragma once

#include <cstdint>

#include "host/sdk/hostsdk.h"
#include "host/suites/proxyprotocol.h"

// The band a read asks for: {top, left, bottom, right; first plane, last plane}.
struct ProxyRowRequest
{
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    int16_t firstPlane = 0, lastPlane = 0;
};

// What the sender keeps between commands.
struct ProxySender
{
    // The last 'Prim' answer. Its buffer field holds the address of the band (a ZelMalloc buffer
    // the caller owns and frees with ZelFree), or 0 when the answer brought none.
    ProxyReadBlock reply;
    // The 'Pwim' block; the caller fills it and points source at the first row of its band
    // (sourceRowBytes apart, bottom - top rows).
    ProxyWriteBlock write;
    // The band 'Prim' asks for.
    ProxyRowRequest request;
    bool wholeDocument = true;
    // A band buffer (ZelMalloc) its reader is done with, set just before a 'Prim': the answer is
    // read into it when it fits, so that a run's bands do not each pay for fresh memory. The
    // command takes it over either way: it becomes the answer's band or is freed.
    void* spareBand = nullptr;
    uint64_t spareBytes = 0;
    // The size of the last answer's band buffer, which may be more than its rows take.
    uint64_t replyBytes = 0;
    // The document's size, filled by 'Pgdo'.
    ProxySizePair documentSize{};
    // Plays made by the last command.
    int plays = 0;
};
extern ProxySender ProxySenderState;

// Set to 1 when a band could not be read from or written to the filter plug-in; the automation
// run answers it for a run that did not complete. Cleared when a run starts.
extern int32_t RowTransferFailure;

// At most this many plays of one command when the user cancels.
constexpr int kProxyMaxPlays = 12;

// Sends one command; 0 or the first error. record receives the document record of 'Pgdo' or
// 'Pgla' when given (null: the command only probes).
int32_t SendProxyCommand(uint32_t command, ProxyDocumentRecord* record);

// True when the result carries a 'Prim' block of exactly 56 bytes with its mark, copied into reply.
bool ReadPrimReply(HostActionDescriptor* result, ProxyReadBlock& reply);

// Whether the user holds Escape down: a cancelled play is repeated once it is released. The stand-in
// says no; the hosted application installs the toolkit's key state. Tests count the reads.
typedef bool (*ProxyKeyReader)();
void SetProxyEscapeReader(ProxyKeyReader reader);
