"""Unattended deployment of a packed installer under Wine: switches, exit codes, log,
one installer per product. Every wait polls with a deadline; every process has a timeout.
"""
import filecmp
import glob
import os
import subprocess
import sys
import threading
import time
import urllib.parse
import urllib.request
import unittest

from test_e2e import APP_NAME, DRIVE_C, EXE_NAME, PACK, STUB, E2EBase, config_text, read_text, run, wait_for

TIMEOUT = 180


class Watch:
    """Polls the display for a visible window of the installer while a process runs."""

    def __init__(self):
        self.seen = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._poll, daemon=True)
        self._thread.start()

    def _poll(self):
        while not self._stop.is_set():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{APP_NAME}$"],
                                   capture_output=True, text=True, timeout=10).stdout.split()
            self.seen += found
            self._stop.wait(0.05)

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=15)
        return self.seen


class UnattendedBase(E2EBase):
    def setUp(self):
        super().setUp()
        self.root = self.fresh_folder("C:\\tarvendo_e2e\\unattended")
        os.makedirs(self.host_path(self.root), exist_ok=True)
        self.log = self.root + "\\setup log.txt"

    def run_setup(self, exe, *args, watch=False):
        watcher = Watch() if watch else None
        try:
            result = subprocess.run(["wine", exe, *args], stdin=subprocess.DEVNULL, capture_output=True,
                                    timeout=TIMEOUT)
        finally:
            seen = watcher.stop() if watcher else []
        return result.returncode, seen

    def log_lines(self):
        return read_text(self.host_path(self.log)).splitlines()

    def assert_payload_installed(self, folder):
        payload = os.path.join(self.work, "payload")
        for rel in (EXE_NAME, os.path.join("data", "readme.txt")):
            installed = os.path.join(self.host_path(folder), rel)
            self.assertTrue(os.path.isfile(installed), rel)
            self.assertTrue(filecmp.cmp(installed, os.path.join(payload, rel), shallow=False), rel)

    def registry_value(self, key, name):
        out = subprocess.run(["wine", "reg", "query", key, "/v", name], capture_output=True, text=True,
                             timeout=60).stdout
        for line in out.splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3 and parts[0] == name:
                return parts[2].strip()
        return None


class VerySilent(UnattendedBase):
    def test_installs_without_a_window_and_logs_every_step(self):
        folder = self.root + "\\Very Silent App"
        exe = self.pack("C:\\tarvendo_e2e\\unattended\\never")
        code, seen = self.run_setup(exe, "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-",
                                    f"/DIR={folder}", f"/LOG={self.log}", watch=True)
        self.assertEqual(code, 0, self.log_lines())
        self.assertEqual(seen, [], "a window was shown")
        self.assert_payload_installed(folder)
        self.assertFalse(os.path.exists(self.host_path(self.root + "\\never")), "/DIR= replaces the default")
        self.assertEqual(self.registry_value("HKLM\\SOFTWARE\\Tarvendo\\E2E", "InstallDir"), folder)
        # Silent installs never start the program.
        self.assertFalse(os.path.exists(os.path.join(self.host_path(folder), "launched.txt")))

        lines = self.log_lines()
        text = "\n".join(lines)
        for expected in ("Install folder: " + folder, "Progress 5% Preparing", "Progress 20% Extracting",
                         "Progress 50% Installing", "Progress 80% Finishing", "Progress 100% Complete",
                         "Installed", "Exit code 0"):
            self.assertIn(expected, text)
        # Every line carries its time: "yyyy-mm-dd hh:mm:ss.mmm  text".
        for line in lines:
            self.assertRegex(line, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  \S")

    def test_noicons_leaves_no_shortcut_and_a_failure_exits_4(self):
        folder = self.root + "\\NoIcons"
        exe = self.pack("C:\\tarvendo_e2e\\unattended\\never")
        code, _ = self.run_setup(exe, "/verysilent", "/noicons", f"/dir={folder}", f"/log={self.log}")
        self.assertEqual(code, 0, self.log_lines())
        self.assertEqual(self.desktop_links(), [])

        # A file where the install folder should be: refused before any copy, the log says why;
        # 4 for the settings' folder, 1 for the one /DIR= named.
        blocked = self.root + "\\blocked"
        with open(self.host_path(blocked), "w") as f:
            f.write("in the way")
        for args, exit_code in (([], 4), ([f"/DIR={blocked}"], 1)):
            code, _ = self.run_setup(self.pack(blocked), "/VERYSILENT", *args, f"/LOG={self.log}")
            self.assertEqual(code, exit_code)
            text = "\n".join(self.log_lines())
            self.assertIn(f"Install folder \"{blocked}\"", text)
            self.assertIn("refused by the file in the way check", text)
            self.assertIn(f"Exit code {exit_code}", text)
            self.assertTrue(os.path.isfile(self.host_path(blocked)), "nothing replaced the file")

    def desktop_links(self):
        return glob.glob(os.path.join(DRIVE_C, "users", "*", "Desktop", APP_NAME + ".lnk"))


class BadCommandLine(UnattendedBase):
    CASES = [
        # (arguments, text the one log line must carry)
        (["/VERYSILENT", "/QUIET"], "Unknown switch /QUIET"),
        (["/VERYSILENT", "/DIR=relative\\folder"], "relative\\folder"),
        (["/VERYSILENT", "/LANG=xx"], "Switch /LANG= takes one of"),
        # A folder the window would refuse is refused here too, before any work.
        (["/VERYSILENT", "/DIR=C:\\"], "(/DIR=) refused by the drive root check"),
        (["/SILENT", "/DIR=C:\\Windows\\Product"], "(/DIR=) refused by the Windows folder check"),
        (["/VERYSILENT", "/DIR=C:\\Program Files"], "(/DIR=) refused by the system folder check"),
        (["/VERYSILENT", "extra"], "Unexpected argument \"extra\""),
    ]

    def test_refused_before_anything_is_installed(self):
        default = self.root + "\\default"
        exe = self.pack(default)
        for args, message in self.CASES:
            with self.subTest(args):
                code, _ = self.run_setup(exe, *args, f"/LOG={self.log}")
                self.assertEqual(code, 1)
                text = "\n".join(self.log_lines())
                self.assertIn(message, text)
                self.assertIn("Exit code 1", text)
                self.assertFalse(os.path.exists(self.host_path(default)), "installed despite the bad switch")
                self.assertIsNone(self.registry_value("HKLM\\SOFTWARE\\Tarvendo\\E2E", "InstallDir"))


class SilentWindow(UnattendedBase):
    def test_silent_shows_progress_only_and_exits_0_without_launching(self):
        folder = self.root + "\\Silent"
        exe = self.pack("C:\\tarvendo_e2e\\unattended\\never")
        code, seen = self.run_setup(exe, "/SILENT", f"/DIR={folder}", f"/LOG={self.log}", watch=True)
        self.assertEqual(code, 0, self.log_lines())
        self.assertNotEqual(seen, [], "/SILENT shows its progress window")
        self.assert_payload_installed(folder)
        self.assertFalse(os.path.exists(os.path.join(self.host_path(folder), "launched.txt")))
        self.assertIn("Exit code 0", "\n".join(self.log_lines()))


class DiskRoom(UnattendedBase):
    """A 1 MB disk (tmpfs) as Wine drive T:, too small for the payload."""

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("mounting the small disk needs root")
        self.mount = os.path.join(self.work, "small_disk")
        os.makedirs(self.mount)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tarvendo_small", self.mount], check=True,
                       timeout=30)
        self.addCleanup(subprocess.run, ["umount", "-l", self.mount], timeout=30)
        self.drive = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "t:")
        if os.path.lexists(self.drive):
            os.remove(self.drive)
        os.symlink(self.mount, self.drive)
        self.addCleanup(os.remove, self.drive)

    def pack_large(self):
        # 3 MB that does not compress, in the payload: more than the disk holds.
        data = os.path.join(self.work, "payload", "data")
        os.makedirs(data, exist_ok=True)
        with open(os.path.join(data, "big.bin"), "wb") as f:
            f.write(os.urandom(3 * 1024 * 1024))
        return self.pack("T:\\Default")

    def test_refused_before_anything_is_written(self):
        exe = self.pack_large()
        for mode in ("/VERYSILENT", "/SILENT"):
            with self.subTest(mode):
                code, _ = self.run_setup(exe, mode, "/DIR=T:\\Product", f"/LOG={self.log}")
                self.assertEqual(code, 4)
                text = "\n".join(self.log_lines())
                # 3 MB of noise and the program, on a disk of 1 MB.
                self.assertRegex(text, r"Not enough disk space on T:\\: 3\.\d MB needed, 1\.0 MB free")
                self.assertIn("Exit code 4", text)
                self.assertEqual(os.listdir(self.mount), [], "written to the small disk")
                self.assertIsNone(self.registry_value("HKLM\\SOFTWARE\\Tarvendo\\E2E", "InstallDir"))


UNINSTALL_KEY = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarvendo_E2E"
RECORD_KEY = "HKLM\\SOFTWARE\\Tarvendo\\E2E"


class UninstallBase(UnattendedBase):
    def setUp(self):
        super().setUp()
        self.forget_uninstall_key()
        self.addCleanup(self.forget_uninstall_key)

    @staticmethod
    def forget_uninstall_key():
        subprocess.run(["wine", "reg", "delete", UNINSTALL_KEY, "/f"], capture_output=True, timeout=60)

    def install(self, folder):
        exe = self.pack(self.root + "\\never", extra_settings=["uninstaller=1"])
        code, _ = self.run_setup(exe, "/VERYSILENT", f"/DIR={folder}", f"/LOG={self.log}")
        self.assertEqual(code, 0, self.log_lines())
        return exe

    def installed_files(self, folder):
        return [os.path.join(self.host_path(folder), rel) for rel in (EXE_NAME, os.path.join("data", "readme.txt"))]

    def assert_gone(self, folder, planted):
        for path in self.installed_files(folder):
            self.assertFalse(os.path.exists(path), path)
        for path in planted:
            self.assertTrue(os.path.isfile(path), f"the person's file {path} was removed")
        self.assertIsNone(self.registry_value(UNINSTALL_KEY, "DisplayName"))
        self.assertIsNone(self.registry_value(RECORD_KEY, "InstallDir"))
        self.assertEqual(glob.glob(os.path.join(DRIVE_C, "users", "*", "Desktop", APP_NAME + ".lnk")), [])
        uninstaller = os.path.join(self.host_path(folder), "uninstall.exe")
        wait_for("uninstall.exe to be deleted", lambda: not os.path.exists(uninstaller), timeout=60)
        self.assertFalse(os.path.exists(os.path.join(self.host_path(folder), "uninstall.lst")))


class UninstallRecord(UninstallBase):
    def test_install_writes_uninstaller_list_and_apps_entry(self):
        folder = self.root + "\\Recorded App"
        exe = self.install(folder)
        host = self.host_path(folder)
        uninstaller = os.path.join(host, "uninstall.exe")
        self.assertTrue(os.path.isfile(uninstaller))
        self.assertLess(os.path.getsize(uninstaller), os.path.getsize(exe) - 500000, "the payload went along")
        with open(os.path.join(host, "uninstall.lst"), encoding="utf-8") as f:
            listed = f.read().splitlines()
        self.assertEqual(listed[0], "Tarvendo uninstall list 1")
        for entry in ("D\t.", f"F\t{EXE_NAME}", "D\tdata", "F\tdata\\readme.txt", "F\tuninstall.exe"):
            self.assertIn(entry, listed)
        self.assertTrue(any(l.startswith("S\t") and l.endswith(APP_NAME + ".lnk") for l in listed), listed)
        self.assertEqual([n for n in os.listdir(host) if n.endswith(".tmp")], [], "temporary files left")

        payload = os.path.join(self.work, "payload")
        unpacked = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(payload) for f in fs)
        expected = {
            "DisplayName": APP_NAME,
            "DisplayVersion": "1.0",
            "Publisher": "Tarvendo Labs",
            "InstallLocation": folder,
            "DisplayIcon": folder + "\\" + EXE_NAME,
            "UninstallString": f'"{folder}\\uninstall.exe" /UNINSTALL',
            "QuietUninstallString": f'"{folder}\\uninstall.exe" /UNINSTALL /VERYSILENT',
            "EstimatedSize": hex((unpacked + 1023) // 1024),
            "InstallDate": time.strftime("%Y%m%d"),
            "NoModify": "0x1",
            "NoRepair": "0x1",
        }
        for name, value in expected.items():
            self.assertEqual(self.registry_value(UNINSTALL_KEY, name), value, name)
        self.assertIn("REG_DWORD", subprocess.run(["wine", "reg", "query", UNINSTALL_KEY, "/v", "EstimatedSize"],
                                                  capture_output=True, text=True, timeout=60).stdout)


class SilentUninstall(UninstallBase):
    def test_removes_exactly_what_was_installed(self):
        folder = self.root + "\\Silent Removal"
        self.install(folder)
        host = self.host_path(folder)
        planted = [os.path.join(host, "data", "mine.txt"), os.path.join(host, "notes.txt")]
        for path in planted:
            with open(path, "w") as f:
                f.write("the person's own file\n")
        code, _ = self.run_setup(os.path.join(host, "uninstall.exe"), "/UNINSTALL", "/VERYSILENT",
                                 f"/LOG={self.log}", watch=True)
        self.assertEqual(code, 0, self.log_lines())
        self.assert_gone(folder, planted)
        self.assertTrue(os.path.isdir(os.path.join(host, "data")), "a folder with the person's file stays")
        text = "\n".join(self.log_lines())
        self.assertIn("Uninstalled", text)
        self.assertIn("Exit code 0", text)

    def test_an_untouched_installation_leaves_no_folder(self):
        folder = self.root + "\\Clean Removal"
        self.install(folder)
        code, _ = self.run_setup(os.path.join(self.host_path(folder), "uninstall.exe"), "/UNINSTALL", "/VERYSILENT")
        self.assertEqual(code, 0)
        self.assert_gone(folder, [])
        wait_for("the install folder to go", lambda: not os.path.exists(self.host_path(folder)), timeout=60)

    def test_a_file_in_use_stops_before_anything_is_removed(self):
        folder = self.root + "\\Busy"
        self.install(folder)
        host = self.host_path(folder)
        held = folder + "\\data\\readme.txt"
        marker = self.root + "\\busy-marker.txt"
        env = dict(os.environ, TARVENDO_HOLD=held, TARVENDO_MARKER=marker)
        holder = subprocess.Popen(["wine", os.path.join(host, EXE_NAME)], env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        release = self.host_path(held) + ".release"
        try:
            wait_for("the program to hold its file", lambda: os.path.exists(self.host_path(marker)), timeout=60)
            code, _ = self.run_setup(os.path.join(host, "uninstall.exe"), "/UNINSTALL", "/VERYSILENT",
                                     f"/LOG={self.log}")
            self.assertEqual(code, 4)
            text = "\n".join(self.log_lines())
            # The running program's own file is the first listed file it holds.
            program = folder + "\\" + EXE_NAME
            self.assertIn(f"{program} is in use. Close the program and try again. Nothing has been removed.", text)
            for path in self.installed_files(folder) + [os.path.join(host, "uninstall.exe"),
                                                        os.path.join(host, "uninstall.lst")]:
                self.assertTrue(os.path.isfile(path), path)
            self.assertEqual(self.registry_value(UNINSTALL_KEY, "DisplayName"), APP_NAME)
        finally:
            with open(release, "w") as f:
                f.write("done")
            holder.wait(timeout=120)
            os.remove(release)
        code, _ = self.run_setup(os.path.join(host, "uninstall.exe"), "/UNINSTALL", "/VERYSILENT")
        self.assertEqual(code, 0, "the retry after closing the program removes it")
        self.assert_gone(folder, [])


class WindowUninstall(UninstallBase):
    def test_uninstall_through_the_painted_window(self):
        folder = self.root + "\\Window Removal"
        self.install(folder)
        host = self.host_path(folder)
        planted = os.path.join(host, "keep me.txt")
        with open(planted, "w") as f:
            f.write("mine\n")
        # Started as from Apps & features: the window is the copy's, in the temporary folder.
        installer = self.start(os.path.join(host, "uninstall.exe"))
        installer.screenshot("10-uninstall-confirm")
        installer.click(130 + 160, 187 + 37)  # "Uninstall", where "Install Now" stands
        wait_for("the result page", lambda: installer.height_is(400), timeout=60)
        installer.screenshot("11-uninstall-done")
        installer.click(580 - 17, 17)  # the close glyph ends it on the result page
        self.assertEqual(installer.wait_exit(timeout=60), 0)
        self.assert_gone(folder, [planted])




class StubChain(UnattendedBase):
    """A downloading stub whose setup program is itself a packed Tarvendo installer."""

    def test_stub_runs_the_embedded_installer_silently(self):
        folder = self.root + "\\Chained"
        embedded = self.pack(self.root + "\\never", name="embedded.exe")
        url = self.serve("/setup.exe", embedded)
        cfg = os.path.join(self.work, "stub.cfg")
        with open(cfg, "w", newline="\n") as f:
            f.write(config_text(self.root + "\\never").replace("stubMode=0", "stubMode=1") + f"downloadUrl={url}\n")
        stub = os.path.join(self.work, "stub.exe")
        # Plain http on 127.0.0.1: the hash of the served installer vouches for it.
        run([PACK, cfg, "--stub", STUB, "--download-file", embedded, "-o", stub], timeout=120)

        code, seen = self.run_setup(stub, "/VERYSILENT", f"/DIR={folder}", f"/LOG={self.log}", watch=True)
        self.assertEqual(code, 0, self.log_lines())
        self.assertEqual(seen, [], "a window was shown")
        self.assert_payload_installed(folder)
        self.assertEqual(self.registry_value(RECORD_KEY, "InstallDir"), folder)
        text = "\n".join(self.log_lines())
        for step in ("Progress 0% Downloading", "Progress 75% Launching", "Progress 100% Complete", "Exit code 0"):
            self.assertIn(step, text)


class SecondInstance(UnattendedBase):
    def test_second_installer_of_the_product_exits_5(self):
        exe = self.pack(self.root + "\\first")
        first = self.start(exe)
        for args in (["/VERYSILENT", f"/LOG={self.log}"], []):  # without a window, and with one
            with self.subTest(args):
                code, _ = self.run_setup(exe, *args)
                self.assertEqual(code, 5)
                self.assertFalse(os.path.exists(self.host_path(self.root + "\\first")), "the second one installed")
                self.assertIn(first.window, first._windows(), "the first installer goes on")
        self.assertIn("is already running", "\n".join(self.log_lines()))
        self.assertIn("Exit code 5", "\n".join(self.log_lines()))
        # Another product is not held back: its installer starts while the first one runs.
        other = self.pack(self.root + "\\other", name="other.exe")
        with open(os.path.join(self.work, "product.cfg")) as f:
            text = f.read()
        with open(os.path.join(self.work, "product.cfg"), "w", newline="\n") as f:
            f.write(text.replace("regKey=Tarvendo\\E2E", "regKey=Tarvendo\\Other"))
        run([PACK, os.path.join(self.work, "product.cfg"), "--stub", exe, "-o", other], timeout=120)
        code, _ = self.run_setup(other, "/VERYSILENT", "/DIR=" + self.root + "\\other")
        self.assertEqual(code, 0)
        subprocess.run(["wine", "reg", "delete", "HKLM\\SOFTWARE\\Tarvendo\\Other", "/f"], capture_output=True,
                       timeout=60)
        first.kill()


if __name__ == "__main__":
    unittest.main()
