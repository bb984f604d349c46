// The short English messages through which codecs tell the application about problems.
// Level -2 is an error, level 1 a warning; other levels reach no hook. The application sets
// the hooks once at start-up, before any codec is registered and before any thread that
// decodes or encodes starts: the hooks are plain pointers, read without a lock by every
// codec thread, so they must not change while one runs. A hook is called on the thread that
// reports, and may be called from several threads at once.
#pragma once

#include <cstdint>

using CodecMessageHook = void (*)(const char* text);
using CodecRetryHook = bool (*)(const char* text);

extern CodecMessageHook CodecErrorHook;
extern CodecMessageHook CodecWarningHook;
// Asked after a short write whether to try again; null means never retry.
extern CodecRetryHook CodecWriteRetryHook;
// While false no hook is called for messages reported on this thread. Each thread has its
// own switch, so a codec silencing a library step cannot swallow what a codec on another
// thread reports meanwhile. The switch itself is private to codecmessages.cpp: used from
// other units, the thread-local variable was reached through code that the undefined-behaviour
// checks of the sanitizer build took for a store to a null pointer.
bool CodecMessagesEnabled();

// Silences the current thread's codec messages for its lifetime, around a library step whose
// messages must not reach the user; the previous state comes back at the end. With off false
// it only keeps that state, for a step that is silenced only sometimes.
class CodecMessagesOff
{
public:
    explicit CodecMessagesOff(bool off = true);
    ~CodecMessagesOff();
    CodecMessagesOff(const CodecMessagesOff&) = delete;
    CodecMessagesOff& operator=(const CodecMessagesOff&) = delete;

private:
    bool saved;
};

constexpr int kCodecError = -2;
constexpr int kCodecWarning = 1;

// Returns level != -2, so that a failing operation can end with the result of its report.
// A message that only repeats the one before it on this thread (the same level and the same
// words, numbers aside) reaches no hook: a library that complains once per strip of a hostile
// file would otherwise bury the user in thousands of lines. The repeats are counted and told
// with the next different message, or by FlushCodecMessages.
bool ReportCodecMessage(int level, const char* text);
bool ReportCodecWarning(const char* text);
bool ReportCodecError(const char* text);
// Tells the current thread's pending repeats, as the repeated message followed by
// "(repeated N times)", and forgets the last message. The decoders and encoders call it when
// they close, so that each file's messages stand on their own.
void FlushCodecMessages();

// Reverses the order of the sub-byte pixels inside each byte (1, 2 or 4 bits per pixel),
// turning high-bit-first files into the framework's low-bit-first order and back; with
// invert every bit of the result is flipped as well.
void ReverseSubBytePixels(uint8_t* buffer, int length, int bitsPerPixel, bool invert);
