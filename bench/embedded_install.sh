#!/bin/bash
# Installs a generated payload (~200 MB in ~2000 files) through RunEmbeddedInstall and times
# the floor in the same run: the same 7za extraction alone plus a plain copy.
#   bench/embedded_install.sh [rounds]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
ROUNDS="${1:-4}"

scripts/bootstrap
BUILD="$ROOT/build/test"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTARVENDO_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD" -j2 --target embedded_install_bench

DATA="$ROOT/build/bench/embedded_install"
if [ ! -f "$DATA/payload.7z" ]; then
  rm -rf "$DATA"
  mkdir -p "$DATA/payload"
  # 2000 files of 100 KiB in 40 folders; half of each file random, half text, like real programs.
  python3 - "$DATA/payload" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
words = [b"alpha", b"render", b"module", b"resource", b"string", b"table", b"vector", b"\n"]
for i in range(2000):
    folder = os.path.join(root, "dir%02d" % (i % 40))
    os.makedirs(folder, exist_ok=True)
    text = b" ".join(rng.choice(words) for _ in range(9000))[:51200]
    with open(os.path.join(folder, "file%04d.bin" % i), "wb") as f:
        f.write(rng.randbytes(51200) + text)
PY
  (cd "$DATA/payload" && 7zz a -bso0 -bsp0 -mx1 ../payload.7z .)
fi
du -sh "$DATA/payload" "$DATA/payload.7z"

set --  # a sourced script would take our arguments as its own
source scripts/wine-env.sh
trap 'wine_stop_server; stop_xvfb' EXIT
start_xvfb
wine_prepare_prefix
wine_start_server
WORK="$DATA/work"
rm -rf "$WORK"
winpath() { echo "Z:${1//\//\\}"; }
wine "$BUILD/bench/embedded_install/embedded_install_bench.exe" "$(winpath "$DATA/payload.7z")" \
  "$(winpath "$ROOT/node_modules/7zip-bin/win/x64/7za.exe")" "$(winpath "$WORK")" "$ROUNDS" ||
  { echo "embedded_install_bench failed with exit code $?" >&2; exit 1; }
rm -rf "$WORK"
