// The uninstall worker against a real installation folder, real links and Wine's
// registry: it removes what the installation made and nothing a user put in its way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/failure.h"
#include "app/run_log.h"
#include "app/text.h"
#include "engine/install/work_folder.h"
#include "engine/install/unattended_install.h"
#include "engine/system/system_integration.h"
#include "engine/uninstall/registry_cleanup.h"
#include "engine/uninstall/uninstall_record.h"
#include "engine/uninstall/uninstaller.h"
#include "tests/engine/engine_support.h"
#include "tests/support/unix_tools.h"

using namespace tarvendo;
using namespace enginetest;

namespace {

// Product entries are single subkeys directly below this key in HKEY_LOCAL_MACHINE.
constexpr wchar_t kUninstallBase[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::string Narrow(const std::wstring& text) { return testing::PrintToString(text); }

bool KeyExists(const std::wstring& path) {
  UniqueRegKey key;
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

std::wstring ReadText(const std::wstring& path, const wchar_t* name) {
  wchar_t buffer[512] = {};
  DWORD size = sizeof(buffer);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
    return L"<none>";
  }
  return buffer;
}

// Creates the whole key path, with any missing keys above it. The value size counts the
// terminating null, in bytes.
void WriteText(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  UniqueRegKey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// Every value and subkey name of a key, for before/after comparisons.
std::vector<std::wstring> KeyContents(const std::wstring& path) {
  // Values are listed first, then subkeys, each with a prefix so a value and a subkey of the same
  // name stay apart. Each enumeration stops at its first non-success, which includes a name longer
  // than the 256-character buffer.
  std::vector<std::wstring> names;
  UniqueRegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return names;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumValueW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(L"value " + std::wstring(name));
  }
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(L"key " + std::wstring(name));
  }
  return names;
}

// regKey sits two levels under TarvendoTests, so other tests can put a sibling beside it and check
// that the shared parent survives.
InstallerConfig ProductSettings(const std::wstring& folder) {
  InstallerConfig config;
  config.appName = L"Removal Test";
  config.appVersion = L"1.0";
  config.publisher = L"Tarvendo Tests";
  config.regKey = L"TarvendoTests\\RemovalTest";
  config.defaultDir = folder;
  config.uninstaller = true;
  return config;
}

// An installed product as an installation made before the list's hash was kept leaves it
// (files, list, record, entry), then changed by a user: a folder replaced by a link to a
// folder outside, lines appended to the list, a key of the product's own program below
// regKey, another product beside it. Without a hash the forged lines reach the removal
// routine, which must hold on its own.
TEST(Uninstall, NothingOutsideTheFolderGoesAndTheLogNamesTheLink) {
  TestArea area;
  const std::wstring inst = area.Path(L"inst");
  for (const wchar_t* folder : {L"inst", L"inst\\plugins", L"outside"}) {
    ASSERT_TRUE(CreateDirectoryW(area.Path(folder).c_str(), nullptr));
  }
  for (const wchar_t* file : {L"inst\\App.exe", L"inst\\plugins\\one.dll", L"inst\\uninstall.exe",
                              L"outside\\one.dll", L"outside\\kernel32.dll", L"outside\\forged.dll"}) {
    WriteTextFile(area.Path(file), "bytes");
  }
  const InstallerConfig config = ProductSettings(inst);
  std::wstring error;
  const std::vector<InstalledEntry> created = {{EntryKind::File, L"App.exe"},
                                               {EntryKind::Folder, L"plugins"},
                                               {EntryKind::File, L"plugins\\one.dll"},
                                               {EntryKind::File, L"uninstall.exe"}};
  // No StoreUninstallListHash call follows, so the list carries no stored hash and the lines
  // appended below are not caught by a hash check.
  ASSERT_TRUE(SaveUninstallList(inst, created, error)) << Narrow(error);
  WriteInstallRecord(inst, config.appName, config.appVersion, config.publisher, config.regKey);
  SYSTEMTIME date = {};
  // The size and the zeroed date do not matter here. The entry only has to exist so that its
  // removal can be checked.
  ASSERT_TRUE(WriteUninstallEntry(config, UninstallValues(config, inst, inst + L"\\App.exe", 5, date)));

  const std::wstring record = L"SOFTWARE\\" + config.regKey;
  // The installation never wrote this subkey, so removing the record's values must leave it.
  WriteText(record + L"\\Settings", L"Theme", L"dark");           // the product's program wrote this
  WriteText(L"SOFTWARE\\TarvendoTests\\Sibling", L"InstallDir", L"C:\\Sibling");  // another product

  // The user's changes.
  ASSERT_TRUE(RemoveFolderTree(inst + L"\\plugins"));
  testsupport::UnixLinks links;
  ASSERT_TRUE(links.Make(inst + L"\\plugins", area.Path(L"outside")));
  std::string list = ReadFileBytes(inst + L"\\uninstall.lst");
  // Whole CRLF lines appended after the existing ones: one reaches through the link, one climbs
  // out with "..".
  list += "F\tplugins\\kernel32.dll\r\nF\t..\\outside\\forged.dll\r\n";
  WriteTextFile(inst + L"\\uninstall.lst", list);

  const std::wstring logPath = area.Path(L"uninstall.log");
  {
    RunLog log;
    ASSERT_TRUE(OpenRunLog(log, logPath, error)) << Narrow(error);
    // This run removes the installation, as the checks below show.
    const UnattendedOutcome outcome = RunInstallWithoutWindow(config, log, nullptr, true);
    // Skipping a link does not fail the run.
    EXPECT_TRUE(outcome.success) << Narrow(FailureLogText(outcome.failure));
  }

  for (const wchar_t* file : {L"outside\\one.dll", L"outside\\kernel32.dll", L"outside\\forged.dll"}) {
    EXPECT_TRUE(Exists(area.Path(file))) << Narrow(file);
  }
  EXPECT_FALSE(Exists(inst + L"\\App.exe"));
  EXPECT_FALSE(Exists(inst + L"\\uninstall.lst"));
  const std::string logText = ReadFileBytes(logPath);
  EXPECT_NE(logText.find("Skipped a link, not followed: " + WideToUtf8(inst + L"\\plugins")), std::string::npos)
      << logText;

  // Registry: the record's values and the entry went, what others wrote stayed.
  EXPECT_EQ(ReadText(record, L"InstallDir"), L"<none>");
  EXPECT_EQ(ReadText(record + L"\\Settings", L"Theme"), L"dark");
  EXPECT_EQ(ReadText(L"SOFTWARE\\TarvendoTests\\Sibling", L"InstallDir"), L"C:\\Sibling");
  EXPECT_FALSE(KeyExists(UninstallKeyPath(config)));

  // Once the program's own key is gone too, the emptied keys go up to SOFTWARE.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, (record + L"\\Settings").c_str());
  EXPECT_TRUE(DeleteInstallRecord(config.regKey));
  EXPECT_FALSE(KeyExists(record));
  EXPECT_TRUE(KeyExists(L"SOFTWARE\\TarvendoTests"));  // the sibling is still there
  // Deletes the listed values, then walks up from Sibling removing each key that is now empty. The
  // walk stops below the base key, so SOFTWARE stays.
  EXPECT_TRUE(DeleteValuesThenEmptyKeys(L"SOFTWARE", L"TarvendoTests\\Sibling", {L"InstallDir"}));
  EXPECT_FALSE(KeyExists(L"SOFTWARE\\TarvendoTests"));
  EXPECT_TRUE(KeyExists(L"SOFTWARE"));
}

// Names that would put the entry on the Uninstall key itself, or below another key:
// nothing is written there and nothing is deleted from there.
TEST(Uninstall, AnEntryNameThatIsNotOneKeyIsNeverWrittenNorDeleted) {
  TestArea area;
  const std::wstring inst = area.Path(L"inst");
  ASSERT_TRUE(CreateDirectoryW(inst.c_str(), nullptr));
  // Two planted keys, another product's entry and a nested x\y, let the snapshots detect any write
  // or delete under the Uninstall key.
  WriteText(std::wstring(kUninstallBase) + L"\\TarvendoTests_OtherProduct", L"DisplayName", L"Other");
  WriteText(std::wstring(kUninstallBase) + L"\\x\\y", L"DisplayName", L"Nested");
  struct Case {
    const wchar_t* appName;
    const wchar_t* regKey;
  };
  // Empty, ".", ".." and names with a backslash or a slash as appName, plus a "." regKey, which
  // wins over a fine appName when the key name is built.
  const Case cases[] = {{L"", L""}, {L".", L""}, {L"..", L""}, {L"x\\y", L""}, {L"a/b", L""}, {L"Fine", L"."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(std::wstring(c.appName) + L" | " + c.regKey));
    InstallerConfig config = ProductSettings(inst);
    config.appName = c.appName;
    config.regKey = c.regKey;
    EXPECT_FALSE(IsUninstallKeyNameUsable(UninstallKeyName(config)));
    EXPECT_FALSE(UninstallerRefusal(config).empty());
    const std::vector<std::wstring> before = KeyContents(kUninstallBase);
    const std::vector<std::wstring> nestedBefore = KeyContents(std::wstring(kUninstallBase) + L"\\x\\y");

    std::wstring error;
    const std::wstring logPath = area.Path(L"install.log");
    {
      RunLog log;
      ASSERT_TRUE(OpenRunLog(log, logPath, error));
      Failure failure;
      // InstallUninstaller still returns true here: it logs that nothing was made and writes no
      // uninstall.exe.
      EXPECT_TRUE(InstallUninstaller(config, inst, nullptr, {}, failure, &log)) << Narrow(FailureLogText(failure));
    }
    EXPECT_NE(ReadFileBytes(logPath).find("No uninstaller and no Apps & features entry"), std::string::npos);
    EXPECT_FALSE(Exists(inst + L"\\uninstall.exe"));
    // With an unusable name, both writing and deleting return false.
    EXPECT_FALSE(WriteUninstallEntry(config, UninstallValues(config, inst, L"", 0, SYSTEMTIME{})));
    EXPECT_FALSE(DeleteUninstallEntry(config));
    EXPECT_EQ(KeyContents(kUninstallBase), before);
    EXPECT_EQ(KeyContents(std::wstring(kUninstallBase) + L"\\x\\y"), nestedBefore);
  }
  EXPECT_EQ(ReadText(std::wstring(kUninstallBase) + L"\\TarvendoTests_OtherProduct", L"DisplayName"), L"Other");
  // Removes the planted keys. Deleting the tree at x takes x\y with it.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kUninstallBase) + L"\\TarvendoTests_OtherProduct").c_str());
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kUninstallBase) + L"\\x").c_str());
}

// With the hash stored, a changed list is refused whole: nothing deleted, the record and
// the entry stay, the message says a reinstall repairs it; and a reinstall does not merge it.
TEST(Uninstall, AChangedListIsRefusedAndNeverMerged) {
  TestArea area;
  const std::wstring inst = area.Path(L"inst");
  ASSERT_TRUE(CreateDirectoryW(inst.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(area.Path(L"victim").c_str(), nullptr));
  WriteTextFile(inst + L"\\App.exe", "bytes");
  WriteTextFile(area.Path(L"victim\\data.txt"), "bytes");
  InstallerConfig config = ProductSettings(inst);
  config.regKey = L"TarvendoTests\\HashTest";
  std::wstring error;
  ASSERT_TRUE(SaveUninstallList(inst, {{EntryKind::File, L"App.exe"}}, error)) << Narrow(error);
  SYSTEMTIME date = {};
  ASSERT_TRUE(WriteUninstallEntry(config, UninstallValues(config, inst, inst + L"\\App.exe", 5, date)));
  // The hash is stored under the product's entry in the value named kListHashValueName, as its
  // deletion further down shows. Right after storing, the list checks as kMatches.
  ASSERT_TRUE(StoreUninstallListHash(config, inst));
  std::vector<InstalledEntry> entries;
  ASSERT_EQ(LoadCheckedUninstallList(config, inst, entries), ListCheck::kMatches);

  const std::string honest = ReadFileBytes(inst + L"\\uninstall.lst");
  // Any change to the list's bytes breaks the match. The appended line only has to be a
  // well-formed entry.
  WriteTextFile(inst + L"\\uninstall.lst", honest + "F\tdata.txt\r\n");
  EXPECT_EQ(LoadCheckedUninstallList(config, inst, entries), ListCheck::kChanged);
  const std::wstring logPath = area.Path(L"uninstall.log");
  {
    RunLog log;
    ASSERT_TRUE(OpenRunLog(log, logPath, error));
    // The run fails with kUninstallListChanged before anything is deleted, so the program, the
    // list and the entry are all still there afterwards.
    const UnattendedOutcome outcome = RunInstallWithoutWindow(config, log, nullptr, true);
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.failure.reason, FailureReason::kUninstallListChanged);
    EXPECT_NE(FailureText(outcome.failure, 3).find(L"Reinstall this version to repair it"),
              std::wstring::npos);
  }
  EXPECT_NE(ReadFileBytes(logPath).find("Reinstalling the same version repairs"), std::string::npos);
  EXPECT_TRUE(Exists(inst + L"\\App.exe"));
  EXPECT_TRUE(Exists(inst + L"\\uninstall.lst"));
  EXPECT_NE(ReadText(UninstallKeyPath(config), L"DisplayName"), L"<none>");

  // A reinstall writes a fresh list without the forged line, and its own hash.
  const UninstallerWriter writer = [](const std::wstring& path, std::wstring&) {
    return testsupport::WriteFileBytes(path, "uninstaller");
  };
  Failure failure;
  // The reinstall is given only the honest entry. The list read back also holds uninstall.exe, so
  // writing the uninstaller adds its own line. The changed list is replaced, not merged, and the
  // new hash matches.
  ASSERT_TRUE(InstallUninstaller(config, inst, writer, {{EntryKind::File, L"App.exe"}}, failure))
      << Narrow(FailureLogText(failure));
  ASSERT_EQ(LoadCheckedUninstallList(config, inst, entries), ListCheck::kMatches);
  EXPECT_EQ(entries, (std::vector<InstalledEntry>{{EntryKind::File, L"App.exe"}, {EntryKind::File, L"uninstall.exe"}}));

  // A missing value (an older installation) is accepted.
  ASSERT_EQ(RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, UninstallKeyPath(config).c_str(), kListHashValueName),
            ERROR_SUCCESS);
  EXPECT_EQ(LoadCheckedUninstallList(config, inst, entries), ListCheck::kNoHashStored);
  // Removes the test's entry, so no key is left for later runs.
  EXPECT_TRUE(DeleteUninstallEntry(config));
  EXPECT_FALSE(KeyExists(UninstallKeyPath(config)));
}

// A shortcut line is accepted only as appName plus .lnk, matched in any case, sitting directly in
// one of the given folders (a trailing separator on a folder is fine). Subfolders, other names or
// extensions, ".." parts, other folders and bare names are refused. With an empty appName, the
// name ".lnk" is refused too.
TEST(Uninstall, AShortcutLineCountsOnlyAsTheProductsLinkInAShortcutFolder) {
  const std::vector<std::wstring> folders = {L"C:\\Users\\me\\Desktop", L"C:\\Users\\Public\\Desktop\\",
                                             L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"};
  struct Case {
    const wchar_t* link;
    bool accepted;
  };
  const Case cases[] = {
      {L"C:\\Users\\me\\Desktop\\Acme Notes.lnk", true},
      {L"c:\\users\\me\\desktop\\ACME NOTES.LNK", true},
      {L"C:\\Users\\Public\\Desktop\\Acme Notes.lnk", true},
      {L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Acme Notes.lnk", true},
      {L"C:\\Users\\me\\Desktop\\Other.lnk", false},
      {L"C:\\Users\\me\\Desktop\\Acme Notes.exe", false},
      {L"C:\\Users\\me\\Desktop\\sub\\Acme Notes.lnk", false},
      {L"C:\\Windows\\System32\\Acme Notes.lnk", false},
      {L"C:\\Users\\me\\Desktop\\..\\Acme Notes.lnk", false},
      {L"Acme Notes.lnk", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsShortcutLineAccepted(c.link, L"Acme Notes", folders), c.accepted) << Narrow(c.link);
  }
  EXPECT_FALSE(IsShortcutLineAccepted(L"C:\\Users\\me\\Desktop\\.lnk", L"", folders));
}

}  // namespace
