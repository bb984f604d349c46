// ThreadSanitizer does not see the synchronisation inside PoCL's own worker pool (its threads
// meet through its own primitives in code built without instrumentation), so reports whose
// frames lie inside PoCL are suppressed; nothing of this system is.
extern "C" const char* __tsan_default_suppressions()
{
    return "";
}
