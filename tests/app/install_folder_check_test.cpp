// Which install folders are accepted, and what an accepted one looks like in /DIR="...".
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "app/folder_rules.h"
#include "app/handles.h"
#include "app/install_folder.h"
#include "app/install_path.h"
#include "app/localization.h"

using namespace tarvendo;

namespace {

// The Windows-folder list for the judge: a folder equal to or anywhere below an entry is refused,
// while C:\WindowsApps is not below it.
const std::vector<std::wstring> kWindows = {L"C:\\Windows"};
// These folders are refused only when the path is one of them, compared without regard to case or
// a final backslash; C:\Users\Ann\Apps\Notes lies below C:\Users\Ann yet is accepted.
const std::vector<std::wstring> kSystemFolders = {L"C:\\Program Files", L"C:\\Program Files (x86)", L"C:\\ProgramData",
                                                  L"C:\\Users", L"C:\\Users\\Ann", L"C:\\Users\\Ann\\Desktop"};

// Returns the current path of a CSIDL folder, or empty text if the call fails, since the buffer
// starts zeroed.
std::wstring ShellFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer);
  return buffer;
}

// Verdicts are compared as names so a failing EXPECT_STREQ prints words; "?" marks a value outside
// the enumeration.
const char* Name(FolderVerdict verdict) {
  switch (verdict) {
    case FolderVerdict::kAccepted: return "accepted";
    case FolderVerdict::kNotFullyQualified: return "not fully qualified";
    case FolderVerdict::kBadCharacter: return "bad character";
    case FolderVerdict::kQuoteAtEnd: return "quote at the end";
    case FolderVerdict::kStream: return "stream colon";
    case FolderVerdict::kDevicePath: return "device path";
    case FolderVerdict::kDeviceName: return "device name";
    case FolderVerdict::kDotOrSpaceAtEnd: return "dot or space at the end";
    case FolderVerdict::kUnresolved: return "unresolved reference";
    case FolderVerdict::kTooLong: return "too long";
    case FolderVerdict::kDriveRoot: return "drive root";
    case FolderVerdict::kWindowsFolder: return "Windows folder";
    case FolderVerdict::kSystemFolder: return "system folder";
    case FolderVerdict::kThroughFile: return "file in the way";
    case FolderVerdict::kMissingDrive: return "missing drive";
  }
  return "?";
}

// Every verdict but kAccepted, for tests that must visit each refusal.
constexpr FolderVerdict kEveryRefusal[] = {
    FolderVerdict::kNotFullyQualified, FolderVerdict::kBadCharacter,  FolderVerdict::kQuoteAtEnd,
    FolderVerdict::kStream,            FolderVerdict::kDevicePath,    FolderVerdict::kDeviceName,
    FolderVerdict::kDotOrSpaceAtEnd,   FolderVerdict::kUnresolved,    FolderVerdict::kTooLong,
    FolderVerdict::kDriveRoot,         FolderVerdict::kWindowsFolder, FolderVerdict::kSystemFolder,
    FolderVerdict::kThroughFile,       FolderVerdict::kMissingDrive,
};

// Facts of a folder whose nearest existing step is a folder and that resolves to itself
// unless told otherwise.
FolderFacts Facts(const std::wstring& full, const std::wstring& resolved = L"",
                  NearestKind nearest = NearestKind::kFolder) {
  // resolved defaults to full, so a case names it only when a short name or link leads elsewhere.
  return {full, {resolved.empty() ? full : resolved, nearest}, kWindows, kSystemFolders};
}

// A drive letter this system does not have.
std::wstring MissingDrive() {
  // Bit 0 of the mask is A, so Q is bit 16; the first letter from Q to Y with its bit clear comes
  // back as a root such as "Q:\", or empty text if all are in use.
  const DWORD drives = GetLogicalDrives();
  for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter) {
    if (!(drives & (1u << (letter - L'A')))) return std::wstring(1, letter) + L":\\";
  }
  return {};
}

}  // namespace

TEST(JudgeInstallFolder, TableOfFoldersAndVerdicts) {
  const std::wstring longest = L"C:\\" + std::wstring(256, L'a');  // 259 characters
  struct Case {
    std::wstring typed;
    std::wstring full;  // what GetFullPathNameW gives
    FolderVerdict verdict;
    std::wstring resolved = L"";  // the final path when it differs from `full`
    NearestKind nearest = NearestKind::kFolder;
  };
  // Full qualification is judged on the typed text: "C:Notes", "\Notes" and ".\Notes" are refused
  // though their full paths are absolute. Length is judged on the full path: 259 characters pass,
  // 260 are refused, and "C:\a\..\" plus 258 letters is refused because its full form has 261.
  // Resolving ".." can turn a folder into a drive root or move it under the Windows folder, and a
  // share root counts as a drive root.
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
      {L"C:\\Apps\\Notes:stream", L"C:\\Apps\\Notes:stream", FolderVerdict::kStream},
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
      // As the system sees it: a short name or a link is judged by where it leads.
      {L"C:\\PROG~FBU", L"C:\\PROG~FBU", FolderVerdict::kSystemFolder, L"C:\\Program Files"},
      {L"C:\\PROG~FBU\\Notes", L"C:\\PROG~FBU\\Notes", FolderVerdict::kAccepted, L"C:\\Program Files\\Notes"},
      {L"C:\\PROG~BDQ", L"C:\\PROG~BDQ", FolderVerdict::kSystemFolder, L"C:\\ProgramData"},
      {L"C:\\winlink\\Notes", L"C:\\winlink\\Notes", FolderVerdict::kWindowsFolder, L"C:\\Windows\\Notes"},
      {L"D:\\rootlink", L"D:\\rootlink", FolderVerdict::kDriveRoot, L"E:\\"},
      {L"C:\\Apps\\Notes", L"C:\\Apps\\Notes", FolderVerdict::kAccepted, L"\\\\server\\share\\Apps\\Notes"},
      // What stands in the way on the disk.
      {L"C:\\Apps\\readme.txt\\Notes", L"C:\\Apps\\readme.txt\\Notes", FolderVerdict::kThroughFile, L"",
       NearestKind::kFile},
      {L"Q:\\Notes", L"Q:\\Notes", FolderVerdict::kMissingDrive, L"", NearestKind::kNone},
      {L"\\\\nowhere\\share\\Notes", L"\\\\nowhere\\share\\Notes", FolderVerdict::kMissingDrive, L"",
       NearestKind::kNone},
      // A system folder is refused before the missing drive is: it says more.
      {L"C:\\Windows\\Notes", L"C:\\Windows\\Notes", FolderVerdict::kWindowsFolder, L"", NearestKind::kNone},
  };
  // Every case goes through JudgeInstallFolder with facts built from its own paths, so no disk is
  // read.
  for (const Case& c : cases) {
    const FolderCheck check =
        JudgeInstallFolder(c.typed, FolderOrigin::kTyped, Facts(c.full, c.resolved, c.nearest));
    EXPECT_STREQ(Name(check.verdict), Name(c.verdict)) << testing::PrintToString(c.typed);
    // An accepted folder reports the resolved path when one is given: the PROG~FBU\Notes case must
    // report C:\Program Files\Notes.
    if (check.verdict == FolderVerdict::kAccepted) {
      EXPECT_EQ(check.finalPath, c.resolved.empty() ? c.full : c.resolved) << testing::PrintToString(c.typed);
    } else {
      EXPECT_TRUE(check.folder.empty()) << "a refused folder must not reach the install";
    }
  }
}

// Each refusal has a text in every language; acceptance has none.
TEST(FolderVerdictKey, EveryRefusalHasATranslatedText) {
  // kAccepted has no key, since there is nothing to tell the person.
  EXPECT_TRUE(FolderVerdictKey(FolderVerdict::kAccepted).empty());
  for (FolderVerdict verdict : kEveryRefusal) {
    const std::wstring key(FolderVerdictKey(verdict));
    ASSERT_FALSE(key.empty()) << Name(verdict);
    for (int language = 1; language < kLanguageCount; ++language) {
      int index = language;
      // A result equal to the key shows the language had no text for it.
      const std::wstring text = localize(index, L"auto", key);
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
  // CSIDL_PROFILE is the user's own profile folder, refused like C:\Users\Ann in the table.
  EXPECT_STREQ(Name(CheckInstallFolder(ShellFolder(CSIDL_PROFILE)).verdict), "system folder");
  // The first three characters of the Program Files path are its drive root, such as "C:\".
  EXPECT_STREQ(Name(CheckInstallFolder(programFiles.substr(0, 3)).verdict), "drive root");
  EXPECT_STREQ(Name(CheckInstallFolder(L"relative\\Notes").verdict), "not fully qualified");

  // The forms add a final backslash, "Tarvendo\.." with a doubled backslash, and spaces in a
  // drive-root path; each must come out as a folder that splits as one argument.
  for (const std::wstring& typed : {programFiles + L"\\Tarvendo Notes", programFiles + L"\\Tarvendo Notes\\",
                                    programFiles + L"\\Tarvendo\\..\\Tarvendo Notes\\\\",
                                    programFiles.substr(0, 3) + L"a b\\c d"}) {
    const FolderCheck check = CheckInstallFolder(typed);
    ASSERT_STREQ(Name(check.verdict), "accepted") << testing::PrintToString(typed);
    EXPECT_NE(check.folder.back(), L'\\') << "a final backslash would escape the closing quote";
    // The command line a setup program sees, split the way programs split it.
    const std::wstring line = L"setup.exe /DIR=\"" + check.folder + L"\" /LOG=\"x.log\"";
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(args, nullptr);
    // Three arguments means the quotes around the folder paired up and /LOG= stayed a separate
    // argument.
    ASSERT_EQ(count, 3) << testing::PrintToString(line);
    EXPECT_EQ(std::wstring(args[1]), L"/DIR=" + check.folder);
    LocalFree(args);
  }
  // Normalising removes "Tarvendo\.." and the final backslash from the folder handed on.
  EXPECT_EQ(CheckInstallFolder(programFiles + L"\\Tarvendo\\..\\Tarvendo Notes\\").folder,
            programFiles + L"\\Tarvendo Notes");
}

// The rules on the text alone, with the part each refusal names.
TEST(JudgeFolderText, OddInputsAndTheirOwnVerdicts) {
  struct Case {
    std::wstring text;
    FolderOrigin origin;
    FolderVerdict verdict;
    std::wstring part;
  };
  const FolderOrigin typed = FolderOrigin::kTyped;
  const FolderOrigin settings = FolderOrigin::kSettings;
  const FolderOrigin dir = FolderOrigin::kCommandLine;
  // Origin changes two rules: {PF} or %VAR% references are refused only from settings, and a
  // trailing \" is kQuoteAtEnd only from the command line, kBadCharacter otherwise. A device name
  // matches the name before the first dot, blanks included, so "aux .x" is refused while CONSOLE,
  // COM10 and Con-Tools.2 are not. "." and ".." parts are not trailing-dot faults. A stream or
  // quote refusal names the whole text as its part.
  const Case cases[] = {
      {L"C:\\Apps\\Notes", settings, FolderVerdict::kAccepted, L""},
      {L"\\\\server\\share\\Notes", dir, FolderVerdict::kAccepted, L""},
      // Devices, in any part, with or without an extension.
      {L"C:\\CON", typed, FolderVerdict::kDeviceName, L"CON"},
      {L"C:\\NUL", dir, FolderVerdict::kDeviceName, L"NUL"},
      {L"C:\\COM1", typed, FolderVerdict::kDeviceName, L"COM1"},
      {L"C:\\Apps\\con.txt", typed, FolderVerdict::kDeviceName, L"con.txt"},
      {L"C:\\Apps\\Lpt9.log\\Notes", typed, FolderVerdict::kDeviceName, L"Lpt9.log"},
      {L"C:\\Apps\\aux .x", typed, FolderVerdict::kDeviceName, L"aux .x"},
      {L"C:\\Apps\\COM\u00B9", typed, FolderVerdict::kDeviceName, L"COM\u00B9"},
      {L"C:\\Apps\\CONOUT$", typed, FolderVerdict::kDeviceName, L"CONOUT$"},
      {L"CON", settings, FolderVerdict::kDeviceName, L"CON"},
      {L"C:\\Apps\\CONSOLE", typed, FolderVerdict::kAccepted, L""},
      {L"C:\\Apps\\COM10", typed, FolderVerdict::kAccepted, L""},
      {L"C:\\Apps\\nul_files", typed, FolderVerdict::kAccepted, L""},
      {L"C:\\Apps\\Con-Tools.2", typed, FolderVerdict::kAccepted, L""},
      // Parts the system would silently shorten.
      {L"C:\\Apps\\Notes.", typed, FolderVerdict::kDotOrSpaceAtEnd, L"Notes."},
      {L"C:\\Apps \\Notes", dir, FolderVerdict::kDotOrSpaceAtEnd, L"Apps "},
      {L"C:\\Apps\\...", typed, FolderVerdict::kDotOrSpaceAtEnd, L"..."},
      {L"C:\\Apps\\..\\Notes\\.\\x", typed, FolderVerdict::kAccepted, L""},
      // ':' past the drive letter, whatever follows it.
      {L"C:\\Acme\\D:\\x", settings, FolderVerdict::kStream, L"C:\\Acme\\D:\\x"},
      {L"C:\\Acme:stream", settings, FolderVerdict::kStream, L"C:\\Acme:stream"},
      {L"C:\\Acme\\:", typed, FolderVerdict::kStream, L"C:\\Acme\\:"},
      // Forms that pass the system's own checks by.
      {L"\\\\?\\C:\\Acme", typed, FolderVerdict::kDevicePath, L"\\\\?\\"},
      {L"\\\\.\\C:\\Acme", dir, FolderVerdict::kDevicePath, L"\\\\.\\"},
      {L"//?/C:/Acme", typed, FolderVerdict::kDevicePath, L"//?/"},
      {L"\\??\\C:\\Acme", typed, FolderVerdict::kDevicePath, L"\\??\\"},
      // References nothing replaced: refused in defaultDir, ordinary characters elsewhere.
      {L"{Unknown}\\Acme", settings, FolderVerdict::kUnresolved, L"{Unknown}"},
      {L"%NOSUCHVAR%\\Acme", settings, FolderVerdict::kUnresolved, L"%NOSUCHVAR%"},
      {L"C:\\Apps\\{PF}\\Acme", settings, FolderVerdict::kUnresolved, L"{PF}"},
      {L"C:\\Apps\\{PF}\\Acme", typed, FolderVerdict::kAccepted, L""},
      {L"C:\\Apps\\%TEMP%\\Acme", dir, FolderVerdict::kAccepted, L""},
      {L"C:\\100% sure\\50% off", settings, FolderVerdict::kAccepted, L""},
      {L"C:\\Apps\\{}\\%%", settings, FolderVerdict::kAccepted, L""},
      // The \" of a quoted /DIR= that ends in a backslash.
      {L"C:\\Acme\\\"", dir, FolderVerdict::kQuoteAtEnd, L"C:\\Acme\\\""},
      {L"C:\\Acme\\\"", typed, FolderVerdict::kBadCharacter, L"\""},
      {L"C:\\Ac\"me", dir, FolderVerdict::kBadCharacter, L"\""},
      {L"", settings, FolderVerdict::kNotFullyQualified, L""},
      {L"relative\\Notes", dir, FolderVerdict::kNotFullyQualified, L""},
  };
  // Each text is judged alone, with no full path or disk facts involved.
  for (const Case& c : cases) {
    const FolderTextVerdict verdict = JudgeFolderText(c.text, c.origin);
    EXPECT_STREQ(Name(verdict.verdict), Name(c.verdict)) << testing::PrintToString(c.text);
    EXPECT_EQ(verdict.part, c.part) << testing::PrintToString(c.text);
  }
}

// The walk up a path ends on any text: at most one question per part plus one for the root.
TEST(FindExistingAncestor, EndsOnOddPathsWithinThePartsPlusOne) {
  // The predicate answers yes only for the listed steps; found is where the walk stopped, and rest
  // is the parts below it.
  struct Case {
    std::wstring path;
    std::vector<std::wstring> existing;  // what the predicate answers yes to
    std::wstring found;                  // empty: nothing found
    std::wstring rest;
    size_t parts;                        // parts below the root
  };
  // 300 "\p" parts under C:, so a walk asking more than once per part would push asked past the
  // bound.
  const std::wstring deep = L"C:" + [] {
    std::wstring text;
    for (int i = 0; i < 300; ++i) text += L"\\p";
    return text;
  }();
  // Separators are collapsed and rest is rebuilt with backslashes, so "C:/Apps//Notes/" gives
  // "Apps\Notes". A step is asked without its final backslash except at a root such as "C:\". ".."
  // parts are steps like any other and stay in rest. A path whose root is not recognised, such as
  // "\\server", finds nothing.
  const Case cases[] = {
      {L"C:\\Acme\\D:\\x", {L"C:\\"}, L"C:\\", L"Acme\\D:\\x", 3},
      {L"C:\\Acme\\D:\\x", {L"C:\\", L"C:\\Acme", L"C:\\Acme\\D:"}, L"C:\\Acme\\D:", L"x", 3},
      {L"%PROGRAMFILES%\\%PROGRAMFILES%\\Acme", {}, L"", L"", 3},
      {L"{ProgramFiles}\\{ProgramFiles}\\Acme", {L"{ProgramFiles}"}, L"{ProgramFiles}", L"{ProgramFiles}\\Acme", 3},
      {L"", {L""}, L"", L"", 0},
      {L"\\\\\\\\", {}, L"", L"", 0},
      {L"C:", {L"C:"}, L"C:", L"", 0},
      {L"C:\\\\\\", {L"C:\\"}, L"C:\\", L"", 0},
      {L"C:\\Apps\\", {L"C:\\Apps"}, L"C:\\Apps", L"", 1},
      {L"C:/Apps//Notes/", {L"C:/"}, L"C:/", L"Apps\\Notes", 2},
      {L"\\\\server\\share\\a\\b", {L"\\\\server\\share"}, L"\\\\server\\share", L"a\\b", 2},
      {L"\\\\server", {}, L"", L"", 0},
      {L"\\\\?\\C:\\x", {L"\\\\?\\C:"}, L"\\\\?\\C:", L"x", 1},
      {L"..\\..\\..", {}, L"", L"", 3},
      {L"C:\\a\\..\\..\\..\\b", {L"C:\\"}, L"C:\\", L"a\\..\\..\\..\\b", 5},
      {L":", {}, L"", L"", 1},
      {L"\\", {L"\\"}, L"\\", L"", 0},
      {deep, {L"C:\\"}, L"C:\\", deep.substr(3), 300},
      {deep, {}, L"", L"", 300},
  };
  for (const Case& c : cases) {
    size_t asked = 0;
    // asked counts every question, so the bound is checked even when nothing exists.
    const AncestorSplit split = FindExistingAncestor(c.path, [&](const std::wstring& step) {
      ++asked;
      for (const std::wstring& existing : c.existing) {
        if (existing == step) return true;
      }
      return false;
    });
    const std::string label = testing::PrintToString(c.path.substr(0, 40));
    // At most one question per part plus one for the root: the 300-part path may cost 301.
    EXPECT_LE(asked, c.parts + 1) << label;
    EXPECT_EQ(split.found, !c.found.empty()) << label;
    EXPECT_EQ(split.existing, c.found) << label;
    EXPECT_EQ(split.rest, c.rest) << label;
  }
}

// Short names, files in the way and missing drives on this system's disk.
TEST(CheckInstallFolder, JudgesTheFolderAsTheSystemSeesIt) {
  const std::wstring programFiles = ShellFolder(CSIDL_PROGRAM_FILES);
  const std::wstring commonData = ShellFolder(CSIDL_COMMON_APPDATA);
  ASSERT_FALSE(programFiles.empty());
  for (const std::wstring& folder : {programFiles, commonData}) {
    wchar_t shortName[MAX_PATH] = {};
    // The test stops unless the system gives a short name that differs from the long one.
    ASSERT_GT(GetShortPathNameW(folder.c_str(), shortName, MAX_PATH), 0u);
    ASSERT_NE(std::wstring(shortName), folder) << "the system gives this folder no short name";
    // The short name is judged by the long folder it names, so Program Files and ProgramData are
    // still refused.
    EXPECT_STREQ(Name(CheckInstallFolder(shortName, FolderOrigin::kCommandLine).verdict), "system folder");
    const FolderCheck below = CheckInstallFolder(std::wstring(shortName) + L"\\Not Yet\\Made");
    ASSERT_STREQ(Name(below.verdict), "accepted");
    // The folder handed on keeps the typed short form, while finalPath carries the long one with
    // the not-yet-made tail as typed.
    EXPECT_EQ(below.folder, std::wstring(shortName) + L"\\Not Yet\\Made");
    EXPECT_EQ(below.finalPath, folder + L"\\Not Yet\\Made") << "the final path names the long folder";
    // IsSameFolder matches across the short and long forms and ignores case.
    EXPECT_TRUE(IsSameFolder(below.folder, folder + L"\\not yet\\MADE"));
  }
  EXPECT_FALSE(IsSameFolder(programFiles + L"\\A", programFiles + L"\\B"));

  // A file where a folder must be: nothing could be created below it.
  wchar_t temp[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
  const std::wstring file = std::wstring(temp) + L"tarvendo_folder_check.txt";
  {
    // The file is closed when created leaves scope, so the later checks and DeleteFileW see no
    // open handle.
    UniqueHandle created(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(created);
  }
  // Neither the file itself nor any path through it can become a folder.
  EXPECT_STREQ(Name(CheckInstallFolder(file).verdict), "file in the way");
  EXPECT_STREQ(Name(CheckInstallFolder(file + L"\\Notes\\x").verdict), "file in the way");
  DeleteFileW(file.c_str());
  // Once the file is gone, the same path passes, since the walk now stops at the temp folder.
  EXPECT_STREQ(Name(CheckInstallFolder(file + L"\\Notes\\x").verdict), "accepted");
  // The temp folder itself is expected to be refused as a system folder.
  EXPECT_STREQ(Name(CheckInstallFolder(std::wstring(temp)).verdict), "system folder");

  const std::wstring missing = MissingDrive();
  // Stops the test only if Q through Y are all in use.
  ASSERT_FALSE(missing.empty());
  EXPECT_STREQ(Name(CheckInstallFolder(missing + L"Apps\\Notes", FolderOrigin::kCommandLine).verdict),
               "missing drive");
  // The shape that once sent the walk round for ever, and the device names the full path hides.
  EXPECT_STREQ(Name(CheckInstallFolder(programFiles.substr(0, 3) + L"Acme\\D:\\x", FolderOrigin::kSettings).verdict),
               "stream colon");
  // con.txt is refused by the name before its extension.
  EXPECT_STREQ(Name(CheckInstallFolder(programFiles.substr(0, 3) + L"Apps\\con.txt").verdict), "device name");
}

// What the person reads and what the log says, and how a run without a window ends.
TEST(FolderRefusal, TextsLogLinesAndExitCodes) {
  // Only the verdict and the part are set; the part fills the text's {part} placeholder.
  FolderCheck device{FolderVerdict::kDeviceName, L"", L"", L"con.txt"};
  const std::wstring german = FolderRefusalText(LanguageFromCode(L"de"), L"auto", device);
  EXPECT_NE(german.find(L"con.txt"), std::wstring::npos) << "the text names the part";
  EXPECT_EQ(german.find(L"{part}"), std::wstring::npos);
  EXPECT_NE(german, FolderRefusalText(LanguageFromCode(L"en"), L"auto", device));

  // The log line names the folder, the origin as the /DIR= switch it came from, the check, and the
  // part in single quotes.
  const std::wstring line = FolderRefusalLogLine(L"C:\\Apps\\con.txt", FolderOrigin::kCommandLine, device);
  EXPECT_NE(line.find(L"C:\\Apps\\con.txt"), std::wstring::npos);
  EXPECT_NE(line.find(L"/DIR="), std::wstring::npos);
  EXPECT_NE(line.find(L"device name check"), std::wstring::npos);
  EXPECT_NE(line.find(L"'con.txt'"), std::wstring::npos);
  const FolderCheck windows{FolderVerdict::kWindowsFolder};
  // Only a refused installed folder gets a log line that mentions uninstalling; the same refusal
  // from settings does not.
  EXPECT_NE(FolderRefusalLogLine(L"C:\\Windows\\A", FolderOrigin::kInstalled, windows).find(L"uninstall"),
            std::wstring::npos);
  EXPECT_EQ(FolderRefusalLogLine(L"C:\\Windows\\A", FolderOrigin::kSettings, windows).find(L"uninstall"),
            std::wstring::npos);
  // Every refusal must give some log line, even with no part and a one-letter path.
  for (FolderVerdict verdict : kEveryRefusal) {
    EXPECT_FALSE(FolderRefusalLogLine(L"X", FolderOrigin::kTyped, {verdict}).empty()) << Name(verdict);
  }

  // Without a window, a bad /DIR= ends the run with 1, while a bad folder from settings or from an
  // earlier install ends it with 4.
  EXPECT_EQ(FolderRefusalExitCode(FolderOrigin::kCommandLine), 1);
  EXPECT_EQ(FolderRefusalExitCode(FolderOrigin::kSettings), 4);
  EXPECT_EQ(FolderRefusalExitCode(FolderOrigin::kInstalled), 4);
}
