#!/usr/bin/env python3
"""Builds the payload archives and extractor variants the engine tests load as resources.

make_archives.py <7zz> <payload folder> <other payload folder> <7za.exe> <output folder>
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import zlib

sevenzip, payload, other, extractor, out = sys.argv[1:6]


def archive(source_dir, target, *extra):
    if os.path.exists(target):
        os.remove(target)
    subprocess.run([sevenzip, "a", "-bso0", "-bsp0", *extra, target, "."], cwd=source_dir, check=True)


os.makedirs(out, exist_ok=True)

# The payload as installed: the fixture folder plus a binary file made here.
stage = os.path.join(out, "payload_stage")
shutil.rmtree(stage, ignore_errors=True)
shutil.copytree(payload, stage)
rng = random.Random(204)
with open(os.path.join(stage, "data", "blob.bin"), "wb") as f:
    f.write(bytes(rng.getrandbits(8) for _ in range(300_000)))
archive(stage, os.path.join(out, "good.7z"))
archive(other, os.path.join(out, "other.7z"))

# Damaged in the middle of the packed streams: the headers still parse, the data does not.
with open(os.path.join(out, "good.7z"), "rb") as f:
    data = bytearray(f.read())
for i in range(len(data) // 3, len(data) // 3 + 4096):
    data[i] ^= 0x5A
with open(os.path.join(out, "corrupt.7z"), "wb") as f:
    f.write(data)

# An archive with no entries: signature header, next header of size 0.
tail = struct.pack("<QQI", 0, 0, 0)
with open(os.path.join(out, "empty.7z"), "wb") as f:
    f.write(b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(tail)) + tail)

# Entries that climb out of the destination folder.
climb = os.path.join(out, "climb", "a", "b", "c")
shutil.rmtree(os.path.join(out, "climb"), ignore_errors=True)
os.makedirs(climb)
with open(os.path.join(out, "climb", "escape3.txt"), "w") as f:
    f.write("three levels up\n")
with open(os.path.join(out, "climb", "a", "b", "escape1.txt"), "w") as f:
    f.write("one level up\n")
with open(os.path.join(climb, "inside.txt"), "w") as f:
    f.write("stays inside\n")
target = os.path.join(out, "dotdot.7z")
if os.path.exists(target):
    os.remove(target)
subprocess.run([sevenzip, "a", "-bso0", "-bsp0", "-spf", target, "../../../escape3.txt", "../escape1.txt",
                "inside.txt"], cwd=climb, check=True)

# For the disk-full run: a payload bigger than the file-size limit (stored, incompressible),
# and a working extractor padded past that limit (a PE file runs with trailing bytes).
big_stage = os.path.join(out, "big_stage")
shutil.rmtree(big_stage, ignore_errors=True)
os.makedirs(big_stage)
with open(os.path.join(big_stage, "big.bin"), "wb") as f:
    f.write(rng.randbytes(6 * 1024 * 1024))
archive(big_stage, os.path.join(out, "big.7z"), "-mx0")
with open(extractor, "rb") as f:
    program = f.read()
with open(os.path.join(out, "padded_7za.exe"), "wb") as f:
    f.write(program + bytes(6 * 1024 * 1024))
