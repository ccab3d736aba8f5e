"""Packs a staged kit folder into a .tar.gz or .zip whose bytes depend only on the
files' contents, names and executable bits: entries in name order, every time set to
SOURCE_DATE_EPOCH, no owner names, fixed modes.

    python3 scripts/kit_archive.py STAGE_FOLDER OUT.tar.gz|OUT.zip
"""
import gzip
import io
import os
import sys
import tarfile
import time
import zipfile
from pathlib import Path

ZIP_EARLIEST = 315532800  # 1980-01-01: a zip file cannot hold an earlier time


def entries(stage):
    """(archive name, path) of every folder and file under stage, in name order."""
    found = []
    for path in sorted(stage.rglob("*")):
        found.append((path.relative_to(stage).as_posix(), path))
    return found


def mode_of(path):
    if path.is_dir() or os.access(path, os.X_OK):
        return 0o755
    return 0o644


def write_tar(stage, out, epoch):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for name, path in entries(stage):
            info = tarfile.TarInfo(name)
            info.mtime = epoch
            info.mode = mode_of(path)
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            if path.is_dir():
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = path.stat().st_size
                with open(path, "rb") as f:
                    tar.addfile(info, f)
    with open(out, "wb") as raw:
        # No file name and a fixed time in the gzip header.
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=epoch, compresslevel=9) as gz:
            gz.write(buffer.getvalue())


def write_zip(stage, out, epoch):
    stamp = time.gmtime(max(epoch, ZIP_EARLIEST))[:6]
    with zipfile.ZipFile(out, "w", compression=zipfile.ZIP_DEFLATED) as archive:
        for name, path in entries(stage):
            info = zipfile.ZipInfo(name + ("/" if path.is_dir() else ""), date_time=stamp)
            info.create_system = 3  # Unix, so that the modes below are read back
            info.external_attr = ((0o40000 if path.is_dir() else 0o100000) | mode_of(path)) << 16
            if path.is_dir():
                info.external_attr |= 0x10  # the MS-DOS folder flag
                archive.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, path.read_bytes())


def main():
    stage, out = Path(sys.argv[1]), Path(sys.argv[2])
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    if out.name.endswith(".tar.gz"):
        write_tar(stage, out, epoch)
    elif out.suffix == ".zip":
        write_zip(stage, out, epoch)
    else:
        sys.exit(f"kit_archive: {out}: name a .tar.gz or a .zip")


if __name__ == "__main__":
    main()
