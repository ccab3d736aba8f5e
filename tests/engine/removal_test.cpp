// The removal routine against real files and real links (Unix symbolic links, which
// Wine lists as reparse points: the stand-in for a junction).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/uninstall/removal.h"
#include "tests/engine/engine_support.h"
#include "tests/support/unix_tools.h"

using namespace tarvendo;
using namespace enginetest;

namespace {

std::string Narrow(const std::wstring& text) { return testing::PrintToString(text); }

// inst\ holds the installation; outside\ and outside_empty\ stand for C:\Windows\System32:
// nothing there may go. inst\linked, inst\linked_empty and inst\linked_file.dll are links
// a user put in place of installed entries.
class RemovalFolder : public testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* folder : {L"inst", L"inst\\sub", L"inst\\sub\\deep", L"inst\\emptydir", L"outside",
                                  L"outside_empty"}) {
      ASSERT_TRUE(CreateDirectoryW(area.Path(folder).c_str(), nullptr)) << Narrow(folder);
    }
    for (const wchar_t* file : {L"inst\\a.txt", L"inst\\readonly.txt", L"inst\\sub\\b.txt",
                                L"inst\\sub\\deep\\c.txt", L"outside\\victim.dll"}) {
      WriteTextFile(area.Path(file), "bytes");
    }
    SetFileAttributesW(area.Path(L"inst\\readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(links.Make(area.Path(L"inst\\linked"), area.Path(L"outside")));
    ASSERT_NE(GetFileAttributesW(area.Path(L"inst\\linked").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    ASSERT_TRUE(links.Make(area.Path(L"inst\\linked_empty"), area.Path(L"outside_empty")));
    ASSERT_TRUE(links.Make(area.Path(L"inst\\linked_file.dll"), area.Path(L"outside\\victim.dll")));
    std::wstring error;
    ASSERT_TRUE(OpenRemovalRoot(area.Path(L"inst"), root, error)) << Narrow(error);
  }

  void ExpectOutsideUntouched() {
    EXPECT_TRUE(Exists(area.Path(L"outside\\victim.dll")));
    EXPECT_TRUE(Exists(area.Path(L"outside_empty")));
  }

  TestArea area;
  testsupport::UnixLinks links;  // goes before the area
  RemovalRoot root;
};

TEST(ListedPath, EveryPartIsChecked) {
  struct Case {
    const wchar_t* path;
    bool safe;
  };
  const Case cases[] = {
      {L"App.exe", true},
      {L"data\\sub\\file.txt", true},
      {L"Ünïcode 名前.txt", true},
      {L"..\\..\\Windows\\System32\\kernel32.dll", false},
      {L"sub\\..\\..\\x", false},
      {L"sub\\.\\x", false},
      {L".", false},
      {L"..", false},
      {L"", false},
      {L"\\Windows\\win.ini", false},
      {L"\\\\server\\share\\x", false},
      {L"C:\\boot.ini", false},
      {L"C:x", false},
      {L"App.exe:stream", false},
      {L"sub\\\\x", false},
      {L"sub\\", false},
      {L"sub/../../x", false},
      {L"*.dll", false},
      {L"a\x01" L"b", false},
      {L"..data", true},  // a name that only starts with dots is a name
  };
  for (const Case& c : cases) EXPECT_EQ(IsListedPathSafe(c.path), c.safe) << Narrow(c.path);
}

TEST_F(RemovalFolder, EntriesGoLinksAndPathsOutsideStay) {
  struct Case {
    const wchar_t* relative;
    RemovalOutcome outcome;
    const wchar_t* reported;  // the path the result names, relative to the test area
    bool goneAfter;           // the entry's own path no longer exists
  };
  const Case cases[] = {
      {L"a.txt", RemovalOutcome::kRemoved, L"inst\\a.txt", true},
      {L"readonly.txt", RemovalOutcome::kRemoved, L"inst\\readonly.txt", true},
      {L"sub\\deep\\c.txt", RemovalOutcome::kRemoved, L"inst\\sub\\deep\\c.txt", true},
      {L"emptydir", RemovalOutcome::kRemoved, L"inst\\emptydir", true},
      {L"missing.txt", RemovalOutcome::kMissing, L"inst\\missing.txt", true},
      {L"sub", RemovalOutcome::kNotEmpty, L"inst\\sub", false},
      {L"..\\outside\\victim.dll", RemovalOutcome::kUnsafePath, L"inst\\..\\outside\\victim.dll", false},
      // Through a link on the way: the link is named, nothing behind it is touched.
      {L"linked\\victim.dll", RemovalOutcome::kLink, L"inst\\linked", false},
      // The links themselves: under Wine an open reaches the target, so they stay.
      {L"linked", RemovalOutcome::kLink, L"inst\\linked", false},
      {L"linked_empty", RemovalOutcome::kLink, L"inst\\linked_empty", false},
      // Wine lists a link to a file as a plain file: its handle's final path gives it away.
      {L"linked_file.dll", RemovalOutcome::kOutside, L"inst\\linked_file.dll", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.relative));
    const RemovalResult result = RemoveInsideFolder(root, c.relative);
    EXPECT_EQ(result.outcome, c.outcome) << Narrow(RemovalLogText(result));
    EXPECT_EQ(result.path, area.Path(c.reported));
    EXPECT_EQ(!Exists(area.Path(L"inst\\") + c.relative), c.goneAfter);
    ExpectOutsideUntouched();
  }
  EXPECT_TRUE(Exists(area.Path(L"inst\\sub\\b.txt")));
}

TEST_F(RemovalFolder, TheFolderItselfMustNotBeALink) {
  RemovalRoot linkedRoot;
  std::wstring error;
  EXPECT_FALSE(OpenRemovalRoot(area.Path(L"inst\\linked"), linkedRoot, error));
  EXPECT_NE(error.find(L"link"), std::wstring::npos) << Narrow(error);
  // A trailing separator names the same folder.
  RemovalRoot plain;
  ASSERT_TRUE(OpenRemovalRoot(area.Path(L"inst\\sub\\"), plain, error)) << Narrow(error);
  EXPECT_EQ(plain.folder, area.Path(L"inst\\sub"));
  EXPECT_EQ(RemoveInsideFolder(plain, L"b.txt").outcome, RemovalOutcome::kRemoved);
  EXPECT_FALSE(Exists(area.Path(L"inst\\sub\\b.txt")));
}

}  // namespace
