set(BENCH_LIBS common)
