"""The release kit as a product team gets it: scripts/release, an unpacked kit that
packs and installs under Wine with nothing from the source tree, the CMake function
of the kit with the example project, and signing through the kit.
"""
import hashlib
import json
import os
import shutil
import subprocess
import tarfile
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

import pefile

from test_pack import resources

SOURCE = Path(os.environ.get("SOURCE_DIR", Path(__file__).resolve().parents[2]))
BUILD = os.environ.get("BUILD_DIR", str(SOURCE / "build/test"))
MARKER_APP = os.environ.get("MARKER_APP", "")
VERSION = (SOURCE / "VERSION").read_text().strip()
LINUX_KIT = f"tarvendo-kit-{VERSION}-linux-x86_64"
WINDOWS_KIT = f"tarvendo-kit-{VERSION}-windows-x86_64"
RT_RCDATA, RT_MANIFEST = 10, 24
PASSWORD = "kit password"
# The extractor's files, as the build lists them for the kit.
EXTRACTOR_FILES = [Path(f) for f in os.environ.get("EXTRACTOR_FILES", "7za.exe").split("|") if f]
EXTRACTOR_NAMES = {f.name for f in EXTRACTOR_FILES}
# The console program, and the codec library it may need beside it (embedded as 205 and 206).
EXTRACTOR_EXE = next(f.name for f in EXTRACTOR_FILES if f.suffix.lower() == ".exe")
EXTRACTOR_DLL = next((f.name for f in EXTRACTOR_FILES if f.suffix.lower() == ".dll"), None)


def extractor_package():
    """The npm package folder the extractor comes from (directly inside node_modules)."""
    path = next(f for f in EXTRACTOR_FILES if f.suffix.lower() == ".exe")
    while path.parent.name != "node_modules":
        path = path.parent
    return path
COMMON_FILES = EXTRACTOR_NAMES | {"tarvendo.exe", "sample.cfg", "README.md", "THIRD-PARTY-NOTICES.txt",
                "cmake/TarvendoInstaller.cmake", "cmake/TarvendoInstallerConfig.cmake",
                "cmake/TarvendoInstallerConfigVersion.cmake", "cmake/TarvendoPayloadScan.cmake"}


def run(cmd, timeout=300, **kw):
    return subprocess.run([str(c) for c in cmd], capture_output=True, text=True, timeout=timeout, **kw)


def wait_for(what, predicate, timeout=60.0, step=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(step)


def by_id(path):
    """{(type, name): bytes}; the kit's resources carry one language each."""
    return {(kind, name): data for (kind, name, _), data in resources(path).items()}


def settings_lines(data):
    return dict(line.split("=", 1) for line in data.decode().replace("\r", "").split("\n") if "=" in line)


def make_certificate(folder):
    key, cert, p12 = folder / "key.pem", folder / "cert.pem", folder / "cert.p12"
    made = run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                "-subj", "/CN=Tarvendo Kit Throw-away Signer"])
    assert made.returncode == 0, made.stderr
    made = run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", p12, "-passout", f"pass:{PASSWORD}"])
    assert made.returncode == 0, made.stderr
    return cert, p12


class KitCase(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="tarvendo_kit_test_"))
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def release(self, folder):
        begun = time.monotonic()
        result = run([SOURCE / "scripts/release"], env=dict(os.environ, TARVENDO_RELEASE_DIR=str(folder)), timeout=900)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        print(f"scripts/release took {time.monotonic() - begun:.1f} s")
        return result

    def unpacked_linux_kit(self):
        """A released Linux kit unpacked into an empty folder: its path."""
        self.release(self.tmp / "release")
        where = self.tmp / "unpacked"
        where.mkdir()
        unpacked = run(["tar", "-xzf", self.tmp / "release" / f"{LINUX_KIT}.tar.gz", "-C", where])
        self.assertEqual(unpacked.returncode, 0, unpacked.stderr)
        return where / LINUX_KIT


class Release(KitCase):
    def test_release_builds_both_kits_with_their_sums(self):
        out = self.tmp / "release"
        first = self.release(out)
        self.assertIn("release: kits of " + VERSION, first.stdout)
        names = sorted(p.name for p in out.iterdir())
        self.assertEqual(names, sorted([f"{LINUX_KIT}.tar.gz", f"{WINDOWS_KIT}.zip", "SHA256SUMS"]))
        sums = {}
        for line in (out / "SHA256SUMS").read_text().splitlines():
            digest, name = line.split("  ")
            sums[name] = digest
            self.assertEqual(hashlib.sha256((out / name).read_bytes()).hexdigest(), digest, name)
        self.assertEqual(len(sums), 2)

        with tarfile.open(out / f"{LINUX_KIT}.tar.gz") as tar:
            members = {m.name: m for m in tar.getmembers()}
        files = {n[len(LINUX_KIT) + 1:] for n, m in members.items() if m.isfile()}
        self.assertEqual(files, COMMON_FILES | {"tarvendo-pack"})
        self.assertEqual(members[f"{LINUX_KIT}/tarvendo-pack"].mode, 0o755)
        self.assertEqual({m.uname for m in members.values()}, {""})
        with zipfile.ZipFile(out / f"{WINDOWS_KIT}.zip") as archive:
            files = {n[len(WINDOWS_KIT) + 1:] for n in archive.namelist() if not n.endswith("/")}
            self.assertEqual(files, COMMON_FILES | {"tarvendo-pack.exe"})
            kit_stub = archive.read(f"{WINDOWS_KIT}/tarvendo.exe")
            notices = archive.read(f"{WINDOWS_KIT}/THIRD-PARTY-NOTICES.txt").decode()
            sample = archive.read(f"{WINDOWS_KIT}/sample.cfg").decode()
            readme = archive.read(f"{WINDOWS_KIT}/README.md").decode()
            kit_packer = archive.read(f"{WINDOWS_KIT}/tarvendo-pack.exe")
        self.assertEqual(kit_stub, Path(BUILD, "tarvendo.exe").read_bytes())
        for exe in (kit_stub, kit_packer):
            pe = pefile.PE(data=exe, fast_load=True)
            self.assertEqual(pe.FILE_HEADER.TimeDateStamp, 0, "a link time makes every build differ")
            pe.close()
        # 7-Zip's licence: the package's own licence file and the LGPL, named for the files carried.
        self.assertIn("Files: " + " ".join(f"`{n}`" for n in sorted(EXTRACTOR_NAMES)), notices)
        self.assertIn("GNU Lesser General Public License", notices)
        package = extractor_package()
        manifest = json.loads((package / "package.json").read_text())
        self.assertIn(f"npm package {manifest['name']} {manifest['version']}", notices)
        self.assertIn((package / "LICENSE.txt").read_text().strip(), notices)
        self.assertIn("Igor Pavlov", notices)
        # The picture libraries the packers are built with: their licence, and none of their
        # file names (a build machine's path) in the packers.
        self.assertIn("stb image libraries", notices)
        self.assertIn("Copyright (c) 2017 Sean Barrett", notices)
        with tarfile.open(out / f"{LINUX_KIT}.tar.gz") as tar:
            linux_packer = tar.extractfile(f"{LINUX_KIT}/tarvendo-pack").read()
        for packer in (kit_packer, linux_packer):
            for name in (b"stb_image.h", b"stb_image_resize.h", b"stb_image_write.h", b"/usr/include"):
                self.assertNotIn(name, packer)
        # Every key of the sample is explained by a comment line above it.
        lines = sample.splitlines()
        for i, line in enumerate(lines):
            if "=" in line and not line.startswith(";"):
                self.assertTrue(lines[i - 1].startswith(";"), f"{line} has no comment")
        self.assertIn(f"kit {VERSION}", readme)
        self.assertNotIn("@TARVENDO", readme, "a placeholder was left in the README")

        # A second release of the same commit, with other file times, gives the same bytes.
        for touched in [Path(BUILD, "tarvendo.exe"), SOURCE / "tools/pack/kit/sample.cfg"]:
            os.utime(touched)
        self.release(out)
        self.assertEqual({line.split("  ")[1]: line.split("  ")[0]
                          for line in (out / "SHA256SUMS").read_text().splitlines()}, sums)

    def test_windows_kit_packs_alone_under_wine(self):
        out = self.tmp / "release"
        self.release(out)
        where = self.tmp / "win"
        with zipfile.ZipFile(out / f"{WINDOWS_KIT}.zip") as archive:
            archive.extractall(where)
        kit = where / WINDOWS_KIT
        version = run(["wine", kit / "tarvendo-pack.exe", "--version"], timeout=120)
        self.assertEqual(version.stdout.replace("\r", ""), f"tarvendo-pack {VERSION}\n")
        work = self.tmp / "work"
        (work / "payload").mkdir(parents=True)
        (work / "payload" / "TarvendoNotes.exe").write_bytes(b"MZ stand-in")
        shutil.copy(kit / "sample.cfg", work / "product.cfg")
        winpath = lambda p: "Z:" + str(p).replace("/", "\\")
        result = run(["wine", kit / "tarvendo-pack.exe", winpath(work / "product.cfg"), "--payload",
                      winpath(work / "payload"), "--strict", "-o", winpath(work / "Setup.exe")], timeout=300, cwd=work)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn(EXTRACTOR_EXE, result.stdout, "the archive is built with the kit's own 7-Zip")
        ids = by_id(work / "Setup.exe")
        self.assertEqual(ids[(RT_RCDATA, 205)], (kit / EXTRACTOR_EXE).read_bytes())
        if EXTRACTOR_DLL:
            self.assertEqual(ids[(RT_RCDATA, 206)], (kit / EXTRACTOR_DLL).read_bytes())
        self.assertEqual(settings_lines(ids[(RT_RCDATA, 201)])["appName"], "Tarvendo Notes")


class KitInstall(KitCase):
    """An unpacked kit in an empty folder packs the sample; the installer installs under Wine."""

    def install(self, exe, title, folder):
        drive_c = Path(os.environ["WINEPREFIX"]) / "drive_c"
        host_folder = drive_c / folder[3:].replace("\\", "/")
        shutil.rmtree(host_folder, ignore_errors=True)
        self.addCleanup(shutil.rmtree, host_folder, True)
        proc = subprocess.Popen(["wine", str(exe)], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait(timeout=30)))

        def main_window():
            found = run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], timeout=10).stdout.split()
            for window in found:
                shape = dict(v.split("=", 1) for v in run(["xdotool", "getwindowgeometry", "--shell", window],
                                                          timeout=10).stdout.split() if "=" in v)
                if shape.get("WIDTH") == "580":
                    return int(shape["X"]), int(shape["Y"])
            return None

        x, y = wait_for("the installer window", main_window)
        # "Install Now". No --sync: it waits forever when the pointer is already there.
        self.assertEqual(run(["xdotool", "mousemove", x + 290, y + 224, "click", "1"]).returncode, 0)
        self.assertEqual(proc.wait(timeout=180), 0)
        self.assertTrue((host_folder / "docs" / "readme.txt").is_file())
        wait_for("the installed app's marker", lambda: (host_folder / "launched.txt").is_file())

    def forget(self, key):
        run(["wine", "reg", "delete", f"HKLM\\SOFTWARE\\{key}", "/f"], timeout=60)
        drive_c = Path(os.environ["WINEPREFIX"]) / "drive_c"
        for link in drive_c.glob("users/*/Desktop/Tarvendo Kit Check*.lnk"):
            link.unlink()

    def test_unpacked_kit_packs_the_sample_and_it_installs(self):
        kit = self.unpacked_linux_kit()
        cert, p12 = make_certificate(self.tmp)
        cases = [("unsigned", []), ("signed", ["--sign-pkcs12", p12, "--sign-password-env", "KIT_PASSWORD"])]
        for name, sign in cases:
            with self.subTest(name):
                title, folder, key = f"Tarvendo Kit Check {name}", f"C:\\tarvendo_kit\\{name}", f"TarvendoKit\\{name}"
                self.forget(key)
                self.addCleanup(self.forget, key)
                work = self.tmp / f"work-{name}"
                (work / "payload" / "docs").mkdir(parents=True)
                shutil.copy(MARKER_APP, work / "payload" / "TarvendoNotes.exe")
                (work / "payload" / "docs" / "readme.txt").write_text("from the kit\n")
                sample = (kit / "sample.cfg").read_text()
                for old, new in [("appName=Tarvendo Notes", f"appName={title}"),
                                 ("defaultDir={ProgramFiles}\\Tarvendo Notes", f"defaultDir={folder}"),
                                 ("regKey=Tarvendo\\Notes", f"regKey={key}"), ("language=auto", "language=en")]:
                    self.assertIn(old, sample)
                    sample = sample.replace(old, new)
                (work / "product.cfg").write_text(sample)
                # Only the kit and the system: no stub, extractor or 7-Zip path from this tree.
                env = {"PATH": "/usr/bin:/bin", "KIT_PASSWORD": PASSWORD, "HOME": str(work)}
                result = run([kit / "tarvendo-pack", "product.cfg", "--payload", "payload", "--strict", *sign,
                              "-o", "Setup.exe"], cwd=work, env=env)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                ids = by_id(work / "Setup.exe")
                self.assertEqual(ids[(RT_RCDATA, 205)], (kit / EXTRACTOR_EXE).read_bytes())
                if EXTRACTOR_DLL:
                    self.assertEqual(ids[(RT_RCDATA, 206)], (kit / EXTRACTOR_DLL).read_bytes())
                self.assertEqual(ids[(RT_MANIFEST, 1)], by_id(kit / "tarvendo.exe")[(RT_MANIFEST, 1)])
                if sign:
                    verified = run(["osslsigncode", "verify", "-CAfile", cert, "-in", work / "Setup.exe"])
                    self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
                self.install(work / "Setup.exe", title, folder)


class KitCMake(KitCase):
    """examples/product builds its installer through tarvendo_add_installer."""

    def build(self, build_dir):
        result = run(["cmake", "--build", build_dir], env=dict(os.environ, EXAMPLE_SIGN_PASSWORD=PASSWORD))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout

    def test_example_project_builds_and_follows_its_inputs(self):
        kit = self.unpacked_linux_kit()
        example = self.tmp / "example"
        shutil.copytree(SOURCE / "examples/product", example)
        build_dir = self.tmp / "build"
        configured = run(["cmake", "-S", example, "-B", build_dir, "-G", "Ninja", f"-DCMAKE_PREFIX_PATH={kit}"])
        self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
        self.assertIn("Packing", self.build(build_dir))
        setup = build_dir / "ExampleProductSetup.exe"
        ids = by_id(setup)
        settings = settings_lines(ids[(RT_RCDATA, 201)])
        self.assertEqual((settings["appName"], settings["bgCount"]), ("Example Product", "1"))
        self.assertEqual(ids[(RT_RCDATA, 211)], (example / "welcome.jpg").read_bytes())
        self.assertEqual(ids[(RT_RCDATA, 205)], (kit / EXTRACTOR_EXE).read_bytes())
        if EXTRACTOR_DLL:
            self.assertEqual(ids[(RT_RCDATA, 206)], (kit / EXTRACTOR_DLL).read_bytes())

        def payload_files():
            archive = self.tmp / "payload.7z"
            archive.write_bytes(by_id(setup)[(RT_RCDATA, 204)])
            listing = run(["7zz", "l", "-slt", archive]).stdout
            return sorted(l[7:] for l in listing.splitlines() if l.startswith("Path = ") and not l.endswith(".7z"))

        self.assertEqual(payload_files(), ["ExampleProduct.cmd", "README.txt"])
        changes = [
            # (name, change, packed again)
            ("nothing changed", lambda: None, False),
            ("a payload file changed", lambda: (example / "payload/README.txt").write_text("new text\n"), True),
            ("a payload file added", lambda: (example / "payload/extra.txt").write_text("extra\n"), True),
            ("the settings changed", lambda: (example / "product.cfg").write_text(
                (example / "product.cfg").read_text().replace("Example Product", "Example Renamed", 1)), True),
            ("a picture changed", lambda: os.utime(example / "welcome.jpg"), True),
            ("the kit's stub changed", lambda: os.utime(kit / "tarvendo.exe"), True),
        ]
        for name, change, repacked in changes:
            with self.subTest(name):
                before = setup.stat().st_mtime_ns
                time.sleep(0.05)  # a new time stamp for whatever the change writes
                change()
                output = self.build(build_dir)
                self.assertEqual("Packing" in output, repacked, output)
                self.assertEqual(setup.stat().st_mtime_ns != before, repacked)
        self.assertEqual(payload_files(), ["ExampleProduct.cmd", "README.txt", "extra.txt"])
        self.assertEqual(settings_lines(by_id(setup)[(RT_RCDATA, 201)])["appName"], "Example Renamed")

    def test_example_project_signs_through_the_function(self):
        kit = self.unpacked_linux_kit()
        cert, p12 = make_certificate(self.tmp)
        build_dir = self.tmp / "build"
        configured = run(["cmake", "-S", SOURCE / "examples/product", "-B", build_dir, "-G", "Ninja",
                          f"-DCMAKE_PREFIX_PATH={kit}", f"-DEXAMPLE_SIGN_PKCS12={p12}"])
        self.assertEqual(configured.returncode, 0, configured.stderr)
        self.build(build_dir)
        self.assertNotIn(PASSWORD, (build_dir / "build.ninja").read_text(), "the password stays out of the build files")
        verified = run(["osslsigncode", "verify", "-CAfile", cert, "-in", build_dir / "ExampleProductSetup.exe"])
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)


if __name__ == "__main__":
    unittest.main()
