set(BENCH_LIBS misc gfxlib zel)
