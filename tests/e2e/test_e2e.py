"""The packed installer under Wine and Xvfb, driven by real clicks.

Every wait polls with a deadline; every Windows process has a timeout.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

PACK = os.environ["PACK_HOST"]
STUB = os.environ["STUB"]
MARKER_APP = os.environ["MARKER_APP"]
SEVEN_ZA = os.environ["SEVEN_ZA_EXE"]
OUT = os.environ.get("E2E_OUT", tempfile.gettempdir())
SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "http_server", "server.py")
DRIVE_C = os.path.join(os.environ["WINEPREFIX"], "drive_c")

APP_NAME = "Tarvendo E2E"
EXE_NAME = "E2EApp.exe"
SCALE = 1.0  # the test prefix runs at 96 DPI

BAD_RED = "FF4D4F"  # the failure badge


def px(dips):
    return int(round(dips * SCALE))


def run(args, timeout=60, **kw):
    return subprocess.run(args, check=True, timeout=timeout, capture_output=True, text=True, **kw)


def wait_for(what, predicate, timeout=30.0, step=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(step)


def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


def config_text(default_dir):
    return "\n".join([
        f"appName={APP_NAME}",
        "appVersion=1.0",
        "publisher=Tarvendo Labs",
        "url=https://tarvendo.example",
        f"defaultDir={default_dir}",
        f"exeName={EXE_NAME}",
        "regKey=Tarvendo\\E2E",
        "createShortcut=1",
        "stubMode=0",
        "language=en",
        "",
    ])


class Installer:
    """One installer process and its window."""

    def __init__(self, exe):
        env = dict(os.environ)
        env.pop("TARVENDO_MARKER", None)  # the installed app leaves launched.txt beside itself
        self.proc = subprocess.Popen(["wine", exe], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, env=env)
        self.window = wait_for("the installer window", self._find_main, timeout=60)

    def _windows(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{APP_NAME}$"],
                               capture_output=True, text=True, timeout=10)
        return [w for w in found.stdout.split()]

    def _find_main(self):
        for w in self._windows():
            if self.geometry(w)[2] == px(580):
                return w
        return None

    def popup(self):
        for w in self._windows():
            if self.geometry(w)[2] == px(450):
                return w
        return None

    @staticmethod
    def geometry(window):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
                             timeout=10).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        try:
            return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])
        except KeyError:
            return (0, 0, 0, 0)

    def click(self, x_dips, y_dips, window=None):
        x, y, _, _ = self.geometry(window or self.window)
        run(["xdotool", "mousemove", "--sync", str(x + px(x_dips)), str(y + px(y_dips)), "click", "1"])

    def height_is(self, dips):
        return self.geometry(self.window)[3] == px(dips)

    def pixel(self, x_dips, y_dips):
        x, y, _, _ = self.geometry(self.window)
        out = run(["import", "-window", "root", "-crop", f"1x1+{x + px(x_dips)}+{y + px(y_dips)}", "-depth", "8",
                   "txt:-"]).stdout
        # "# ImageMagick pixel enumeration ...", then "0,0: (255,77,79)  #FF4D4F  srgb(...)"
        pixel = out.splitlines()[-1] if out else ""
        return pixel.split("#", 1)[1][:6].upper() if "#" in pixel else ""

    def screenshot(self, name):
        os.makedirs(OUT, exist_ok=True)
        x, y, w, h = self.geometry(self.window)
        subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", os.path.join(OUT, name + ".png")],
                       timeout=30, capture_output=True)

    def wait_exit(self, timeout=120):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.screenshot("did-not-end")  # what the person would be looking at
            self.proc.kill()
            raise AssertionError("the installer did not end")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=30)


class E2EBase(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tarvendo_e2e_")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.forget_installation()
        self.addCleanup(self.forget_installation)
        self.installers = []

    def tearDown(self):
        for installer in self.installers:
            installer.kill()

    def pack(self, default_dir, name="setup.exe", extra_settings=()):
        payload = os.path.join(self.work, "payload")
        os.makedirs(os.path.join(payload, "data"), exist_ok=True)
        shutil.copy(MARKER_APP, os.path.join(payload, EXE_NAME))
        with open(os.path.join(payload, "data", "readme.txt"), "w") as f:
            f.write("installed by the end-to-end test\n")
        cfg = os.path.join(self.work, "product.cfg")
        with open(cfg, "w", newline="\n") as f:
            f.write(config_text(default_dir) + "".join(line + "\n" for line in extra_settings))
        out = os.path.join(self.work, name)
        run([PACK, cfg, "--payload", payload, "--extractor", SEVEN_ZA, "--stub", STUB, "-o", out], timeout=120)
        return out

    def start(self, exe):
        installer = Installer(exe)
        self.installers.append(installer)
        return installer

    @staticmethod
    def host_path(windows_path):
        assert windows_path[:3].upper() == "C:\\"
        return os.path.join(DRIVE_C, *windows_path[3:].split("\\"))

    def forget_installation(self):
        subprocess.run(["wine", "reg", "delete", "HKLM\\SOFTWARE\\Tarvendo\\E2E", "/f"], capture_output=True,
                       timeout=60)
        for link in glob.glob(os.path.join(DRIVE_C, "users", "*", "Desktop", APP_NAME + ".lnk")):
            os.remove(link)

    def fresh_folder(self, windows_path):
        shutil.rmtree(self.host_path(windows_path), ignore_errors=True)
        self.addCleanup(shutil.rmtree, self.host_path(windows_path), True)
        return windows_path

    def serve(self, name, path):
        """Serves the file at `path` as `name` from a test server on 127.0.0.1; its URL."""
        port_file = os.path.join(self.work, "ports.txt")
        server = subprocess.Popen([sys.executable, SERVER, "--port-file", port_file, "--max-seconds", "600"],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(server.wait, 30)
        self.addCleanup(server.kill)
        # The line is complete once its last field is there.
        line = wait_for("the test server", lambda: (lambda t: t if "refused=" in t else "")(read_text(port_file)))
        ports = dict(item.split("=") for item in line.split())
        base = f"http://127.0.0.1:{ports['http']}"
        query = urllib.parse.urlencode({"name": name, "file": path})
        urllib.request.urlopen(urllib.request.Request(f"{base}/_ctl/add?{query}", data=b"", method="POST"),
                               timeout=30).read()
        return base + name

    def pack_stub(self, default_dir):
        """A downloading stub whose download is a .7z of the test payload; (stub, served archive)."""
        payload = os.path.join(self.work, "stub_payload")
        os.makedirs(os.path.join(payload, "data"))
        shutil.copy(MARKER_APP, os.path.join(payload, EXE_NAME))
        with open(os.path.join(payload, "data", "readme.txt"), "w") as f:
            f.write("unpacked by the stub\n")
        archive = os.path.join(self.work, "product.7z")
        run(["7zz", "a", "-t7z", "-bso0", "-bsp0", archive, "."], cwd=payload)
        url = self.serve("/Product.7z", archive)
        cfg = os.path.join(self.work, "stub.cfg")
        with open(cfg, "w", newline="\n") as f:
            f.write(config_text(default_dir).replace("stubMode=0", "stubMode=1") + f"downloadUrl={url}?from=e2e\n")
        exe = os.path.join(self.work, "stub-setup.exe")
        # No --extractor: a stub whose download is a .7z gets the default one. Plain http
        # on 127.0.0.1: the hash of the served archive vouches for it.
        result = run([PACK, cfg, "--stub", STUB, "--download-file", archive, "-o", exe], timeout=120)
        self.assertIn("extractor", result.stdout)
        return exe


class InstallAndLaunch(E2EBase):
    def test_custom_folder_install_launches_the_app_and_exits_0(self):
        default = self.fresh_folder("C:\\tarvendo_e2e\\default")
        typed = self.fresh_folder("C:\\tarvendo_e2e\\Typed Folder")
        installer = self.start(self.pack(default))
        installer.screenshot("01-welcome")

        installer.click(448 + 54, 318 + 12)  # "Custom Install"
        wait_for("the custom panel", lambda: installer.height_is(470))
        installer.screenshot("02-custom-panel")

        installer.click(110 + 300, 427 + 12)  # the install-folder box
        run(["xdotool", "key", "--clearmodifiers", "End", "shift+Home", "BackSpace"])
        run(["xdotool", "type", "--delay", "30", typed])
        installer.screenshot("03-folder-typed")

        installer.click(130 + 160, 187 + 37)  # "Install Now"
        self.assertEqual(installer.wait_exit(), 0)

        app = os.path.join(self.host_path(typed), EXE_NAME)
        self.assertTrue(os.path.isfile(app))
        self.assertTrue(os.path.isfile(os.path.join(self.host_path(typed), "data", "readme.txt")))
        self.assertFalse(os.path.exists(self.host_path(default)), "the typed folder replaces the default")
        marker = os.path.join(self.host_path(typed), "launched.txt")
        text = wait_for("the installed app's marker", lambda: read_text(marker))
        self.assertIn(EXE_NAME, text)
        self.assertIn("\t" + typed, text, "started in the install folder")

        # The installation record and the desktop shortcut of the engine, for this folder.
        record = run(["wine", "reg", "query", "HKLM\\SOFTWARE\\Tarvendo\\E2E", "/v", "InstallDir"]).stdout
        self.assertIn(typed, record)
        links = glob.glob(os.path.join(DRIVE_C, "users", "*", "Desktop", APP_NAME + ".lnk"))
        self.assertEqual(len(links), 1, links)


class FailureAndReinstall(E2EBase):
    def corrupt_payload(self, exe):
        """Breaks the packed 7z archive (its start header) inside the installer."""
        with open(exe, "rb") as f:
            data = bytearray(f.read())
        at = data.find(b"7z\xbc\xaf\x27\x1c")
        self.assertGreater(at, 0, "no 7z archive in the installer")
        data[at + 8:at + 32] = b"\xff" * 24
        with open(exe, "wb") as f:
            f.write(bytes(data))

    def test_corrupted_payload_fails_and_reinstall_tries_again(self):
        folder = self.fresh_folder("C:\\tarvendo_e2e\\corrupted")
        exe = self.pack(folder)
        self.corrupt_payload(exe)
        installer = self.start(exe)
        installer.click(130 + 160, 187 + 37)  # "Install Now"
        wait_for("Installation Failed", lambda: installer.pixel(290, 84) == BAD_RED)
        self.assertTrue(installer.height_is(345))
        installer.screenshot("04-failed")

        installer.click(200 + 110, 292 + 22)  # "Reinstall"
        # A new attempt: the progress page replaces the badge, then the attempt fails again.
        wait_for("the progress page", lambda: installer.pixel(290, 84) != BAD_RED, timeout=15, step=0.02)
        wait_for("Installation Failed again", lambda: installer.pixel(290, 84) == BAD_RED)
        self.assertFalse(os.path.exists(os.path.join(self.host_path(folder), EXE_NAME)))

        installer.click(580 - 17, 17)  # the (undrawn) close glyph ends the installer on the result page
        self.assertEqual(installer.wait_exit(timeout=60), 0)

    def test_reinstall_after_a_fixed_failure_succeeds(self):
        folder = self.fresh_folder("C:\\tarvendo_e2e\\blocked")
        # A folder of the person's where uninstall.exe goes: the install fails late, after
        # the folder checks have passed. (A file in the folder's place is refused up front.)
        blocker = os.path.join(self.host_path(folder), "uninstall.exe")
        if os.path.isfile(self.host_path(folder)):
            os.remove(self.host_path(folder))  # left by an older run of this test
        os.makedirs(blocker)
        with open(os.path.join(blocker, "keep.txt"), "w") as f:
            f.write("in the way")
        installer = self.start(self.pack(folder, extra_settings=("uninstaller=1",)))
        installer.click(130 + 160, 187 + 37)
        wait_for("Installation Failed", lambda: installer.pixel(290, 84) == BAD_RED, timeout=60)
        shutil.rmtree(blocker)
        installer.click(200 + 110, 292 + 22)  # "Reinstall"
        self.assertEqual(installer.wait_exit(), 0)
        marker = os.path.join(self.host_path(folder), "launched.txt")
        wait_for("the installed app's marker", lambda: os.path.isfile(marker))


class ExitPrompt(E2EBase):
    def test_close_glyph_then_ok_ends_with_0(self):
        folder = self.fresh_folder("C:\\tarvendo_e2e\\never")
        installer = self.start(self.pack(folder))
        # The title band drags the window (the system's own move loop).
        x0, y0, _, _ = installer.geometry(installer.window)
        run(["xdotool", "mousemove", "--sync", str(x0 + px(300)), str(y0 + px(20)), "mousedown", "1"])
        run(["xdotool", "mousemove", "--sync", str(x0 + px(300) + 40), str(y0 + px(20) + 30)])
        run(["xdotool", "mousemove", "--sync", str(x0 + px(300) + 60), str(y0 + px(20) + 45), "mouseup", "1"])
        wait_for("the window to move", lambda: installer.geometry(installer.window)[:2] == (x0 + 60, y0 + 45),
                 timeout=10)
        installer.click(580 - 17, 17)  # close glyph
        popup = wait_for("the exit prompt", installer.popup)
        installer.screenshot("05-exit-prompt")
        installer.click(200 + 50, 145 + 14, window=popup)  # "OK"
        self.assertEqual(installer.wait_exit(timeout=60), 0)
        self.assertFalse(os.path.exists(self.host_path(folder)), "nothing installed")


class Keyboard(E2EBase):
    """Real keys: the window is used without the mouse once it has the focus."""

    def activate(self, installer):
        installer.click(290, 150)  # an empty spot of the welcome page: it activates the window, nothing else

    def test_tab_to_install_now_and_enter_installs(self):
        folder = self.fresh_folder("C:\\tarvendo_e2e\\keyboard")
        installer = self.start(self.pack(folder))
        self.activate(installer)
        run(["xdotool", "key", "--clearmodifiers", "Tab"])
        installer.screenshot("06-focus-on-install")
        run(["xdotool", "key", "--clearmodifiers", "Return"])
        self.assertEqual(installer.wait_exit(), 0)
        marker = os.path.join(self.host_path(folder), "launched.txt")
        wait_for("the installed app's marker", lambda: os.path.isfile(marker))

    def test_escape_opens_and_dismisses_the_exit_prompt(self):
        folder = self.fresh_folder("C:\\tarvendo_e2e\\escape")
        installer = self.start(self.pack(folder))
        self.activate(installer)
        run(["xdotool", "key", "--clearmodifiers", "Escape"])
        wait_for("the exit prompt", installer.popup)
        run(["xdotool", "key", "--clearmodifiers", "Escape"])
        wait_for("the prompt to go", lambda: installer.popup() is None)
        self.assertIsNone(installer.proc.poll(), "Esc in the prompt dismisses it, the installer stays")
        run(["xdotool", "key", "--clearmodifiers", "Escape"])
        popup = wait_for("the exit prompt again", installer.popup)
        installer.click(200 + 50, 145 + 14, window=popup)  # "OK"
        self.assertEqual(installer.wait_exit(timeout=60), 0)
        self.assertFalse(os.path.exists(self.host_path(folder)), "nothing installed")


if __name__ == "__main__":
    unittest.main()
