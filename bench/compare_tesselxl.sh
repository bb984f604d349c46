#!/bin/bash
# Times a 2x enlargement of the same 3000 x 2000 16-bit RGB scene (to 6000 x 4000) in one run:
# the Tessel XL scaler on every processor through the multi-threaded filter manager
# (bench_tesselxl, filter step only, image in memory), and `vips resize` with its default
# kernel from a .v file to a .v file in memory-backed storage. Prints both times, the ratio,
# the core count and the load.
# Usage: bench/compare_tesselxl.sh [build folder]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/comparelib.sh"
build=${1:-$here/../build}
bench="$build/bench/bench_tesselxl"
built "$bench"
installed vips
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/compare_tesselxl.XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=5
cores=$(nproc)

"$bench" --write-image "$work/in.ppm"
vips copy "$work/in.ppm" "$work/in.v"
vipsheader -f format "$work/in.v" | grep -qi ushort || { echo "scene is not 16-bit" >&2; exit 1; }

best() { best_of "$runs" "$@"; }

load_before=$(load)
vips_time=$(best vips resize "$work/in.v" "$work/out.v" 2)
vips_size=$(vipsheader -f width "$work/out.v")x$(vipsheader -f height "$work/out.v")
rm -f "$work/out.v"
seconds() { # real time in seconds of one benchmark of bench_tesselxl
    "$bench" --benchmark_filter="$1" --benchmark_format=json 2>/dev/null |
        python3 -c 'import json,sys; d=json.load(sys.stdin); print("%.3f" % (d["benchmarks"][0]["real_time"]/1000.0))'
}
ours=$(seconds "BM_TesselXL2x_Scene/$cores/")
# Pure noise sends every pixel through the edge-adaptive steps: the scaler's worst case. The
# peer's time does not depend on the content.
noise=$(seconds "BM_TesselXL2x_Noise/$cores/")
load_after=$(load)

echo "2x enlargement, 3000x2000 -> 6000x4000 16-bit RGB; $cores cores; load $load_before (before), $load_after (after)"
printf '  %-52s %7.3f s\n' "Tessel XL, $cores workers, multi-threaded manager" "$ours"
printf '  %-52s %7.3f s  (%s)\n' "vips resize 2 (default kernel), .v to .v" "$vips_time" "$vips_size"
printf '  %-52s %7.3f s\n' "Tessel XL on pure noise (worst case), $cores workers" "$noise"
echo "$ours $vips_time $noise" |
    awk '{printf "  ratio Tessel XL / vips: %.2f (target: at most 3); worst case %.2f\n", $1/$2, $3/$2}'
