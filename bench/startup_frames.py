#!/usr/bin/env python3
"""Start-up times of Windows programs under Wine, read from the X server.

For each start it records, from the moment of the spawn:
  - mapped:   the program's top-level window (found by its exact title) is viewable;
  - complete: the window shows its settled picture for the first time, i.e. the first
              grab of its pixels that equals the last grab, taken once nothing has
              changed for a while. A blank or half-painted frame before it counts as
              not shown yet.
Every distinct picture seen before the complete one is counted ("before": a program
whose first frame is whole shows only the X server's empty window), and so is every
other picture seen after it ("after": a control that flickers while it paints again).

  startup_frames.py [--ratio NAME/NAME]... RUNS LABEL NAME=PROGRAM=TITLE [NAME=PROGRAM=TITLE ...]

The programs are started alternately, RUNS times each, under the current WINEPREFIX
and DISPLAY; the first row of NAME=... is the floor the others are divided by. Each
--ratio prints one more ratio of complete-frame medians, between two of the others.
"""
import ctypes
import ctypes.util
import os
import statistics
import subprocess
import sys
import time

TIMEOUT = 30.0
SETTLE = 0.6        # unchanged this long after the last change: the picture has settled
POLL = 0.001

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
Window = ctypes.c_ulong


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XSetErrorHandler.restype = ctypes.c_void_p
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
x11.XSetErrorHandler(ERROR_HANDLER)  # a window may vanish between two calls
Z_PIXMAP, ALL_PLANES, IS_VIEWABLE = 2, 0xFFFFFFFF, 2

display = x11.XOpenDisplay(None)
if not display:
    raise SystemExit("cannot open the X display")
root = x11.XDefaultRootWindow(display)


def find_viewable(title):
    """The viewable top-level window titled `title` and its size, or None."""
    parent, root_out = Window(), Window()
    children = ctypes.POINTER(Window)()
    count = ctypes.c_uint()
    if not x11.XQueryTree(display, root, ctypes.byref(root_out), ctypes.byref(parent), ctypes.byref(children),
                          ctypes.byref(count)):
        return None
    try:
        for i in range(count.value):
            window = children[i]
            name = ctypes.c_char_p()
            if not x11.XFetchName(display, window, ctypes.byref(name)) or not name.value:
                continue
            matches = name.value.decode(errors="replace") == title
            x11.XFree(name)
            if not matches:
                continue
            attributes = XWindowAttributes()
            if x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)) and \
                    attributes.map_state == IS_VIEWABLE:
                return window, attributes.width, attributes.height
    finally:
        if children:
            x11.XFree(children)
    return None


def grab(window, width, height):
    image = x11.XGetImage(display, window, 0, 0, width, height, ALL_PLANES, Z_PIXMAP)
    if not image:
        return None
    try:
        contents = image.contents
        return ctypes.string_at(contents.data, contents.bytes_per_line * contents.height)
    finally:
        x11.XFree(image.contents.data)
        x11.XFree(image)


def once(program, title):
    """(mapped, complete) in seconds from the spawn, pictures before and after complete."""
    subprocess.run(["xdotool", "mousemove", "0", "0"], check=False)  # no hover on any control
    start = time.monotonic()
    process = subprocess.Popen(["wine", program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        found = None
        while not found:
            if time.monotonic() - start > TIMEOUT or process.poll() is not None:
                raise SystemExit(f"{title}: no window (exit {process.poll()})")
            found = find_viewable(title)
            if not found:
                time.sleep(POLL)
        mapped = time.monotonic() - start
        window, width, height = found
        frames = []  # (seconds, pixels) of each distinct picture, in order
        last_change = time.monotonic()
        while time.monotonic() - last_change < SETTLE:
            if time.monotonic() - start > TIMEOUT:
                raise SystemExit(f"{title}: the picture never settled")
            pixels = grab(window, width, height)
            now = time.monotonic() - start
            if pixels is not None and (not frames or frames[-1][1] != pixels):
                frames.append((now, pixels))
                last_change = time.monotonic()
            time.sleep(POLL)
        if not frames:
            raise SystemExit(f"{title}: no picture could be read")
        final = frames[-1][1]
        first = next(i for i, (_, pixels) in enumerate(frames) if pixels == final)
        after = sum(1 for _, pixels in frames[first + 1:] if pixels != final)
        return mapped, frames[first][0], first, after
    finally:
        process.kill()
        process.wait(timeout=TIMEOUT)
        # The next start must not find this window.
        deadline = time.monotonic() + TIMEOUT
        while find_viewable(title) and time.monotonic() < deadline:
            time.sleep(0.02)


def main():
    args = sys.argv[1:]
    ratios = []
    while args and args[0] == "--ratio":
        ratios.append(args[1].split("/", 1))
        args = args[2:]
    runs, label = int(args[0]), args[1]
    subjects = [tuple(arg.split("=", 2)) for arg in args[2:]]
    for _, program, title in subjects:
        once(program, title)  # warms the file cache; not counted
    results = {name: [] for name, _, _ in subjects}
    for i in range(runs):
        for name, program, title in (subjects if i % 2 == 0 else list(reversed(subjects))):
            results[name].append(once(program, title))
    print(f"\n{label}: {runs} alternating runs each, seconds from spawn (median, min-max)")
    print(f"{'program':<16}{'mapped':>8}{'complete':>10}{'min':>8}{'max':>8}{'before':>8}{'after':>7}")
    for name, _, _ in subjects:
        rows = results[name]
        complete = [r[1] for r in rows]
        print(f"{name:<16}{statistics.median(r[0] for r in rows):>8.3f}{statistics.median(complete):>10.3f}"
              f"{min(complete):>8.3f}{max(complete):>8.3f}{max(r[2] for r in rows):>8}{max(r[3] for r in rows):>7}")
    floor_name = subjects[0][0]
    floor = statistics.median(r[1] for r in results[floor_name])
    for name, _, _ in subjects[1:]:
        ratio = statistics.median(r[1] for r in results[name]) / floor
        print(f"ratio {name} / {floor_name} (complete frame): {ratio:.2f}x")
    for top, bottom in ratios:
        ratio = statistics.median(r[1] for r in results[top]) / statistics.median(r[1] for r in results[bottom])
        print(f"ratio {top} / {bottom} (complete frame): {ratio:.2f}x")


if __name__ == "__main__":
    main()
