// A main plug-in bundle that loads but has neither entry.
extern "C" __attribute__((visibility("default"))) int StubHasNoEntries()
{
    return 1;
}
