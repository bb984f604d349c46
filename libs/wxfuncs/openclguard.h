// Survives a crash inside one call into a driver: while fn runs, a segmentation fault or bus
// error on the calling thread jumps back here instead of ending the process. A fault on any other
// thread goes on to the handler that was installed before, as if the guard were not there. The
// previous handlers are back in place when this returns.
#pragma once

// True when fn crashed (it did not return).
bool RunUnderCrashGuard(void (*fn)(void*), void* arg);
