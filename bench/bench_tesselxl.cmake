set(BENCH_LIBS gfxlib zel)
