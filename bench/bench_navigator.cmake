set(BENCH_LIBS guicontrols jobs settings)
