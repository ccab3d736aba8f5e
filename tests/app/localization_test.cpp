/*
 * Tests language selection and text lookup. DetectLanguageFrom maps a language setting code, or
 * failing that a Windows UI language id, to a column index of the string table, and Localize reads
 * a key's text from that column. An index of 0 means not chosen yet: Localize then detects it from
 * the setting and writes it back through its reference argument. The table tests pin each row's
 * key order, require all twelve texts per row, and require column 0 to match English column 3.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/localization.h"

using namespace tarvendo;

namespace {
constexpr LANGID kEnglishUs = 0x0409;
}

TEST(Language, CodesFromSetting) {
  // Codes match only in these exact forms; the system id passed is German, so getting the listed
  // index instead of 4 shows the code decided.
  const std::vector<std::pair<std::wstring, int>> cases = {
      {L"zh-CN", 1}, {L"zh", 1}, {L"zh-TW", 2}, {L"en", 3}, {L"de", 4},  {L"fr", 5},
      {L"ja", 6},    {L"it", 7}, {L"ru", 8},    {L"tr", 9}, {L"ar", 10}, {L"pl", 11},
  };
  for (const auto& [code, index] : cases) {
    // A German system must not matter when the code is known.
    EXPECT_EQ(DetectLanguageFrom(code, 0x0407), index) << std::string(code.begin(), code.end());
  }
}

TEST(Language, UnknownCodesFallToSystemLanguage) {
  // Case variants, regional forms and unlisted languages count as unknown, so each falls back to
  // the French system id and gives 5, as "auto" does.
  const std::vector<std::wstring> unknown = {L"auto", L"", L"Auto", L"DE", L"de-DE", L"zh-HK", L"pt", L"en-US"};
  for (const std::wstring& code : unknown) {
    EXPECT_EQ(DetectLanguageFrom(code, 0x040C), 5) << std::string(code.begin(), code.end());
  }
}

TEST(Language, UserInterfaceLanguageIds) {
  // Region does not change the result here except for Chinese, where only Taiwan gives
  // Traditional; unlisted languages and id 0 give English.
  const std::vector<std::pair<LANGID, int>> cases = {
      {0x0407, 4},  // German (Germany)
      {0x0807, 4},  // German (Switzerland)
      {0x040C, 5},  // French
      {0x0C0C, 5},  // French (Canada)
      {0x0404, 2},  // Chinese (Taiwan): Traditional
      {0x0C04, 1},  // Chinese (Hong Kong): Simplified, only Taiwan maps to Traditional
      {0x1404, 1},  // Chinese (Macao)
      {0x0804, 1},  // Chinese (PRC)
      {0x0411, 6},  // Japanese
      {0x0410, 7},  // Italian
      {0x0419, 8},  // Russian
      {0x041F, 9},  // Turkish
      {0x0401, 10}, // Arabic (Saudi Arabia)
      {0x0C01, 10}, // Arabic (Egypt)
      {0x0415, 11}, // Polish
      {0x0416, 3},  // Portuguese (Brazil): English
      {0x0816, 3},  // Portuguese (Portugal)
      {0x0409, 3},  // English
      {0x0000, 3},
  };
  // std::hex prints the failing id in the same hex form as the table.
  for (const auto& [id, index] : cases) EXPECT_EQ(DetectLanguageFrom(L"auto", id), index) << std::hex << id;
}

TEST(Localize, KnownAndUnknownKeys) {
  struct Case {
    int language;
    const wchar_t* key;
    const wchar_t* expected;
  };
  // Indices 12 and 40 lie past the last column and read column 1; an unknown key, including the
  // empty one, comes back unchanged as the text.
  const std::vector<Case> cases = {
      {3, L"Install", L"Install Now"},
      {4, L"Install", L"Jetzt installieren"},
      {5, L"Close", L"Fermer"},
      {1, L"Complete", L"安装成功"},
      {2, L"OpenDir", L"開啟資料夾"},
      {6, L"Hide", L"非表示"},
      {8, L"Launch", L"Запустить"},
      {9, L"AddPath", L"PATH'e ekle"},
      {10, L"And", L"و"},
      {11, L"Failed", L"Instalacja nieudana"},
      {7, L"WaitHint", L"L'installazione è quasi completata, attendere prego..."},
      {12, L"Install", L"立即安装"},  // out of range takes column 1
      {40, L"Done", L"安装完成"},
      {3, L"networkunstable", L"networkunstable"},  // keys are case-sensitive
      {4, L"NoSuchKey", L"NoSuchKey"},
      {3, L"", L""},
  };
  for (const Case& c : cases) {
    int index = c.language;
    EXPECT_EQ(Localize(index, L"auto", c.key), c.expected) << c.language;
    // A nonzero index, even out of range, is left as passed; only 0 triggers detection.
    EXPECT_EQ(index, c.language);
  }
}

TEST(Localize, ZeroIndexIsDetectedFirst) {
  int index = 0;
  // With index 0 and setting "de", detection gives 4 and stores it in index before the German text
  // is read.
  std::wstring text = Localize(index, L"de", L"Install");
  EXPECT_EQ(index, 4);
  EXPECT_EQ(text, L"Jetzt installieren");
}

TEST(StringTable, EveryRowHasTwelveTexts) {
  const auto& table = StringTable();
  const std::vector<std::wstring> order = {
      L"Install",    L"Custom",   L"Language",   L"Path",        L"Settings",  L"Shortcut",
      L"AutoStart",  L"AddPath",  L"Installing", L"Hide",        L"Preparing", L"Downloading",
      L"Extracting", L"CopyFiles", L"Finishing", L"Launching",   L"Complete",  L"WaitHint",
      L"NetworkUnstable", L"InstallIncomplete", L"Done", L"Launch", L"Reinstall", L"OpenDir",
      L"Close",      L"Failed",   L"Privacy",    L"License",     L"Legal",     L"And",
      L"DownloadVerificationFailed", L"InsecureDownloadUrl", L"NotEnoughSpace",
      L"DiskSpaceShort", L"FileInUse", L"FolderOthersCanChange", L"UninstallListChanged", L"WorkerNotStarted",
      L"TempFolderUnwritable", L"PackageCorrupted",
      L"ExtractionFailed", L"CopyFailed", L"DownloadUrlMissing", L"DownloadTooSmall", L"SetupNotStarted",
      L"UninstallerNotWritten", L"UninstallListMissing", L"CannotRemove", L"UninstallButton", L"UninstallQuestion", L"UninstallWaitHint",
      L"UninstallDone", L"UninstallRemoved", L"UninstallFailed", L"UninstallRetry", L"FolderNotFull", L"FolderBadCharacter", L"FolderTooLong", L"FolderDriveRoot", L"FolderSystem",
      L"FolderQuoteAtEnd", L"FolderStream", L"FolderDevicePath", L"FolderDeviceName", L"FolderDotOrSpace",
      L"FolderUnresolved", L"FolderThroughFile", L"FolderMissingDrive", L"LogUnwritable",
      L"Browse", L"OK", L"ExitPrompt", L"IdleReminder", L"WindowFailed"};
  // Row order is pinned, so a new key must appear here at the same position it takes in the table.
  ASSERT_EQ(table.size(), order.size());
  for (size_t row = 0; row < table.size(); ++row) {
    EXPECT_EQ(table[row].key, order[row]);
    for (size_t col = 0; col < 12; ++col) {
      ASSERT_NE(table[row].texts[col], nullptr);
      EXPECT_GT(std::wstring(table[row].texts[col]).size(), 0u) << row << "," << col;
    }
    // Column 0, the Auto slot, must repeat the English text of column 3.
    EXPECT_EQ(std::wstring(table[row].texts[0]), std::wstring(table[row].texts[3])) << "column 0 is English";
  }
}

TEST(StringTable, DisplayNamesInListOrder) {
  const auto& names = LanguageDisplayNames();
  const std::vector<std::wstring> expected = {L"Auto",   L"简体中文", L"繁體中文", L"English", L"Deutsch", L"Français",
                                              L"日本語", L"Italiano", L"Русский",  L"Türkçe",  L"العربية", L"Polski"};
  // Display names follow the index order that DetectLanguageFrom returns, for example 4 is Deutsch
  // and 11 is Polski.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(names[i], expected[i]);
}

TEST(Language, SystemDetectionFollowsTheUserInterfaceLanguage) {
  // Whatever locale Wine runs in, the system path and the table path agree.
  EXPECT_EQ(DetectLanguage(L"auto"), DetectLanguageFrom(L"auto", GetUserDefaultUILanguage()));
  // A known code ignores the system language, so this holds on any host.
  EXPECT_EQ(DetectLanguage(L"pl"), 11);
  (void)kEnglishUs;
}
