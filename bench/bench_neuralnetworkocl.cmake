set(BENCH_LIBS misc)
