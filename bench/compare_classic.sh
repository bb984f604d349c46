#!/bin/bash
# Times a Lanczos 2x enlargement of the same 4000 x 3000 16-bit RGB image, resize step only,
# with this system's classic kernel (bench_classic), ImageMagick's convert and Pillow, in one
# run, and prints the figures with the core count.
# Usage: bench/compare_classic.sh [build folder]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/comparelib.sh"
build=${1:-$here/../build}
bench="$build/bench/bench_classic"
built "$bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
py=/usr/bin/python3
runs=3

# The test image: a gradient with noise, little-endian 16-bit RGB samples.
"$py" - "$work/in.rgb" <<'PY'
import sys, numpy as np
h, w = 3000, 4000
y, x = np.mgrid[0:h, 0:w]
rng = np.random.default_rng(1)
img = np.empty((h, w, 3), np.uint16)
for c in range(3):
    img[..., c] = ((x * 13 + y * 7 + c * 9000) % 50000 + rng.integers(0, 0x4000, (h, w))).astype(np.uint16)
img.astype('<u2').tofile(sys.argv[1])
PY

best() { best_of "$runs" "$@"; }

export MAGICK_CONFIGURE_PATH="$here"
raw=(-size 4000x3000 -depth 16 -endian LSB "rgb:$work/in.rgb")
im_read=$(best convert "${raw[@]}" null:)
im_total=$(best convert "${raw[@]}" -filter Lanczos -resize 200% null:)
im_resize=$(echo "$im_total $im_read" | awk '{printf "%.3f", $1-$2}')

pil=$("$py" - "$work/in.rgb" $runs <<'PY'
import sys, time, numpy as np
from PIL import Image
runs = int(sys.argv[2])
img = np.fromfile(sys.argv[1], '<u2').reshape(3000, 4000, 3)
# Pillow has no 16-bit RGB mode: resize the three channels as 32-bit integer images.
chans = [Image.fromarray(img[..., c].astype(np.int32), 'I') for c in range(3)]
rgb8 = Image.fromarray((img >> 8).astype(np.uint8), 'RGB')
def best(f):
    b = 1e9
    for _ in range(runs):
        t = time.perf_counter(); f(); b = min(b, time.perf_counter() - t)
    return b
t16 = best(lambda: [c.resize((8000, 6000), Image.LANCZOS) for c in chans])
t8 = best(lambda: rgb8.resize((8000, 6000), Image.LANCZOS))
print(f"{t16:.3f} {t8:.3f}")
PY
)
pil16=${pil% *}
pil8=${pil#* }

ours_json=$("$bench" --benchmark_filter='AllCores$|AllCores/|OneThread|UnsharpMask' --benchmark_format=json 2>/dev/null)
ours=$(echo "$ours_json" | "$py" -c '
import json, sys
d = json.load(sys.stdin)
for b in d["benchmarks"]:
    print(b["name"].split("/")[0], "%.3f" % (b["real_time"] / 1000.0))')

echo "Lanczos 2x, 4000x3000 -> 8000x6000, 16-bit RGB, resize step only; $(nproc) cores"
echo "$ours" | while read -r name t; do printf '  %-40s %7.3f s\n' "$name" "$t"; done
ours_all=$(echo "$ours" | awk '$1=="BM_Lanczos2x_AllCores"{print $2}')
printf '  %-40s %7.3f s  (read+resize %.3f s, read alone %.3f s)\n' "ImageMagick convert -resize 200%" "$im_resize" "$im_total" "$im_read"
printf '  %-40s %7.3f s\n' "Pillow LANCZOS, 3 x 32-bit channels" "$pil16"
printf '  %-40s %7.3f s\n' "Pillow LANCZOS, 8-bit RGB (reference)" "$pil8"
echo "$ours_all $im_resize $pil16" | awk '{printf "  ratio: ImageMagick / ours %.2f, Pillow(16-bit) / ours %.2f\n", $2/$1, $3/$1}'
