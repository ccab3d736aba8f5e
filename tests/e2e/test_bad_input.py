"""Bad input refused early and clearly, by a packed installer under Wine: folders that once hung the
installer or reached system folders, settings packed without the packer's checks, and a log that
cannot be written. Every process has a timeout; every wait polls with a deadline.
"""
import os
import re
import shutil
import subprocess
import unittest

from test_e2e import APP_NAME, DRIVE_C, EXE_NAME, read_text, wait_for
from test_unattended import TIMEOUT, UnattendedBase, Watch


def short_name_of(folder_name):
    """The 8.3 name `dir /x` shows for a folder of C:\\ (Wine makes its own, such as PROG~FBU)."""
    out = subprocess.run(["wine", "cmd", "/c", "dir", "/x", "C:\\"], capture_output=True, text=True,
                         timeout=60, errors="replace").stdout
    for line in out.splitlines():
        fields = line.split()
        if line.rstrip().endswith(" " + folder_name) and "<DIR>" in fields:
            short = fields[fields.index("<DIR>") + 1]
            if short != folder_name.split()[0]:
                return short
    return None


class BadInputBase(UnattendedBase):
    def pack_otherwise(self, key, value, **kwargs):
        """An installer whose `key` is `value`, as a packer without today's checks would have made it:
        packed with a harmless value of the same length, then that value replaced in place."""
        size = len(value.encode())  # the settings text is UTF-8
        stand_in = ("C:\\" + "Q" * (size - 3)) if key == "defaultDir" else "Q" * size
        if key == "defaultDir":
            exe = self.pack(stand_in, **kwargs)
        else:
            exe = self.pack(self.root + "\\default", extra_settings=[f"{key}={stand_in}"], **kwargs)
        data = open(exe, "rb").read()
        old, new = f"{key}={stand_in}".encode(), f"{key}={value}".encode()
        self.assertEqual(len(old), len(new))  # nothing after the text moves
        self.assertEqual(data.count(old), 1, "the settings text is stored once, as written")
        with open(exe, "wb") as f:
            f.write(data.replace(old, new))
        return exe

    def log_text(self):
        return "\n".join(self.log_lines())

    def product_files_under(self, windows_folder):
        found = []
        for root, _, files in os.walk(self.host_path(windows_folder)):
            found += [os.path.join(root, f) for f in files if f in (EXE_NAME, "readme.txt")]
        return found


class RefusedDefaultFolder(BadInputBase):
    def test_the_shape_that_hung_ends_with_a_clear_refusal(self):
        # C:\Acme\D:\x once sent the walk to the nearest existing folder round for ever.
        folder = self.root + "\\Acme\\D:\\x"
        exe = self.pack_otherwise("defaultDir", folder)
        code, seen = self.run_setup(exe, "/VERYSILENT", f"/LOG={self.log}", watch=True)
        self.assertEqual(code, 4, self.log_lines())
        self.assertEqual(seen, [])
        text = self.log_text()
        self.assertIn(f"Install folder \"{folder}\" (the settings' defaultDir) refused by the colon check", text)
        self.assertIn("Exit code 4", text)
        self.assertFalse(os.path.exists(self.host_path(self.root + "\\Acme")), "a folder was made for it")

    def test_silent_with_a_refused_default_exits_without_a_box(self):
        cases = [
            # (defaultDir, the check named in the log, where no file may land)
            ("%WINDIR%\\TarvendoE2E", "Windows folder", "C:\\windows\\TarvendoE2E"),
            ("C:\\windows\\..\\ProgramData", "system folder", "C:\\ProgramData"),
            ("{Unknown}\\TarvendoE2E", "placeholder", None),
            ("%NOSUCHVAR%\\TarvendoE2E", "placeholder", None),
            ("C:\\Apps\\con.txt", "device name", None),
        ]
        for default, check, target in cases:
            for mode in ("/SILENT", "/VERYSILENT"):
                with self.subTest(default=default, mode=mode):
                    exe = self.pack_otherwise("defaultDir", default)
                    code, seen = self.run_setup(exe, mode, f"/LOG={self.log}", watch=True)
                    self.assertEqual(code, 4, self.log_lines())
                    self.assertEqual(seen, [], "a window or a box of the installer showed")
                    self.assertIn(f"(the settings' defaultDir) refused by the {check} check", self.log_text())
                    if target:
                        self.assertEqual(self.product_files_under(target), [])


class RefusedDirSwitch(BadInputBase):
    def test_short_names_and_links_are_judged_by_where_they_lead(self):
        exe = self.pack(self.root + "\\default")
        short = short_name_of("Program Files")
        self.assertIsNotNone(short, "dir /x shows no short name for Program Files")
        link = os.path.join(DRIVE_C, "tarvendo_winlink")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(os.path.join(DRIVE_C, "windows"), link)
        self.addCleanup(os.remove, link)
        cases = [
            (f"C:\\{short}", "system folder", "C:\\Program Files"),
            (f"c:\\{short.lower()}\\", "system folder", "C:\\Program Files"),
            ("C:\\tarvendo_winlink\\TarvendoE2E", "Windows folder", "C:\\windows\\TarvendoE2E"),
        ]
        before = self.product_files_under("C:\\Program Files")
        for folder, check, target in cases:
            with self.subTest(folder):
                code, _ = self.run_setup(exe, "/VERYSILENT", f"/DIR={folder}", f"/LOG={self.log}")
                self.assertEqual(code, 1, self.log_lines())
                self.assertIn(f"Install folder \"{folder}\" (/DIR=) refused by the {check} check", self.log_text())
                self.assertEqual(self.product_files_under(target), [] if target != "C:\\Program Files" else before)
        # Below the short name is an ordinary folder, installed where the name leads.
        inside = f"C:\\{short}\\TarvendoE2E"
        self.addCleanup(shutil.rmtree, self.host_path("C:\\Program Files\\TarvendoE2E"), True)
        code, _ = self.run_setup(exe, "/VERYSILENT", f"/DIR={inside}", f"/LOG={self.log}")
        self.assertEqual(code, 0, self.log_lines())
        self.assertTrue(os.path.isfile(self.host_path(f"C:\\Program Files\\TarvendoE2E\\{EXE_NAME}")))

    def test_each_refusal_names_its_check(self):
        exe = self.pack(self.root + "\\default")
        blocker = self.root + "\\notes.txt"
        with open(self.host_path(blocker), "w") as f:
            f.write("a file where a folder would go\n")
        cases = [
            (["/VERYSILENT", "/DIR=C:\\CON"], "device name"),
            (["/VERYSILENT", "/DIR=C:\\Apps\\nul.txt\\x"], "device name"),
            (["/SILENT", "/DIR=C:\\Acme\\D:\\x"], "colon"),
            (["/VERYSILENT", "/DIR=C:\\Acme:stream"], "colon"),
            (["/VERYSILENT", "/DIR=C:\\Acme."], "dot or space at the end"),
            (["/VERYSILENT", "/DIR=\\\\?\\C:\\Acme"], "device path"),
            (["/VERYSILENT", f"/DIR={blocker}\\Acme"], "file in the way"),
            (["/SILENT", "/DIR=Q:\\Acme"], "drive"),
            (["/VERYSILENT", "/DIR=C:\\Acme\\\""], "closing quote"),
        ]
        for args, check in cases:
            with self.subTest(args):
                code, seen = self.run_setup(exe, *args, f"/LOG={self.log}", watch=True)
                self.assertEqual(code, 1, self.log_lines())
                self.assertEqual(seen, [])
                self.assertIn(f"(/DIR=) refused by the {check} check", self.log_text())
                self.assertFalse(os.path.exists(self.host_path(self.root + "\\default")))


class SettingsPackedOtherwise(BadInputBase):
    def test_a_shared_registry_key_gets_no_record_and_the_log_says_so(self):
        key = "Acme\\Run\\TarvendoE2E"
        exe = self.pack_otherwise("regKey", key)
        folder = self.root + "\\Installed"
        self.addCleanup(subprocess.run, ["wine", "reg", "delete", "HKLM\\SOFTWARE\\Acme", "/f"],
                        capture_output=True, timeout=60)
        code, _ = self.run_setup(exe, "/VERYSILENT", f"/DIR={folder}", f"/LOG={self.log}")
        self.assertEqual(code, 0, self.log_lines())
        self.assertTrue(os.path.isfile(os.path.join(self.host_path(folder), EXE_NAME)))
        self.assertRegex(self.log_text(), r"Setting ignored: regKey \"Acme\\Run\\TarvendoE2E\" holds a key the system "
                                          r"acts on .*: no registry record is written")
        self.assertIsNone(self.registry_value("HKLM\\SOFTWARE\\" + key, "InstallDir"))

    def test_format_characters_leave_the_shortcut_name(self):
        exe = self.pack_otherwise("appName", APP_NAME[:8] + "\u202e" + APP_NAME[9:])
        folder = self.root + "\\Installed"
        code, _ = self.run_setup(exe, "/VERYSILENT", f"/DIR={folder}", f"/LOG={self.log}")
        self.assertEqual(code, 0, self.log_lines())
        self.assertIn("Setting ignored: appName had invisible format characters", self.log_text())
        cleaned = APP_NAME[:8] + APP_NAME[9:]
        links = [f for f in self.desktop_files() if f.endswith(".lnk")]
        self.addCleanup(lambda: [os.remove(p) for p in self.desktop_files(full=True) if cleaned in p])
        self.assertIn(cleaned + ".lnk", links)
        self.assertFalse(any("\u202e" in name for name in links))

    def desktop_files(self, full=False):
        found = []
        users = os.path.join(DRIVE_C, "users")
        for user in os.listdir(users):
            desktop = os.path.join(users, user, "Desktop")
            if os.path.isdir(desktop):
                found += [os.path.join(desktop, f) if full else f for f in os.listdir(desktop)]
        return found


class UnwritableLog(BadInputBase):
    def test_silent_modes_exit_1_without_a_box(self):
        exe = self.pack(self.root + "\\default")
        os.makedirs(self.host_path(self.root + "\\a folder"), exist_ok=True)
        for mode in ("/VERYSILENT", "/SILENT"):
            for log in (self.root + "\\a folder", "Q:\\setup.log", self.root + "\\missing\\setup.log"):
                with self.subTest(mode=mode, log=log):
                    code, seen = self.run_setup(exe, mode, f"/LOG={log}", watch=True)
                    self.assertEqual(code, 1)
                    self.assertEqual(seen, [])
                    self.assertFalse(os.path.exists(self.host_path(self.root + "\\default")))

    def test_with_a_window_a_box_names_the_file_and_nothing_is_installed(self):
        exe = self.pack(self.root + "\\default")
        log = self.root + "\\missing\\setup.log"
        process = subprocess.Popen(["wine", exe, f"/LOG={log}"], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: process.poll() is None and process.kill())

        def box():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(APP_NAME)}$"],
                                   capture_output=True, text=True, timeout=10).stdout.split()
            return found[0] if found else None

        window = wait_for("the box about the log", box, timeout=60)
        # The box is all there is: no installer window behind it, and nothing written yet.
        self.assertFalse(os.path.exists(self.host_path(self.root + "\\default")))
        subprocess.run(["xdotool", "key", "--window", window, "Return"], timeout=10)
        self.assertEqual(process.wait(timeout=TIMEOUT), 1)
        self.assertFalse(os.path.exists(self.host_path(self.root + "\\default")))


if __name__ == "__main__":
    unittest.main()
