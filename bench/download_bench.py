#!/usr/bin/env python3
"""Download benchmark on loopback: DownloadFile (under Wine) against curl with one
connection and aria2c with four, all in the same run against the test server.

    bench/download_bench.sh [--rate 4000000] [--size-mb 64] [--rounds 3]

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


def ctl_text(port, path):
    req = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=b"", method="POST")
    return urllib.request.urlopen(req).read().decode()


def wineserver_pid():
    """The wineserver of our prefix: its CPU time is part of what a Wine program costs."""
    prefix = os.environ.get("WINEPREFIX", "").encode()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if open("/proc/%s/comm" % pid).read().strip() != "wineserver":
                continue
            if b"WINEPREFIX=" + prefix + b"\0" in open("/proc/%s/environ" % pid, "rb").read():
                return int(pid)
        except OSError:
            pass
    return None


def cpu_of(pid):
    if pid is None:
        return 0.0
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run(cmd, env=None):
    """Wall seconds, CPU seconds (the wineserver's share included) and peak RSS (bytes)."""
    server = wineserver_pid() if cmd[0] == "wine" else None
    server_cpu = cpu_of(server)
    start = time.monotonic()
    proc = subprocess.run(["/usr/bin/time", "-f", "TIME %U %S %M"] + cmd, env=env, capture_output=True, text=True)
    wall = time.monotonic() - start
    if proc.returncode != 0:
        sys.exit("failed: %s\n%s%s" % (" ".join(cmd), proc.stdout, proc.stderr))
    line = [l for l in proc.stderr.splitlines() if l.startswith("TIME ")][-1].split()
    cpu = float(line[1]) + float(line[2]) + cpu_of(server) - server_cpu
    return wall, cpu, int(line[3]) * 1024, proc.stdout


def inner_seconds(text):
    """DownloadFile's own time as download_bench.exe reports it (Wine start-up excluded)."""
    for field in text.split():
        if field.startswith("seconds="):
            return float(field.split("=")[1])
    return None


def field(text, name):
    for item in text.split():
        if item.startswith(name + "="):
            return float(item.split("=")[1])
    return None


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
    ap.add_argument("--rounds", type=int, default=3, help="rate-limited runs per tool; the median counts")
    ap.add_argument("--earlier-exe", help="download_bench.exe of an earlier build, timed alongside for a before/after")
    args = ap.parse_args()

    exe = os.path.join(args.build, "bench", "download", "download_bench.exe")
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
            sha256 = ctl_text(port, "/_ctl/sha256?name=/" + name)
            earlier = {}
            if args.earlier_exe:
                earlier["DownloadFile, earlier build"] = ["wine", args.earlier_exe, url(name),
                                                          windows_path(out(dest + ".old"))]
            return {
                **earlier,
                "DownloadFile (4 segments)": ["wine", exe, url(name), windows_path(out(dest + ".tv"))],
                "DownloadFile + SHA-256 check": ["wine", exe, url(name), windows_path(out(dest + ".tvh")), sha256],
                "curl (1 connection)": ["curl", "-s", "-f", "-o", out(dest + ".curl"), url(name)],
                "aria2c -x4": ["aria2c", "-q", "-x4", "-s4", "-k1M", "--file-allocation=none",
                               "--allow-overwrite=true", "-d", workdir, "-o", dest + ".aria", url(name)],
            }

        run(["wine", "cmd", "/c", "exit"], env)  # warm the wineserver
        results = {}
        host_hash = {}
        for scenario, name, size, rounds in (("limited", "limited.bin", args.size_mb * MB, args.rounds),
                                             ("free", "free.bin", args.free_size_mb * MB, 1)):
            digests = set()
            for tool, cmd in tools(name, scenario).items():
                runs = []
                for _ in range(rounds):
                    wall, cpu, rss, text = run(cmd, env)
                    own = inner_seconds(text)
                    runs.append((own if own else wall, wall, cpu, rss, text.strip()))
                    produced = [p for p in (out(scenario + s) for s in (".old", ".tv", ".tvh", ".curl", ".aria"))
                                if os.path.exists(p)]
                    for p in produced:
                        if os.path.getsize(p) != size:
                            sys.exit("%s: wrong size %d" % (p, os.path.getsize(p)))
                        started = time.monotonic()
                        digests.add(digest(p))
                        host_hash[scenario] = time.monotonic() - started
                        os.remove(p)
                runs.sort()
                results[(scenario, tool)] = runs[len(runs) // 2]  # the median run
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
    print("\nRate-limited: %d MB file, %.1f MB/s per connection, median of %d runs" % (
        args.size_mb, args.rate / 1e6, args.rounds))
    print("(DownloadFile: its own time inside the process; process wall with Wine start-up in brackets)")
    print("| tool | seconds | MB/s | x curl | x aria2c |")
    print("|---|---:|---:|---:|---:|")
    thr = {t: lim_mb / results[(s, t)][0] for (s, t) in results if s == "limited"}
    curl_t, aria_t = thr["curl (1 connection)"], thr["aria2c -x4"]
    for tool, value in thr.items():
        own, wall = results[("limited", tool)][:2]
        print("| %s | %.2f (%.2f) | %.1f | %.2f | %.2f |" % (tool, own, wall, value, value / curl_t, value / aria_t))
    free_gb = args.free_size_mb * MB / 1e9
    print("\nNo rate limit: %d MB file" % args.free_size_mb)
    print("| tool | seconds | MB/s | CPU s per GB (wineserver included) | peak RSS MB |")
    print("|---|---:|---:|---:|---:|")
    for (s, tool), (own, wall, cpu, rss, _) in results.items():
        if s == "free":
            print("| %s | %.2f (%.2f) | %.0f | %.2f | %.0f |" % (tool, own, wall, free_gb * 1000 / own, cpu / free_gb,
                                                              rss / 1e6))
    print("\nThe SHA-256 check alone (BCrypt through the held handle, after the download)")
    print("| scenario | MB | check seconds | MB/s | share of the run | host hashlib MB/s |")
    print("|---|---:|---:|---:|---:|---:|")
    for scenario, size_mb in (("limited", args.size_mb), ("free", args.free_size_mb)):
        own, wall, cpu, rss, text = results[(scenario, "DownloadFile + SHA-256 check")]
        check = field(text, "hash_seconds")
        print("| %s | %d | %.2f | %.0f | %.0f %% | %.0f |" % (scenario, size_mb, check, size_mb * MB / 1e6 / check,
                                                        100 * check / own, size_mb * MB / 1e6 / host_hash[scenario]))
    print("\nPeak memory of the downloading process (DownloadFile under Wine)")
    print("| file | peak RSS MB (kernel) | in-process figures |")
    print("|---|---:|---|")
    for label, (rss, text) in memory.items():
        print("| %s | %.0f | %s |" % (label, rss / 1e6, text))


if __name__ == "__main__":
    main()
