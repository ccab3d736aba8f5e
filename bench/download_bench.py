#!/usr/bin/env python3
"""Download benchmark on loopback: DownloadFile (under Wine) against curl with one
connection and aria2c with four, all in the same run against the test server.

    bench/download_bench.py [--build build/test] [--rate 4000000] [--size-mb 64]

Prints a table: throughput, ratios, CPU seconds per GB, peak memory (RSS of the
downloading process as the kernel counts it, Wine's own share included for
DownloadFile). Not a test: nothing here passes or fails.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SERVER = os.path.join(ROOT, "tests", "fixtures", "http_server", "server.py")
MB = 1 << 20


def start_server(workdir):
    port_file = os.path.join(workdir, "port")
    proc = subprocess.Popen([sys.executable, SERVER, "--port-file", port_file, "--max-seconds", "3600"])
    deadline = time.monotonic() + 20
    while not os.path.exists(port_file):
        if time.monotonic() > deadline:
            proc.kill()
            sys.exit("server did not start")
        time.sleep(0.05)
    ports = dict(kv.split("=") for kv in open(port_file).read().split())
    return proc, int(ports["http"])


def ctl(port, path):
    req = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=b"", method="POST")
    urllib.request.urlopen(req).read()


def run(cmd, env=None):
    """Wall seconds, CPU seconds and peak RSS (bytes) of one command and its children."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    out = proc.stdout.read().decode(errors="replace")
    err = proc.stderr.read().decode(errors="replace")
    if status != 0:
        sys.exit("failed: %s\n%s%s" % (" ".join(cmd), out, err))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024, out


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(4 * MB), b""):
            h.update(block)
    return h.hexdigest()


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "test"))
    ap.add_argument("--rate", type=int, default=4000000, help="bytes per second per connection")
    ap.add_argument("--size-mb", type=int, default=64)
    ap.add_argument("--free-size-mb", type=int, default=256)
    ap.add_argument("--memory-size-mb", type=int, default=512)
    args = ap.parse_args()

    exe = os.path.join(args.build, "bench", "download_bench.exe")
    if not os.path.exists(exe):
        sys.exit("build first: cmake --build %s --target download_bench" % args.build)
    workdir = tempfile.mkdtemp(prefix="tarvendo_bench_", dir=os.path.join(ROOT, "build"))
    server, port = start_server(workdir)
    env = dict(os.environ)
    try:
        ctl(port, "/_ctl/add?name=/limited.bin&size=%d&rate=%d" % (args.size_mb * MB, args.rate))
        ctl(port, "/_ctl/add?name=/free.bin&size=%d" % (args.free_size_mb * MB))
        ctl(port, "/_ctl/add?name=/small.bin&size=%d" % (64 * MB))
        ctl(port, "/_ctl/add?name=/large.bin&size=%d" % (args.memory_size_mb * MB))
        url = lambda name: "http://127.0.0.1:%d/%s" % (port, name)
        out = lambda name: os.path.join(workdir, name)

        def tools(name, dest):
            return {
                "DownloadFile (4 segments)": ["wine", exe, url(name), windows_path(out(dest + ".tv"))],
                "curl (1 connection)": ["curl", "-s", "-f", "-o", out(dest + ".curl"), url(name)],
                "aria2c -x4": ["aria2c", "-q", "-x4", "-s4", "-k1M", "--file-allocation=none",
                               "--allow-overwrite=true", "-d", workdir, "-o", dest + ".aria", url(name)],
            }

        run(["wine", "cmd", "/c", "exit"], env)  # warm the wineserver
        results = {}
        for scenario, name, size in (("limited", "limited.bin", args.size_mb * MB),
                                     ("free", "free.bin", args.free_size_mb * MB)):
            digests = set()
            for tool, cmd in tools(name, scenario).items():
                wall, cpu, rss, text = run(cmd, env)
                results[(scenario, tool)] = (wall, cpu, rss, text.strip())
                produced = [p for p in (out(scenario + s) for s in (".tv", ".curl", ".aria")) if os.path.exists(p)]
                for p in produced:
                    if os.path.getsize(p) != size:
                        sys.exit("%s: wrong size %d" % (p, os.path.getsize(p)))
                    digests.add(digest(p))
                    os.remove(p)
            if len(digests) != 1:
                sys.exit("%s: the tools disagree about the content" % scenario)

        memory = {}
        for label, name in (("64 MB", "small.bin"), ("%d MB" % args.memory_size_mb, "large.bin")):
            dest = out("mem.tv")
            wall, cpu, rss, text = run(["wine", exe, url(name), windows_path(dest)], env)
            memory[label] = (rss, text.strip())
            os.remove(dest)
    finally:
        try:
            ctl(port, "/_ctl/stop")
        except Exception:
            pass
        server.wait(timeout=10)
        shutil.rmtree(workdir, ignore_errors=True)

    lim_mb = args.size_mb * MB / 1e6
    print("\nRate-limited: %d MB file, %.1f MB/s per connection" % (args.size_mb, args.rate / 1e6))
    print("| tool | seconds | MB/s | x curl | x aria2c |")
    print("|---|---:|---:|---:|---:|")
    thr = {t: lim_mb / results[("limited", t)][0] for (s, t) in results if s == "limited"}
    curl_t, aria_t = thr["curl (1 connection)"], thr["aria2c -x4"]
    for tool, value in thr.items():
        print("| %s | %.2f | %.1f | %.2f | %.2f |" % (tool, results[("limited", tool)][0], value, value / curl_t,
                                                     value / aria_t))
    free_gb = args.free_size_mb * MB / 1e9
    print("\nNo rate limit: %d MB file" % args.free_size_mb)
    print("| tool | seconds | MB/s | CPU s per GB | peak RSS MB |")
    print("|---|---:|---:|---:|---:|")
    for (s, tool), (wall, cpu, rss, _) in results.items():
        if s == "free":
            print("| %s | %.2f | %.0f | %.2f | %.0f |" % (tool, wall, free_gb * 1000 / wall, cpu / free_gb, rss / 1e6))
    print("\nPeak memory of the downloading process (DownloadFile under Wine)")
    print("| file | peak RSS MB (kernel) | in-process figures |")
    print("|---|---:|---|")
    for label, (rss, text) in memory.items():
        print("| %s | %.0f | %s |" % (label, rss / 1e6, text))


if __name__ == "__main__":
    main()
