set(BENCH_LIBS resizers guicontrols jobs settings)
