set(BENCH_LIBS zel)
