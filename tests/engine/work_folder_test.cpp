// The attempt folder: its access list, its name, the held files inside it, removal by
// handle, and the clean-up of folders left by killed installers.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include "engine/system/elevation.h"
#include "app/handles.h"
#include "engine/install/work_folder.h"
#include "tests/engine/engine_support.h"

using namespace enginetest;
using namespace tarvendo;

namespace {

// The access list that SDDL text gives, read back entry by entry through the real API.
struct ParsedAccessList {
  // Set only when the text converts and the descriptor yields its control bits and a present,
  // non-null DACL; a null DACL leaves this false.
  bool parsed = false;
  bool isProtected = false;
  // Each SID is kept in its string form, such as "S-1-5-18". An allow entry whose SID fails to
  // convert is left out of the list.
  std::vector<std::wstring> sids;  // of the allow entries, in order
  // Starts true, so an empty DACL still reports true. It is cleared by any entry that is not an
  // allow entry, whose mask is not FILE_ALL_ACCESS, or that lacks either inherit flag.
  bool allFullControlAndInherited = true;
};

ParsedAccessList Parse(const std::wstring& sddl) {
  ParsedAccessList result;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The API allocates the descriptor, and it is freed with LocalFree below. On bad text the
  // default result, with parsed false, comes back.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return result;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (GetSecurityDescriptorControl(descriptor, &control, &revision) &&
      GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present && dacl) {
    result.parsed = true;
    result.isProtected = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      ACCESS_ALLOWED_ACE* ace = nullptr;
      // Entries of any other type are not listed in sids, but they still fail the full-control
      // check.
      if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) {
        result.allFullControlAndInherited = false;
        continue;
      }
      wchar_t* text = nullptr;
      // SidStart is where the SID begins inside the entry. The text the API returns is
      // LocalAlloc'd, so it is freed right after being copied.
      if (ConvertSidToStringSidW(&ace->SidStart, &text)) {
        result.sids.push_back(text);
        LocalFree(text);
      }
      // Both flags must be set. For example, flags holding only OBJECT_INHERIT_ACE give (flags &
      // inherit) != inherit, and the check fails.
      const BYTE inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
      if (ace->Mask != FILE_ALL_ACCESS || (ace->Header.AceFlags & inherit) != inherit) {
        result.allFullControlAndInherited = false;
      }
    }
  }
  LocalFree(descriptor);
  return result;
}

// Opens with every share mode, so a failure reports the mode of whoever already holds the file
// rather than a clash with this caller. FILE_FLAG_BACKUP_SEMANTICS lets folders open too.
DWORD LastErrorOfOpen(const std::wstring& path, DWORD access) {
  UniqueHandle file(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return static_cast<bool>(file) ? ERROR_SUCCESS : GetLastError();
}

// A process that has already ended: its id names nobody now.
DWORD EndedProcessId() {
  // Kept in a writable array because CreateProcessW may write into its command line.
  wchar_t command[] = L"cmd.exe /c exit 0";
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    // 0 tells the caller that no process started; the test asserts against it.
    return 0;
  }
  // Waits up to 30 s for the child to exit. Closing both handles afterwards leaves nothing holding
  // the ended process object or its id.
  WaitForSingleObject(process.hProcess, 30000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return process.dwProcessId;
}

}  // namespace

TEST(AttemptFolderSddl, ProtectedAndOnlyTheAccountsThatMayRunTheAttempt) {
  struct Case {
    bool elevated;
    const wchar_t* sid;
    const wchar_t* expected;
  };
  // Elevated, only SYSTEM and Administrators get in, whatever the SID. Not elevated, a non-empty
  // SID adds a third entry, while an empty one adds none. "P" marks the DACL protected.
  const Case cases[] = {
      {true, L"S-1-5-21-1-2-3-1001", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
      {true, L"", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
      {false, L"S-1-5-21-1-2-3-1001", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-1-2-3-1001)"},
      {false, L"", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
  };
  for (const Case& c : cases) {
    // PrintToString quotes the SID, so a failing case with an empty SID still shows which one it
    // was.
    EXPECT_EQ(AttemptFolderSddl(c.elevated, c.sid), c.expected) << c.elevated << " " << testing::PrintToString(std::wstring(c.sid));
  }
  // What the system makes of the text for this process: protected, nothing for everyone
  // or for users at large, full control handed down to every file made inside.
  const std::wstring user = CurrentUserSid();
  // Without a SID the non-elevated case would lose its third entry and could not be told from the
  // elevated one.
  ASSERT_FALSE(user.empty());
  // S-1-5-18 and S-1-5-32-544 are the SIDs that the SDDL aliases SY and BA stand for, in the order
  // the text lists them.
  const std::pair<bool, std::vector<std::wstring>> parsedCases[] = {
      {true, {L"S-1-5-18", L"S-1-5-32-544"}},
      {false, {L"S-1-5-18", L"S-1-5-32-544", user}},
  };
  for (const auto& [elevated, sids] : parsedCases) {
    // The round trip checks what the system builds from the text, not only that the string
    // matches.
    const ParsedAccessList list = Parse(AttemptFolderSddl(elevated, user));
    ASSERT_TRUE(list.parsed) << elevated;
    EXPECT_TRUE(list.isProtected) << elevated;
    EXPECT_EQ(list.sids, sids) << elevated;
    EXPECT_TRUE(list.allFullControlAndInherited) << elevated;
  }
}

TEST(AttemptFolderOwner, OnlyTheInstallersOwnNamesGiveAProcessId) {
  // Only the lowercase prefix followed by exactly three non-empty all-digit fields is accepted,
  // and the first field must fit a DWORD. 4294967295 passes; 4294967296 overflows and yields 0,
  // like every other malformed name.
  const std::pair<const wchar_t*, DWORD> cases[] = {
      {L"tarvendo_1234_98765_0", 1234},
      {L"tarvendo_4294967295_1_2", 4294967295u},
      {L"tarvendo_4294967296_1_2", 0},  // beyond a process id
      {L"tarvendo_1234_98765", 0},
      {L"tarvendo_1234_98765_0_1", 0},
      {L"tarvendo_1234__0", 0},
      {L"tarvendo_12a4_1_0", 0},
      {L"tarvendo_e2e_x", 0},
      {L"tarvendo_dl_1234_5", 0},
      {L"Tarvendo_1234_1_0", 0},
      {L"other_1234_1_0", 0},
      {L"tarvendo_", 0},
  };
  for (auto [name, pid] : cases) EXPECT_EQ(AttemptFolderOwner(name), pid) << testing::PrintToString(std::wstring(name));
}

// (Wine keeps no access list on files: it derives one from the Unix mode bits, so the
// list on the created folder can only be read back on Windows.)
TEST(AttemptFolder, NamedForItsOwnerAndPinnedWhileItLives) {
  TestArea area;
  // Both forms are run because the access list the folder gets depends on elevation.
  for (const bool elevated : {true, false}) {
    SCOPED_TRACE(elevated ? "elevated" : "not elevated");
    std::wstring path;
    {
      AttemptFolder folder(elevated);
      ASSERT_TRUE(folder.ok());
      path = folder.path();
      // rfind(prefix, 0) == 0 is a starts-with test. The name must begin with temp, a separator,
      // kTempPrefix, this process id and an underscore.
      EXPECT_EQ(path.rfind(area.temp() + L"\\" + kTempPrefix + std::to_wstring(GetCurrentProcessId()) + L"_", 0), 0u);
      // Strips temp, its separator and the trailing backslash. For temp "C:\T" (4 chars) and path
      // "C:\T\tarvendo_1_2_3\" (20), this is substr(5, 14), which is "tarvendo_1_2_3".
      EXPECT_EQ(AttemptFolderOwner(path.substr(area.temp().size() + 1, path.size() - area.temp().size() - 2)),
                GetCurrentProcessId());
      EXPECT_EQ(folder.logFile(), path + L"setup.log");
      // Nobody can rename the folder away (or swap a link in) while the attempt runs.
      const std::wstring moved = area.Path(L"moved");
      EXPECT_FALSE(MoveFileW(path.c_str(), moved.c_str()));
      EXPECT_FALSE(Exists(moved));
      // A file left inside checks that the destructor at the end of this scope removes the
      // contents along with the folder.
      WriteTextFile(path + L"inside.txt", "x");
    }
    EXPECT_FALSE(Exists(path)) << "removed with its contents";
  }
}

TEST(HeldFile, WrittenFilesAreHeldAgainstWritersDeletersAndRenamers) {
  TestArea area;
  CreateDirectoryW(area.temp().c_str(), nullptr);
  const std::wstring path = area.Path(L"held.bin");
  // Bytes follow a non-repeating pattern, so a short, shifted or partial write fails the
  // comparison below.
  std::string content(300000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
  HeldFile held;
  ASSERT_TRUE(WriteHeldFile(path, content.data(), content.size(), held));
  EXPECT_TRUE(held.held());
  EXPECT_EQ(held.size(), content.size());

  // These opens share everything themselves, so a sharing violation means the held handle denies
  // write and delete sharing.
  EXPECT_EQ(LastErrorOfOpen(path, GENERIC_WRITE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(LastErrorOfOpen(path, DELETE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_FALSE(MoveFileW(path.c_str(), area.Path(L"renamed.bin").c_str()));
  WriteTextFile(area.Path(L"other.bin"), "other bytes");
  // Replacing the target needs delete access to it, which the hold also refuses.
  EXPECT_FALSE(MoveFileExW(area.Path(L"other.bin").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
      << "no swap by renaming another file over it";
  EXPECT_EQ(ReadFileBytes(path), content) << "readers (the extractor, the loader) still get in";

  // Once the handle is dropped the file behaves normally again, and deletion succeeds.
  held.Release();
  EXPECT_TRUE(DeleteFileW(path.c_str()));

  // A file already standing at the name is never written through.
  WriteTextFile(path, "planted");
  HeldFile second;
  EXPECT_FALSE(WriteHeldFile(path, content.data(), content.size(), second));
  EXPECT_FALSE(second.held());
  EXPECT_EQ(ReadFileBytes(path), "planted");

  // Holding refuses folders.
  HeldFile folder;
  // The refused folder leaves the same HeldFile object usable for a file hold straight after.
  EXPECT_FALSE(HoldFile(area.root(), folder));
  EXPECT_TRUE(HoldFile(path, folder));
}

TEST(RemoveFolderTree, RemovesEverythingByHandleEvenReadOnlyFiles) {
  TestArea area;
  const std::wstring root = area.Path(L"tree");
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW((root + L"\\a").c_str(), nullptr);
  CreateDirectoryW((root + L"\\a\\b").c_str(), nullptr);
  WriteTextFile(root + L"\\top.txt", "1");
  WriteTextFile(root + L"\\a\\b\\deep.txt", "2");
  WriteTextFile(root + L"\\a\\locked.txt", "3");
  // A read-only file cannot be removed by a plain DeleteFileW, so this checks the tree removal
  // copes with it.
  SetFileAttributesW((root + L"\\a\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);

  // The trailing backslash must be accepted as naming the same folder.
  EXPECT_TRUE(RemoveFolderTree(root + L"\\"));
  EXPECT_FALSE(Exists(root));
  EXPECT_TRUE(RemoveFolderTree(root)) << "a folder already gone is nothing left to do";
}

TEST(RemoveStaleAttemptFolders, RemovesOnlyFoldersOfEndedInstallers) {
  TestArea area;
  const std::wstring temp = area.temp() + L"\\";
  CreateDirectoryW(area.temp().c_str(), nullptr);
  const DWORD ended = EndedProcessId();
  // Without a real ended id, distinct from this process, the dead cases would name this process or
  // nobody known.
  ASSERT_NE(ended, 0u);
  ASSERT_NE(ended, GetCurrentProcessId());

  // A process that keeps running for the length of the test (started suspended).
  wchar_t command[] = L"cmd.exe /c exit 0";
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION running = {};
  // Suspended, the child never runs its exit command, so its id stays live until TerminateProcess
  // at the end.
  ASSERT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                             nullptr, &startup, &running));
  UniqueHandle runningProcess(running.hProcess);
  UniqueHandle runningThread(running.hThread);

  const std::wstring own = std::to_wstring(GetCurrentProcessId());
  const std::wstring live = std::to_wstring(running.dwProcessId);
  const std::wstring dead = std::to_wstring(ended);
  struct Case {
    std::wstring name;
    bool removed;
  };
  // Only well-formed names owned by an ended process are removed. This process, a live process and
  // malformed names with the dead id all survive.
  const Case cases[] = {
      {L"tarvendo_" + dead + L"_100_0", true},
      {L"tarvendo_" + dead + L"_100_1", true},
      {L"tarvendo_" + own + L"_100_0", false},
      {L"tarvendo_" + live + L"_100_0", false},
      {L"tarvendo_" + dead + L"_notes", false},
      {L"tarvendo_e2e_" + dead, false},
      {L"other_" + dead + L"_100_0", false},
  };
  for (const Case& c : cases) {
    CreateDirectoryW((temp + c.name).c_str(), nullptr);
    // Nested content makes the removal recurse rather than remove an empty folder.
    CreateDirectoryW((temp + c.name + L"\\extract").c_str(), nullptr);
    WriteTextFile(temp + c.name + L"\\extract\\file.txt", "left behind");
  }
  // A plain file under a valid stale name must be skipped because it is not a folder.
  WriteTextFile(temp + L"tarvendo_" + dead + L"_100_9", "a file of that name is no folder");

  // Only the two dead, well-formed folders count.
  EXPECT_EQ(RemoveStaleAttemptFolders(area.temp()), 2);
  for (const Case& c : cases) EXPECT_EQ(Exists(temp + c.name), !c.removed) << testing::PrintToString(c.name);
  EXPECT_TRUE(Exists(temp + L"tarvendo_" + dead + L"_100_9"));
  TerminateProcess(running.hProcess, 0);
}
