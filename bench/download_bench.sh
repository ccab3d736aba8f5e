#!/bin/bash
# Loopback download benchmark: DownloadFile (under Wine) against curl and aria2c -x4.
#   bench/download_bench.sh [--rate BYTES_PER_S] [--size-mb N] [--rounds N] [--earlier-exe OLD.exe] ...
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

scripts/bootstrap
BUILD="$ROOT/build/test"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTARVENDO_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD" -j2 --target download_bench

BENCH_ARGS=("$@")
set --  # the sourced script must not see our arguments
source scripts/wine-env.sh
trap 'wine_stop_server; stop_xvfb' EXIT
start_xvfb
wine_prepare_prefix
wine_start_server
python3 bench/download_bench.py --build "$BUILD" "${BENCH_ARGS[@]}"
