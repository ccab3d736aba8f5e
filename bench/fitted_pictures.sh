#!/bin/bash
# What a marketing team's 4K picture costs once the packer fits it: start to the first complete
# frame of an installer packed from a photo-like 3840 x 2160 JPEG, of one packed from the same
# photo already cut to the fitted size, and of a bare window, alternating on one Wine prefix
# (bench/startup_frames.py reads the screen). Prints the three medians, both ratios, and the
# bytes each picture adds to its installer.
# Goal: the 4K installer within 10 % of the pre-fitted one; the 4K picture adding at most a
# third of its own bytes.
#   bench/fitted_pictures.sh [runs]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
RUNS="${1:-9}"

scripts/bootstrap
BUILD="$ROOT/build/test"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTARVENDO_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD" -j2 --target tarvendo TarvendoNotes tarvendo_pack_host startup_bare_window

DATA="$ROOT/build/bench/fitted_pictures"
mkdir -p "$DATA"
photo="$DATA/photo4k.jpg"
# Photo-like: clouds of colour with fine detail, at the quality cameras and designers export.
[ -f "$photo" ] || convert -size 3840x2160 -seed 11 plasma:steelblue-orange -blur 0x1 -quality 92 "$photo"
rm -rf "$DATA/payload" && mkdir -p "$DATA/payload"
cp "$BUILD/resources/TarvendoNotes.exe" "$DATA/payload/"
sed 's/^appName=.*/appName=Startup Bench Installer/' resources/sample.cfg > "$DATA/bench.cfg"
pack() {  # name, picture
  "$BUILD/tarvendo-pack" "$DATA/bench.cfg" --stub "$BUILD/tarvendo.exe" --logo resources/app.ico \
    --icon resources/app.ico --background "$2" --payload "$DATA/payload" \
    --extractor node_modules/7zip-bin/win/x64/7za.exe -o "$DATA/$1.exe" | grep -F "$2" || true
}
line=$(pack photo4k "$photo")
echo "$line"
# The same photo cut beforehand (by ImageMagick, not by the packer) to the size the packer
# fitted it to, at the same quality and chroma subsampling; the packer then carries it as it is.
fitted_size=$(sed -n 's/.*fitted to \([0-9]*\) x \([0-9]*\),.*/\1x\2/p' <<<"$line")
[ -n "$fitted_size" ] || { echo "the packer did not fit the 4K photo" >&2; exit 1; }
prefitted="$DATA/prefitted.jpg"
convert "$photo" -colorspace RGB -filter Catrom -resize "${fitted_size}!" -colorspace sRGB -quality 90 -sampling-factor 4:2:0 "$prefitted"
pack prefitted "$prefitted"

/usr/bin/python3 - "$photo" "$DATA/photo4k.exe" "$prefitted" "$DATA/prefitted.exe" <<'PY'
import os, sys
import pefile
def added(exe):
    pe = pefile.PE(exe, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if t.id == 10:
            for n in t.directory.entries:
                if n.id == 211:
                    return n.directory.entries[0].data.struct.Size
picture4k, exe4k, pre, exepre = sys.argv[1:]
a4k, apre = added(exe4k), added(exepre)
print(f"\nbytes the picture adds to its installer")
print(f"{'picture':<12}{'file':>12}{'added':>12}{'share':>8}")
print(f"{'4K photo':<12}{os.path.getsize(picture4k):>12}{a4k:>12}{a4k / os.path.getsize(picture4k):>8.2f}")
print(f"{'pre-fitted':<12}{os.path.getsize(pre):>12}{apre:>12}{apre / os.path.getsize(pre):>8.2f}")
print(f"goal: the 4K photo adds at most a third of its bytes: {'met' if a4k * 3 <= os.path.getsize(picture4k) else 'NOT met'}")
PY

set --  # a sourced script would take our arguments as its own
source scripts/wine-env.sh
trap 'wine_stop_server; stop_xvfb' EXIT
start_xvfb
wine_prepare_prefix
wine_start_server

python3 bench/startup_frames.py --ratio "4K photo/pre-fitted" "$RUNS" "4K photo vs pre-fitted vs bare window" \
  "bare window=$BUILD/bench/startup/startup_bare_window.exe=Bare Window Bench" \
  "4K photo=$DATA/photo4k.exe=Startup Bench Installer" \
  "pre-fitted=$DATA/prefitted.exe=Startup Bench Installer"
