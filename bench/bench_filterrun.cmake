set(BENCH_LIBS gfxlib)
