set(BENCH_LIBS hostproxy ov9host)
