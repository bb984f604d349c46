// What the application installs into the codec framework: codec errors go to the toolkit's
// log, and a failed write asks the user whether to try again.
#pragma once

// Logs the codec's error (UTF-8) at error level, from any thread; the TIFF library's notes
// about an allocation it could not make while reading a tag are dropped.
void ImageCodecLogError(const char* text);
// True when the user wants the write tried again. Off the GUI thread the question is asked
// there; a thread that is asked to stop meanwhile gets No.
bool AskRetryWrite(const char* text);
// Codec warnings are never shown.
void IgnoreCodecWarning(const char* text);
