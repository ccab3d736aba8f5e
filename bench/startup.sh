#!/bin/bash
# Time from spawn to a window whose first frame is complete on the X screen: the packed
# sample installer against a bare window of the same size, both under the same Wine
# prefix, alternating, medians and ratio (bench/startup_frames.py reads the screen).
# Also prints the stub's sections and how much of it is code outside the resources.
#   bench/startup.sh [runs] [picture-set...]     picture sets: one, slides, one4k, eight4k (default: all)
# slides is the sample picture followed by seven 4K slides (eight, the most a product may
# have): what the slides add to a start.
# With STARTUP_BEFORE=<folder> holding installers packed earlier under the same set names
# (<folder>/one.exe, ...), those are timed in the same alternation, for a before/after table.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
RUNS="${1:-7}"
shift || true
SETS=("$@")
[ ${#SETS[@]} -gt 0 ] || SETS=(one slides one4k eight4k)

scripts/bootstrap
BUILD="$ROOT/build/test"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTARVENDO_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD" -j2 --target tarvendo TarvendoNotes tarvendo_pack_host startup_bare_window

DATA="$ROOT/build/bench/startup"
mkdir -p "$DATA/pictures"
# Large pictures as a product team would ship them: 3840 x 2160 JPEG, each different.
for i in 1 2 3 4 5 6 7 8; do
  picture="$DATA/pictures/large$i.jpg"
  [ -f "$picture" ] || convert -size 3840x2160 -seed "$i" plasma:steelblue-orange -blur 0x2 -quality 90 "$picture"
done

rm -rf "$DATA/payload" && mkdir -p "$DATA/payload"
cp "$BUILD/resources/TarvendoNotes.exe" "$DATA/payload/"
# The window title is appName: the poller finds the installer by it.
sed 's/^appName=.*/appName=Startup Bench Installer/' resources/sample.cfg > "$DATA/bench.cfg"

pack() {  # name, backgrounds...
  local name="$1" args=() picture
  shift
  for picture in "$@"; do args+=(--background "$picture"); done
  "$BUILD/tarvendo-pack" "$DATA/bench.cfg" --stub "$BUILD/tarvendo.exe" --logo resources/app.ico \
    --icon resources/app.ico "${args[@]}" --payload "$DATA/payload" \
    --extractor node_modules/7zip-bin/win/x64/7za.exe -o "$DATA/$name.exe" >/dev/null
}
pack one resources/background1.jpg
pack slides resources/background1.jpg "$DATA"/pictures/large{1..7}.jpg
pack one4k "$DATA/pictures/large1.jpg"
pack eight4k "$DATA"/pictures/large{1..8}.jpg

set --  # a sourced script would take our arguments as its own
source scripts/wine-env.sh
trap 'wine_stop_server; stop_xvfb' EXIT
start_xvfb
wine_prepare_prefix
wine_start_server

python3 - "$BUILD/tarvendo.exe" <<'PY'
import struct, sys, os
def sections(path):
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count = struct.unpack_from("<H", data, pe + 6)[0]
    optional = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional
    for i in range(count):
        name, vsize, _, rawsize = struct.unpack_from("<8sIII", data, table + 40 * i)
        yield name.rstrip(b"\0").decode(), vsize, rawsize
path = sys.argv[1]
total = os.path.getsize(path)
rows = list(sections(path))
print(f"\nStub {os.path.basename(path)}: {total} bytes ({total / 1024:.0f} KB)")
print(f"{'section':<10}{'virtual':>12}{'in file':>12}")
for name, vsize, raw in rows:
    print(f"{name:<10}{vsize:>12}{raw:>12}")
rsrc = sum(raw for name, _, raw in rows if name == ".rsrc")
print(f"code and data outside .rsrc: {total - rsrc} bytes ({(total - rsrc) / 1024:.0f} KB)")
PY

for set in "${SETS[@]}"; do
  subjects=("bare window=$BUILD/bench/startup/startup_bare_window.exe=Bare Window Bench"
            "installer=$DATA/$set.exe=Startup Bench Installer")
  if [ -n "${STARTUP_BEFORE:-}" ] && [ -f "$STARTUP_BEFORE/$set.exe" ]; then
    subjects+=("before=$STARTUP_BEFORE/$set.exe=Startup Bench Installer")
  fi
  python3 bench/startup_frames.py "$RUNS" "$set: $(du -k "$DATA/$set.exe" | cut -f1) KB" "${subjects[@]}"
done
