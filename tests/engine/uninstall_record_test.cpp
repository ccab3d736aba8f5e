/*
 * Tests the uninstall list's text format and the values of the Apps & features entry, all in
 * memory. FormatUninstallList and ParseUninstallList must round-trip entries, keep the whole lines
 * of a cut-short write, refuse text without the header, and drop any line whose path could leave
 * the folder. UninstallKeyName and UninstallValues build the entry from an InstallerConfig.
 * IsInsideFolder decides whether a shortcut target lies below the installation folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/uninstall/uninstall_record.h"
#include "engine/uninstall/uninstaller.h"

using namespace tarvendo;

TEST(UninstallList, RoundTripAndCutShortWrites) {
  const std::vector<InstalledEntry> entries = {
      {EntryKind::Folder, L"."},
      {EntryKind::File, L"App.exe"},
      {EntryKind::Folder, L"data"},
      {EntryKind::File, L"data\\Ünïcode 名前.txt"},
      {EntryKind::Shortcut, L"C:\\Users\\me\\Desktop\\App.lnk"},
  };
  const std::string text = FormatUninstallList(entries);
  std::vector<InstalledEntry> parsed;
  ASSERT_TRUE(ParseUninstallList(text, parsed));
  EXPECT_EQ(parsed, entries);

  // A write cut in the middle of the last line keeps the whole lines before it.
  const std::string cut = text.substr(0, text.size() - 5);
  ASSERT_TRUE(ParseUninstallList(cut, parsed));
  EXPECT_EQ(parsed, std::vector<InstalledEntry>(entries.begin(), entries.end() - 1));

  struct Refused {
    const char* name;
    std::string text;
  };
  // Text without a complete header line is refused as a whole, even when its entry lines are well
  // formed.
  const Refused refused[] = {{"empty", ""}, {"header cut", "Tarvendo uninst"}, {"someone else's file", "F\tApp.exe\r\n"}};
  for (const Refused& r : refused) EXPECT_FALSE(ParseUninstallList(r.text, parsed)) << r.name;
}

// With a valid header, unsafe lines are dropped one by one rather than refusing the list. Parent
// parts, a drive, a leading separator, an unknown kind letter and a folder that resolves above the
// root all go, and only kept.txt remains.
TEST(UninstallList, NeverAPathOutsideTheFolder) {
  const std::string text =
      "Tarvendo uninstall list 1\r\nF\t..\\..\\Windows\\win.ini\r\nF\tC:\\boot.ini\r\nF\t\\root.txt\r\n"
      "X\tunknown.txt\r\nF\tkept.txt\r\nD\tsub\\..\\..\r\n";
  std::vector<InstalledEntry> parsed;
  ASSERT_TRUE(ParseUninstallList(text, parsed));
  EXPECT_EQ(parsed, (std::vector<InstalledEntry>{{EntryKind::File, L"kept.txt"}}));
}

TEST(UninstallEntry, KeyNameAndEveryValue) {
  InstallerConfig config;
  config.appName = L"Acme Notes";
  config.appVersion = L"2.4.1";
  config.publisher = L"Acme Labs";
  config.regKey = L"Acme\\Notes";
  // With regKey set, the key name is regKey with each backslash turned into an underscore. Without
  // it, appName is used as is, space included.
  EXPECT_EQ(UninstallKeyName(config), L"Acme_Notes");
  EXPECT_EQ(UninstallKeyPath(config), L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme_Notes");
  InstallerConfig noKey = config;
  noKey.regKey.clear();
  EXPECT_EQ(UninstallKeyName(noKey), L"Acme Notes");

  SYSTEMTIME date = {};
  date.wYear = 2026;
  date.wMonth = 3;
  date.wDay = 9;
  // The arguments are the folder, the icon path, the size in bytes and the date. The uninstall
  // commands quote uninstall.exe inside the folder. InstallDate is eight digits: year, then
  // zero-padded month and day. The order of the values is checked by index.
  const auto values = UninstallValues(config, L"C:\\Apps\\Notes", L"C:\\Apps\\Notes\\Notes.exe", 1025, date);
  struct Expected {
    const wchar_t* name;
    DWORD type;
    std::wstring text;
    DWORD number;
  };
  const std::vector<Expected> expected = {
      {L"DisplayName", REG_SZ, L"Acme Notes", 0},
      {L"DisplayVersion", REG_SZ, L"2.4.1", 0},
      {L"Publisher", REG_SZ, L"Acme Labs", 0},
      {L"InstallLocation", REG_SZ, L"C:\\Apps\\Notes", 0},
      {L"DisplayIcon", REG_SZ, L"C:\\Apps\\Notes\\Notes.exe", 0},
      {L"UninstallString", REG_SZ, L"\"C:\\Apps\\Notes\\uninstall.exe\" /UNINSTALL", 0},
      {L"QuietUninstallString", REG_SZ, L"\"C:\\Apps\\Notes\\uninstall.exe\" /UNINSTALL /VERYSILENT", 0},
      {L"EstimatedSize", REG_DWORD, L"", 2},  // 1025 bytes: rounded up to 2 KB
      {L"InstallDate", REG_SZ, L"20260309", 0},
      {L"NoModify", REG_DWORD, L"", 1},
      {L"NoRepair", REG_DWORD, L"", 1},
  };
  ASSERT_EQ(values.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(values[i].name, expected[i].name);
    EXPECT_EQ(values[i].type, expected[i].type);
    // A string is compared only for REG_SZ values and a number only for REG_DWORD, so the unused
    // field of each value is never checked.
    if (expected[i].type == REG_SZ) EXPECT_EQ(values[i].text, expected[i].text);
    if (expected[i].type == REG_DWORD) EXPECT_EQ(values[i].number, expected[i].number);
  }
}

// The match ignores case. The folder itself is not inside it, and Notes2 is not inside Notes even
// though its text starts the same. A trailing separator on the folder changes no result.
TEST(UninstallShortcut, OnlyATargetInsideTheFolderCounts) {
  struct Case {
    const wchar_t* target;
    bool inside;
  };
  const Case cases[] = {
      {L"C:\\Apps\\Notes\\Notes.exe", true},  {L"c:\\apps\\notes\\bin\\Notes.exe", true},
      {L"C:\\Apps\\Notes", false},            {L"C:\\Apps\\Notes2\\Notes.exe", false},
      {L"D:\\Elsewhere\\Notes.exe", false},   {L"", false},
  };
  for (const Case& c : cases) {
    // The pointer difference gives the failing case's index.
    EXPECT_EQ(IsInsideFolder(c.target, L"C:\\Apps\\Notes"), c.inside) << static_cast<int>(&c - cases);
    EXPECT_EQ(IsInsideFolder(c.target, L"C:\\Apps\\Notes\\"), c.inside);
  }
}
