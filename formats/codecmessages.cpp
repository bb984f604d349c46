#include "formats/codecmessages.h"

CodecMessageHook CodecErrorHook = nullptr;
CodecMessageHook CodecWarningHook = nullptr;
CodecRetryHook CodecWriteRetryHook = nullptr;

namespace
{

thread_local bool messagesEnabled = true;

} // namespace

bool CodecMessagesEnabled()
{
    return messagesEnabled;
}

CodecMessagesOff::CodecMessagesOff(bool off) : saved(messagesEnabled)
{
    if (off) messagesEnabled = false;
}

CodecMessagesOff::~CodecMessagesOff()
{
    messagesEnabled = saved;
}

bool ReportCodecMessage(int level, const char* text)
{
    if (!text) return level != kCodecError;
    CodecMessageHook hook = nullptr;
    if (level == kCodecError)
        hook = CodecErrorHook;
    else if (level == kCodecWarning)
        hook = CodecWarningHook;
    if (hook && messagesEnabled) hook(text);
    return level != kCodecError;
}

bool ReportCodecWarning(const char* text)
{
    return ReportCodecMessage(kCodecWarning, text);
}

bool ReportCodecError(const char* text)
{
    return ReportCodecMessage(kCodecError, text);
}

void ReverseSubBytePixels(uint8_t* buffer, int length, int bitsPerPixel, bool invert)
{
    if (!buffer || length <= 0) return;
    if (bitsPerPixel != 1 && bitsPerPixel != 2 && bitsPerPixel != 4) return;
    // One lookup table per depth, built on the fly: 256 entries are cheap next to a row.
    uint8_t table[256];
    const int perByte = 8 / bitsPerPixel;
    const unsigned mask = (1u << bitsPerPixel) - 1;
    for (unsigned v = 0; v < 256; ++v)
    {
        unsigned out = 0;
        for (int i = 0; i < perByte; ++i)
        {
            unsigned px = (v >> (i * bitsPerPixel)) & mask;
            out |= px << ((perByte - 1 - i) * bitsPerPixel);
        }
        table[v] = static_cast<uint8_t>(invert ? ~out : out);
    }
    for (int i = 0; i < length; ++i)
        buffer[i] = table[buffer[i]];
}
