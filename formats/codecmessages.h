// The short English messages through which codecs tell the application about problems.
// Level -2 is an error, level 1 a warning; other levels reach no hook. The application sets
// the hooks once at start-up, before any codec is registered.
#pragma once

#include <cstdint>

using CodecMessageHook = void (*)(const char* text);
using CodecRetryHook = bool (*)(const char* text);

extern CodecMessageHook CodecErrorHook;
extern CodecMessageHook CodecWarningHook;
// Asked after a short write whether to try again; null means never retry.
extern CodecRetryHook CodecWriteRetryHook;
// While false no hook is called; a codec may clear it around a library step whose messages
// must not reach the user, restoring the previous value afterwards.
extern bool CodecMessagesEnabled;

constexpr int kCodecError = -2;
constexpr int kCodecWarning = 1;

// Returns level != -2, so that a failing operation can end with the result of its report.
bool ReportCodecMessage(int level, const char* text);
bool ReportCodecWarning(const char* text);
bool ReportCodecError(const char* text);

// Reverses the order of the sub-byte pixels inside each byte (1, 2 or 4 bits per pixel),
// turning high-bit-first files into the framework's low-bit-first order and back; with
// invert every bit of the result is flipped as well.
void ReverseSubBytePixels(uint8_t* buffer, int length, int bitsPerPixel, bool invert);
