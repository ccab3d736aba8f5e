#!/usr/bin/env python3
"""Packing benchmark: tarvendo-pack with a large pre-built payload archive against
a plain copy of the same bytes, in the same run, plus the tool's peak memory for
two payload sizes (it should not grow with the payload).

    bench/pack_bench.py [--size-mb 1024] [--tool build/test/tarvendo-pack]
                        [--stub build/test/tarvendo.exe] [--work build/bench] [--runs 3]

Both sides end with the data on disk (fsync), since the tool syncs its output
before the rename. Not a test: it prints a table and gates nothing.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
CHUNK = 1 << 20


def make_payload(path, size_mb):
    """A stored (uncompressed) 7z archive of incompressible data, kept between runs."""
    if path.exists() and path.stat().st_size >= size_mb << 20:
        return
    folder = path.with_suffix(".src")
    folder.mkdir(exist_ok=True)
    (folder / "TarvendoNotes.exe").write_bytes(b"MZ")  # the sample settings' exeName
    with open(folder / "data.bin", "wb") as f:
        for _ in range(size_mb):
            f.write(os.urandom(CHUNK))
    path.unlink(missing_ok=True)
    subprocess.run(["7zz", "a", "-t7z", "-mx=0", "-bso0", "-bsp0", str(path), f"{folder}/*"], check=True)
    shutil.rmtree(folder)


def plain_copy(src, dst):
    began = time.perf_counter()
    with open(src, "rb") as i, open(dst, "wb") as o:
        while True:
            block = i.read(4 * CHUNK)
            if not block:
                break
            o.write(block)
        o.flush()
        os.fsync(o.fileno())
    return time.perf_counter() - began


def run_tool(tool, args):
    """Wall time and peak resident memory (MB) of one tool run."""
    began = time.perf_counter()
    proc = subprocess.Popen([str(tool), *map(str, args)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - began
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"tarvendo-pack failed: {proc.stderr.read().decode()}")
    return elapsed, usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mb", type=int, default=1024)
    parser.add_argument("--tool", default=ROOT / "build/test/tarvendo-pack")
    parser.add_argument("--stub", default=ROOT / "build/test/tarvendo.exe")
    parser.add_argument("--work", default=ROOT / "build/bench")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--keep", action="store_true", help="keep the payload archives for the next run")
    a = parser.parse_args()
    work = Path(a.work)
    work.mkdir(parents=True, exist_ok=True)
    small_mb = max(1, a.size_mb // 8)
    big, small = work / f"payload-{a.size_mb}.7z", work / f"payload-{small_mb}.7z"
    print(f"preparing payload archives ({a.size_mb} MB and {small_mb} MB) ...", flush=True)
    make_payload(big, a.size_mb)
    make_payload(small, small_mb)
    cfg = ROOT / "resources/sample.cfg"
    extractor = ROOT / "node_modules/7zip-bin/win/x64/7za.exe"
    out, copy = work / "packed.exe", work / "copy.bin"

    def pack(payload):
        return run_tool(a.tool, [cfg, "--stub", a.stub, "--payload", payload, "--extractor", extractor, "-o", out])

    copies, packs, rss_big = [], [], []
    for _ in range(a.runs):  # alternate, so both see the same cache and disk state
        copies.append(plain_copy(big, copy))
        copy.unlink()
        elapsed, rss = pack(big)
        packs.append(elapsed)
        rss_big.append(rss)
        out.unlink()
    _, rss_small = pack(small)
    out.unlink()
    if not a.keep:
        big.unlink()
        small.unlink()

    size = big.stat().st_size if a.keep else a.size_mb << 20
    copy_s, pack_s = statistics.median(copies), statistics.median(packs)
    print()
    print(f"| payload | plain copy (median of {a.runs}) | tarvendo-pack (median of {a.runs}) | ratio | peak memory |")
    print("|---|---|---|---|---|")
    print(f"| {a.size_mb} MB | {copy_s:.2f} s ({size / copy_s / 2**20:.0f} MB/s) | {pack_s:.2f} s "
          f"({size / pack_s / 2**20:.0f} MB/s) | {pack_s / copy_s:.2f} x | {max(rss_big):.1f} MB |")
    print(f"| {small_mb} MB | | | | {rss_small:.1f} MB |")
    print(f"\nall copy runs: {', '.join(f'{t:.2f}' for t in copies)} s; "
          f"all pack runs: {', '.join(f'{t:.2f}' for t in packs)} s")


if __name__ == "__main__":
    main()
