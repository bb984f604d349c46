#!/bin/bash
# Times the resize step alone, in memory: this system's classic Lanczos kernel (bench_classic)
# against OpenCV's cv2.resize with INTER_LANCZOS4, on the same 4000 x 3000 16-bit RGB image
# enlarged 2x, at all cores and at 8 threads. bench_classic's image is rebuilt here bit for bit
# (the same gradient and the same Mersenne Twister noise), so both resize identical samples.
# The two programs take turns, round after round, so a change of load hits both alike; each
# figure is the median of the rounds. Also prints our scaling efficiency, the one-thread time
# over (threads x time), and the core count and load average at the start and the end.
# OpenCV's Lanczos takes 8 taps per axis (four lobes), ours 6 (three), so OpenCV does more
# arithmetic per pixel; the comparison is of what each offers as its Lanczos.
# Usage: bench/compare_memory.sh [build folder]   (default: build)
#   ROUNDS=n  rounds (default 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/comparelib.sh"
build=$(cd "${1:-$here/../build}" && pwd)
bench="$build/bench/bench_classic"
built "$bench"
py=/usr/bin/python3
"$py" -c 'import cv2' 2>/dev/null || { echo "OpenCV for $py is missing (python3-opencv, scripts/setup)" >&2; exit 1; }
rounds=${ROUNDS:-5}
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/opencv.py" <<'PY'
# Prints "<threads> <seconds>" for each thread count given: the mean of three resizes after
# one to warm up, into a buffer made beforehand as bench_classic's is.
import sys, time, numpy as np, cv2
h, w = 3000, 4000
y, x = np.mgrid[0:h, 0:w]
# std::mt19937(1) and the legacy RandomState(1) give the same 32-bit stream, taken here in
# bench_classic's order: row by row, pixel by pixel, channel by channel.
noise = np.random.RandomState(1).randint(0, 2**32, h * w * 3, dtype=np.uint32) & 0x3FFF
base = (x * 13 + y * 7)[..., None] + np.arange(3) * 9000
img = np.ascontiguousarray(((base % 50000) + noise.reshape(h, w, 3)).astype(np.uint16))
out = np.empty((2 * h, 2 * w, 3), np.uint16)
for n in map(int, sys.argv[1:]):
    cv2.setNumThreads(n)
    cv2.resize(img, (2 * w, 2 * h), dst=out, interpolation=cv2.INTER_LANCZOS4)
    t = time.perf_counter()
    for _ in range(3):
        cv2.resize(img, (2 * w, 2 * h), dst=out, interpolation=cv2.INTER_LANCZOS4)
    print(n, (time.perf_counter() - t) / 3)
PY

echo "Lanczos 2x in memory, 4000x3000 -> 8000x6000 16-bit RGB, resize step only: ours (bench_classic)"
echo "against OpenCV cv2.resize INTER_LANCZOS4; $cores cores, load average at start $(load); $rounds rounds"
for _ in $(seq "$rounds"); do
    "$bench" --benchmark_filter='AllCores/|OneThread|Threads/8/' --benchmark_format=json 2>/dev/null |
        "$py" -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    name = b["name"].split("/")[0]
    tag = {"BM_Lanczos2x_AllCores": "all", "BM_Lanczos2x_OneThread": "1", "BM_Lanczos2x_Threads": "8"}[name]
    print(tag, b["real_time"] / 1000.0)' | while read -r tag t; do echo "$t" >>"$work/ours.$tag"; done
    "$py" "$work/opencv.py" "$cores" 8 1 | while read -r n t; do
        [ "$n" = "$cores" ] && n=all
        echo "$t" >>"$work/cv.$n"
    done
done

o1=$(median <"$work/ours.1")
o8=$(median <"$work/ours.8")
oall=$(median <"$work/ours.all")
c1=$(median <"$work/cv.1")
c8=$(median <"$work/cv.8")
call=$(median <"$work/cv.all")
awk -v o1="$o1" -v o8="$o8" -v oa="$oall" -v c1="$c1" -v c8="$c8" -v ca="$call" -v n="$cores" 'BEGIN {
    printf "  %-22s %9s %9s %9s\n", "median seconds", "1 thread", "8 threads", n " threads"
    printf "  %-22s %9.3f %9.3f %9.3f\n", "ours", o1, o8, oa
    printf "  %-22s %9.3f %9.3f %9.3f\n", "OpenCV INTER_LANCZOS4", c1, c8, ca
    printf "  ratio OpenCV / ours (above 1: ours is faster): 1 thread %.2f, 8 threads %.2f, %d threads %.2f\n",
        c1 / o1, c8 / o8, n, ca / oa
    printf "  our scaling efficiency, 1-thread time / (threads x time): 8 threads %.2f, %d threads %.2f\n",
        o1 / (8 * o8), n, o1 / (n * oa)
    printf "  OpenCV scaling efficiency (reference): 8 threads %.2f, %d threads %.2f\n",
        c1 / (8 * c8), n, c1 / (n * ca)
}'
echo "load average at end $(load)"
