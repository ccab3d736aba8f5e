// Which install folders are accepted, and what an accepted one looks like in /DIR="...".
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "app/install_path.h"
#include "app/localization.h"

using namespace tarvendo;

namespace {

const wchar_t kWindows[] = L"C:\\Windows";
const std::vector<std::wstring> kSystemFolders = {L"C:\\Program Files", L"C:\\Program Files (x86)", L"C:\\ProgramData",
                                                  L"C:\\Users", L"C:\\Users\\Ann", L"C:\\Users\\Ann\\Desktop"};

std::wstring ShellFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer);
  return buffer;
}

const char* Name(FolderVerdict verdict) {
  switch (verdict) {
    case FolderVerdict::kAccepted: return "accepted";
    case FolderVerdict::kNotFullyQualified: return "not fully qualified";
    case FolderVerdict::kBadCharacter: return "bad character";
    case FolderVerdict::kTooLong: return "too long";
    case FolderVerdict::kDriveRoot: return "drive root";
    case FolderVerdict::kWindowsFolder: return "Windows folder";
    case FolderVerdict::kSystemFolder: return "system folder";
  }
  return "?";
}

}  // namespace

TEST(JudgeInstallFolder, TableOfFoldersAndVerdicts) {
  const std::wstring longest = L"C:\\" + std::wstring(256, L'a');  // 259 characters
  struct Case {
    std::wstring typed;
    std::wstring full;  // what GetFullPathNameW gives
    FolderVerdict verdict;
  };
  const Case cases[] = {
      {L"C:\\Program Files\\Tarvendo Notes", L"C:\\Program Files\\Tarvendo Notes", FolderVerdict::kAccepted},
      {L"D:\\Apps\\Notes\\", L"D:\\Apps\\Notes\\", FolderVerdict::kAccepted},
      {L"c:/tools/notes", L"c:\\tools\\notes", FolderVerdict::kAccepted},
      {L"\\\\server\\share\\Notes", L"\\\\server\\share\\Notes", FolderVerdict::kAccepted},
      {L"C:\\Users\\Ann\\Apps\\Notes", L"C:\\Users\\Ann\\Apps\\Notes", FolderVerdict::kAccepted},
      {L"C:\\WindowsApps\\Notes", L"C:\\WindowsApps\\Notes", FolderVerdict::kAccepted},
      {longest, longest, FolderVerdict::kAccepted},
      {longest + L"b", longest + L"b", FolderVerdict::kTooLong},
      {L"C:\\a\\..\\" + std::wstring(258, L'b'), L"C:\\" + std::wstring(258, L'b'), FolderVerdict::kTooLong},
      {L"Notes", L"C:\\current\\Notes", FolderVerdict::kNotFullyQualified},
      {L"C:Notes", L"C:\\current\\Notes", FolderVerdict::kNotFullyQualified},
      {L"\\Notes", L"C:\\Notes", FolderVerdict::kNotFullyQualified},
      {L".\\Notes", L"C:\\current\\Notes", FolderVerdict::kNotFullyQualified},
      {L"", L"", FolderVerdict::kNotFullyQualified},
      {L"C:\\Program Files\\\"Notes", L"C:\\Program Files\\\"Notes", FolderVerdict::kBadCharacter},
      {L"C:\\Apps\\No<tes>", L"C:\\Apps\\No<tes>", FolderVerdict::kBadCharacter},
      {L"C:\\Apps\\a|b", L"C:\\Apps\\a|b", FolderVerdict::kBadCharacter},
      {L"C:\\Apps\\what?", L"C:\\Apps\\what?", FolderVerdict::kBadCharacter},
      {L"C:\\Apps\\*", L"C:\\Apps\\*", FolderVerdict::kBadCharacter},
      {L"C:\\Apps\\Notes:stream", L"C:\\Apps\\Notes:stream", FolderVerdict::kBadCharacter},
      {L"C:\\Apps\\line\nbreak", L"C:\\Apps\\line\nbreak", FolderVerdict::kBadCharacter},
      {L"C:\\Apps\\tab\there", L"C:\\Apps\\tab\there", FolderVerdict::kBadCharacter},
      {L"C:\\", L"C:\\", FolderVerdict::kDriveRoot},
      {L"C:\\Apps\\..", L"C:\\", FolderVerdict::kDriveRoot},
      {L"\\\\server\\share", L"\\\\server\\share", FolderVerdict::kDriveRoot},
      {L"\\\\server\\share\\", L"\\\\server\\share\\", FolderVerdict::kDriveRoot},
      {L"C:\\Windows", L"C:\\Windows", FolderVerdict::kWindowsFolder},
      {L"c:\\windows\\", L"c:\\windows\\", FolderVerdict::kWindowsFolder},
      {L"C:\\Windows\\System32\\Notes", L"C:\\Windows\\System32\\Notes", FolderVerdict::kWindowsFolder},
      {L"C:\\Apps\\..\\Windows\\Notes", L"C:\\Windows\\Notes", FolderVerdict::kWindowsFolder},
      {L"C:\\Program Files", L"C:\\Program Files", FolderVerdict::kSystemFolder},
      {L"C:\\PROGRAM FILES\\", L"C:\\PROGRAM FILES\\", FolderVerdict::kSystemFolder},
      {L"C:\\Program Files (x86)", L"C:\\Program Files (x86)", FolderVerdict::kSystemFolder},
      {L"C:\\ProgramData", L"C:\\ProgramData", FolderVerdict::kSystemFolder},
      {L"C:\\Users", L"C:\\Users", FolderVerdict::kSystemFolder},
      {L"C:\\Users\\Ann", L"C:\\Users\\Ann", FolderVerdict::kSystemFolder},
      {L"C:\\Users\\Ann\\Desktop", L"C:\\Users\\Ann\\Desktop", FolderVerdict::kSystemFolder},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(Name(JudgeInstallFolder(c.typed, c.full, kWindows, kSystemFolders)), Name(c.verdict))
        << testing::PrintToString(c.typed);
  }
}

// Each refusal has a text in every language; acceptance has none.
TEST(FolderVerdictKey, EveryRefusalHasATranslatedText) {
  EXPECT_TRUE(FolderVerdictKey(FolderVerdict::kAccepted).empty());
  for (FolderVerdict verdict : {FolderVerdict::kNotFullyQualified, FolderVerdict::kBadCharacter, FolderVerdict::kTooLong,
                                FolderVerdict::kDriveRoot, FolderVerdict::kWindowsFolder, FolderVerdict::kSystemFolder}) {
    const std::wstring key(FolderVerdictKey(verdict));
    ASSERT_FALSE(key.empty()) << Name(verdict);
    for (int language = 1; language < kLanguageCount; ++language) {
      int index = language;
      const std::wstring text = Localize(index, L"auto", key);
      EXPECT_NE(text, key) << Name(verdict) << " in language " << language;
      EXPECT_FALSE(text.empty());
    }
  }
}

// This system's own folders, and what an accepted folder gives on a setup command line.
TEST(CheckInstallFolder, RealFoldersAndTheSetupCommandLine) {
  const std::wstring windows = ShellFolder(CSIDL_WINDOWS);
  const std::wstring programFiles = ShellFolder(CSIDL_PROGRAM_FILES);
  ASSERT_FALSE(windows.empty());
  ASSERT_FALSE(programFiles.empty());
  EXPECT_STREQ(Name(CheckInstallFolder(windows).verdict), "Windows folder");
  EXPECT_STREQ(Name(CheckInstallFolder(windows + L"\\System32\\Notes").verdict), "Windows folder");
  EXPECT_STREQ(Name(CheckInstallFolder(programFiles).verdict), "system folder");
  EXPECT_STREQ(Name(CheckInstallFolder(ShellFolder(CSIDL_PROFILE)).verdict), "system folder");
  EXPECT_STREQ(Name(CheckInstallFolder(programFiles.substr(0, 3)).verdict), "drive root");
  EXPECT_STREQ(Name(CheckInstallFolder(L"relative\\Notes").verdict), "not fully qualified");

  for (const std::wstring& typed : {programFiles + L"\\Tarvendo Notes", programFiles + L"\\Tarvendo Notes\\",
                                    programFiles + L"\\Tarvendo\\..\\Tarvendo Notes\\\\", std::wstring(L"D:\\a b\\c d")}) {
    const FolderCheck check = CheckInstallFolder(typed);
    ASSERT_STREQ(Name(check.verdict), "accepted") << testing::PrintToString(typed);
    EXPECT_NE(check.folder.back(), L'\\') << "a final backslash would escape the closing quote";
    // The command line a setup program sees, split the way programs split it.
    const std::wstring line = L"setup.exe /DIR=\"" + check.folder + L"\" /LOG=\"x.log\"";
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(args, nullptr);
    ASSERT_EQ(count, 3) << testing::PrintToString(line);
    EXPECT_EQ(std::wstring(args[1]), L"/DIR=" + check.folder);
    LocalFree(args);
  }
  EXPECT_EQ(CheckInstallFolder(programFiles + L"\\Tarvendo\\..\\Tarvendo Notes\\").folder,
            programFiles + L"\\Tarvendo Notes");
}
