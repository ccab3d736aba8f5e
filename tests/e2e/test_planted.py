"""What an elevated installer finds beside itself in Downloads must never run.

The import table of tarvendo.exe names only DLLs that Windows always takes from
System32 (the KnownDLLs). Marker DLLs under the names of the other DLLs it uses, and
programs named 7za.exe / 7z.exe, are planted beside packed installers; with Wine told
to prefer a DLL in the program's folder (as Windows does for DLLs outside the
KnownDLLs), a whole install in each mode must leave no marker behind.
"""
import os
import shutil
import struct
import subprocess
import sys
import unittest

import pefile

sys.path.insert(0, os.path.dirname(__file__))
from test_e2e import E2EBase, MARKER_APP, PACK, STUB, run, wait_for  # noqa: E402

MARKER_DLLS = os.environ["MARKER_DLLS"]
BARE_LOADER = os.environ["BARE_LOADER"]
EXTRACTOR_EXE = os.environ["EXTRACTOR_EXE"]

# DLLs that are KnownDLLs on every Windows the installer supports (7 to 11): the loader
# maps them from System32 whatever lies beside the program.
KNOWN_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll", "oleaut32.dll",
    "comdlg32.dll", "shlwapi.dll", "msvcrt.dll", "imm32.dll", "ws2_32.dll", "rpcrt4.dll", "psapi.dll",
    "setupapi.dll", "wldap32.dll", "normaliz.dll", "nsi.dll", "sechost.dll", "imagehlp.dll", "difxapi.dll",
    "clbcatq.dll", "msctf.dll",
}


def delay_descriptors(pe):
    """DLL names of the delay-load descriptors. GNU ld leaves the delay-import data
    directory empty (the loader never reads it; the helper code does), so the
    descriptors are found by their shape: attributes 1, then the RVAs of the DLL name,
    the module handle, the address table and the name table, each inside the image."""
    image = pe.get_memory_mapped_image()
    size = len(image)
    names = set()
    for section in pe.sections:
        start = section.VirtualAddress
        end = start + section.Misc_VirtualSize - 32
        for at in range(start, end, 4):
            attributes, name, handle, iat, int_ = struct.unpack_from("<5I", image, at)
            if attributes != 1 or not all(0 < rva < size for rva in (name, handle, iat, int_)):
                continue
            text = image[name:name + 64].split(b"\0", 1)[0]
            first_import = struct.unpack_from("<Q", image, int_)[0]
            if text.lower().endswith(b".dll") and (0 < first_import < size or first_import >> 63):
                names.add(text.decode().lower())
    return names


def imports(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    direct = {e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    return direct, delay_descriptors(pe)


class ImportTable(unittest.TestCase):
    def test_only_known_dlls_are_imported_directly(self):
        direct, delayed = imports(STUB)
        self.assertIn("kernel32.dll", direct, "the reading itself works")
        self.assertEqual(direct - KNOWN_DLLS, set(), f"imported at start-up, before any of our code runs: {direct}")
        # The others are still used, only later, after the search is limited to System32.
        self.assertTrue({"winhttp.dll", "gdiplus.dll", "comctl32.dll"} <= delayed, delayed)

    def test_the_allow_list_catches_a_program_that_imports_winhttp(self):
        # A fixture links WinHTTP the ordinary way: the check must see it, and must not
        # mistake it for a delay load.
        direct, delayed = imports(os.environ["PLAIN_IMPORTER"])
        self.assertEqual(direct - KNOWN_DLLS, {"winhttp.dll"})
        self.assertEqual(delayed, set())


class PlantedFiles(E2EBase):
    DLL_NAMES = sorted(name + ".dll" for name in os.environ["MARKER_DLL_NAMES"].split(","))

    def setUp(self):
        super().setUp()
        self.overrides = ",".join(n[:-4] for n in self.DLL_NAMES) + "=n,b"
        self.old_overrides = os.environ.get("WINEDLLOVERRIDES", "")
        os.environ["WINEDLLOVERRIDES"] = ";".join(x for x in [self.old_overrides, self.overrides] if x)
        self.addCleanup(self.restore_overrides)

    def restore_overrides(self):
        os.environ["WINEDLLOVERRIDES"] = self.old_overrides

    def plant(self, folder):
        for name in self.DLL_NAMES:
            shutil.copy(os.path.join(MARKER_DLLS, name), os.path.join(folder, name))
        for name in ("7za.exe", "7z.exe"):
            shutil.copy(MARKER_APP, os.path.join(folder, name))

    def markers(self, folder):
        found = [f for f in os.listdir(folder) if f.endswith(".loaded")]
        if os.path.exists(os.path.join(folder, "launched.txt")):
            found.append("launched.txt (a planted 7-Zip ran)")
        return found

    def test_planted_dlls_are_picked_up_by_a_program_that_does_not_guard(self):
        # The control: with these overrides, a bare-name load from the program's folder
        # takes the planted DLL. Without it the runs below would prove nothing.
        folder = os.path.join(self.work, "control")
        os.makedirs(folder)
        self.plant(folder)
        loader = os.path.join(folder, "loader.exe")
        shutil.copy(BARE_LOADER, loader)
        subprocess.run(["wine", loader, *self.DLL_NAMES], capture_output=True, timeout=120)
        loaded = sorted(f[:-len(".loaded")] for f in os.listdir(folder) if f.endswith(".loaded"))
        self.assertEqual(loaded, self.DLL_NAMES)

    def install_and_check(self, exe, folder):
        installer = self.start(exe)
        installer.click(130 + 160, 187 + 37)  # "Install Now"
        self.assertEqual(installer.wait_exit(), 0)
        marker = os.path.join(self.host_path(folder), "launched.txt")
        wait_for("the installed app's marker", lambda: os.path.isfile(marker))
        self.assertEqual(self.markers(os.path.dirname(exe)), [])

    def test_embedded_install_loads_and_runs_nothing_from_its_folder(self):
        folder = self.fresh_folder("C:\\tarvendo_e2e\\planted_embedded")
        exe = self.pack(folder)
        # Packed with the default extractor (7-Zip 26.03 and its 7z.dll) rather than the
        # e2e one: the codec library is the DLL a planted copy could replace.
        payload = os.path.join(self.work, "payload")
        cfg = os.path.join(self.work, "product.cfg")
        run([PACK, cfg, "--payload", payload, "--extractor", EXTRACTOR_EXE, "--stub", STUB, "-o", exe], timeout=120)
        self.plant(os.path.dirname(exe))
        self.install_and_check(exe, folder)

    def test_stub_archive_install_loads_and_runs_nothing_from_its_folder(self):
        folder = self.fresh_folder("C:\\tarvendo_e2e\\planted_stub")
        exe = self.pack_stub(folder)
        self.plant(os.path.dirname(exe))
        # The whole stub install (download, verification, unpacking with the installer's own
        # 7-Zip, copy), unattended: no planted DLL or 7-Zip may take part at any step.
        done = subprocess.run(["wine", exe, "/VERYSILENT"], stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=240)
        self.assertEqual(done.returncode, 0)
        self.assertTrue(os.path.isfile(os.path.join(self.host_path(folder), "data", "readme.txt")))
        self.assertEqual(self.markers(os.path.dirname(exe)), [])


if __name__ == "__main__":
    unittest.main()
