/*
 * Passes codec messages to the application's hooks and folds a run of similar ones into one
 * message and a count. ReportCodecMessage compares each message with the last one told on its
 * thread; TellRepeats puts out the count when a different message arrives or FlushCodecMessages is
 * called. The switch and the repeat state belong to one thread, so they need no lock.
 */
#include "formats/codecmessages.h"

#include <cctype>
#include <cstdio>
#include <string>

CodecMessageHook CodecErrorHook = nullptr;
CodecMessageHook CodecWarningHook = nullptr;
CodecRetryHook CodecWriteRetryHook = nullptr;

namespace
{

thread_local bool messagesEnabled = true;

// The last message that reached a hook on this thread and how many like it followed.
struct RepeatState
{
    int level = 0;
    std::string text;
    std::string shape;
    bool exact = true;
    uint64_t repeats = 0;
};

thread_local RepeatState repeatState;

// The message with every run of digits as one '#': libraries number what they complain about
// (a strip, a row), and a message per strip is still one complaint.
std::string ShapeOf(const char* text)
{
    std::string shape;
    for (const char* p = text; *p; ++p)
    {
        // The cast keeps bytes above 127 from reaching isdigit as negative values, which is
        // undefined.
        if (std::isdigit(static_cast<unsigned char>(*p)))
        {
            // "strip 12 of 340" becomes "strip # of #", whatever the length of the numbers.
            if (shape.empty() || shape.back() != '#') shape += '#';
        }
        else
            shape += *p;
    }
    return shape;
}

CodecMessageHook HookFor(int level)
{
    if (level == kCodecError) return CodecErrorHook;
    if (level == kCodecWarning) return CodecWarningHook;
    return nullptr;
}

void TellRepeats(RepeatState& state)
{
    if (state.repeats == 0) return;
    CodecMessageHook hook = HookFor(state.level);
    if (hook)
    {
        char count[64];
        const unsigned long long n = state.repeats;
        // Strips 1, 2 and 3 in a row end as the text for strip 1 with "(and 2 more like it)";
        // "repeated" is kept for identical texts.
        if (!state.exact)
            std::snprintf(count, sizeof count, " (and %llu more like it)", n);
        else if (n == 1)
            std::snprintf(count, sizeof count, " (repeated once)");
        else
            std::snprintf(count, sizeof count, " (repeated %llu times)", n);
        hook((state.text + count).c_str());
    }
    state.repeats = 0;
}

} // namespace

bool CodecMessagesEnabled()
{
    return messagesEnabled;
}

CodecMessagesOff::CodecMessagesOff(bool off) : saved(messagesEnabled)
{
    // Never switches messages on, so an inner object with off false leaves an outer silence in
    // force.
    if (off) messagesEnabled = false;
}

CodecMessagesOff::~CodecMessagesOff()
{
    messagesEnabled = saved;
}

bool ReportCodecMessage(int level, const char* text)
{
    if (!text) return level != kCodecError;
    CodecMessageHook hook = HookFor(level);
    // Returns before the repeat state is touched: a silenced message neither counts as a repeat
    // nor ends a run.
    if (!hook || !messagesEnabled) return level != kCodecError;
    RepeatState& state = repeatState;
    std::string shape = ShapeOf(text);
    if (level == state.level && !state.text.empty() && shape == state.shape)
    {
        ++state.repeats;
        if (state.text != text) state.exact = false;
        return level != kCodecError;
    }
    // The old run must be told before its level and text are overwritten below.
    TellRepeats(state);
    state.level = level;
    state.text = text;
    state.shape = std::move(shape);
    state.exact = true;
    hook(text);
    return level != kCodecError;
}

void FlushCodecMessages()
{
    RepeatState& state = repeatState;
    TellRepeats(state);
    // With the text empty, the next message reaches its hook even if it is identical to the last.
    state.text.clear();
    state.shape.clear();
    state.level = 0;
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
            // The pixel i places from the low end moves i places from the high end: at 1 bit, 0x01
            // becomes 0x80, or 0x7F with invert.
            unsigned px = (v >> (i * bitsPerPixel)) & mask;
            out |= px << ((perByte - 1 - i) * bitsPerPixel);
        }
        table[v] = static_cast<uint8_t>(invert ? ~out : out);
    }
    for (int i = 0; i < length; ++i)
        buffer[i] = table[buffer[i]];
}
