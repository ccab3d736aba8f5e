// Discovery of the installed program and the shell link, on real folders of Wine's file system.
#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>

#include "engine/system/system_integration.h"
#include "tests/engine/engine_support.h"

using namespace enginetest;
using namespace tarvendo;

namespace {

void MakeLayout(const TestArea& area, const std::vector<std::wstring>& files) {
  for (const std::wstring& file : files) {
    const std::wstring path = area.Path(L"app\\" + file);
    SHCreateDirectoryExW(nullptr, path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
    WriteTextFile(path, "x");
  }
  // Makes app exist even when no file was listed. When the loop already created it, this call
  // fails and the failure is ignored.
  CreateDirectoryW(area.Path(L"app").c_str(), nullptr);
}

std::wstring Relative(const TestArea& area, const std::wstring& found) {
  const std::wstring base = area.Path(L"app\\");
  if (found.empty()) return L"<none>";
  return found.rfind(base, 0) == 0 ? found.substr(base.size()) : L"<outside> " + found;
}

}  // namespace

// Exclusion words match in any case (SERVICE.EXE) and anywhere inside the file name (MyUpdater,
// CrashReporter). Folder parts never count. C:/update/App.exe stays allowed, so a forward slash
// also ends the folder part.
TEST(IsExcludedExecutable, ExclusionWordsAnywhereInTheFileNameOnly) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"C:\\App\\unins000.exe", true},     {L"C:\\App\\Setup.exe", true},
      {L"C:\\App\\MyUpdater.exe", true},    {L"C:\\App\\CrashReporter.exe", true},
      {L"C:\\App\\QtWebEngineProcess.exe", true}, {L"C:\\App\\helper64.exe", true},
      {L"C:\\App\\SERVICE.EXE", true},      {L"C:\\App\\App.exe", false},
      {L"C:\\Setup Files\\App.exe", false},  // the folder is not looked at
      {L"C:/update/App.exe", false},        {L"App.exe", false},
      {L"", false},
  };
  for (const auto& [path, excluded] : cases) {
    EXPECT_EQ(IsExcludedExecutable(path), excluded) << testing::PrintToString(std::wstring(path));
  }
}

TEST(FindMainExecutable, FolderLayouts) {
  struct Case {
    const char* name;
    std::vector<std::wstring> files;
    int depth;
    std::wstring expected;
  };
  const std::vector<Case> cases = {
      {"excluded names around the program", {L"unins000.exe", L"Setup.exe", L"App.exe"}, 0, L"App.exe"},
      {"only an updater", {L"MyUpdater.exe"}, 2, L"<none>"},
      {"a name that is only the extension", {L".exe", L"readme.txt"}, 2, L"<none>"},
      {"upper-case extension", {L"APP.EXE"}, 0, L"APP.EXE"},
      {"not an executable", {L"app.exe.txt", L"app.exe\\inner.txt"}, 2, L"<none>"},
      {"depth 1 finds bin", {L"bin\\app.exe"}, 1, L"bin\\app.exe"},
      {"depth 0 does not", {L"bin\\app.exe"}, 0, L"<none>"},
      {"files win over subfolders", {L"aaa\\first.exe", L"zzz.exe"}, 1, L"zzz.exe"},
      {"excluded at the top, program below", {L"uninstall.exe", L"bin\\tool.exe"}, 1, L"bin\\tool.exe"},
      {"three levels down, depth 2", {L"a\\b\\c\\deep.exe"}, 2, L"<none>"},
      {"three levels down, depth 3", {L"a\\b\\c\\deep.exe"}, 3, L"a\\b\\c\\deep.exe"},
      {"negative depth", {L"App.exe"}, -1, L"<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh area so that files from earlier layouts cannot be found.
    TestArea area;
    MakeLayout(area, c.files);
    EXPECT_EQ(Relative(area, FindMainExecutable(area.Path(L"app"), c.depth)), c.expected);
  }
  // Checks the folder text after the table. With a trailing backslash the result is still
  // app\App.exe. With a trailing forward slash the name is appended directly, with no second
  // separator. A missing folder or an empty folder text gives an empty string.
  TestArea area;
  MakeLayout(area, {L"App.exe"});
  EXPECT_EQ(Relative(area, FindMainExecutable(area.Path(L"app\\"), 0)), L"App.exe");
  EXPECT_EQ(FindMainExecutable(area.Path(L"app/"), 0), area.Path(L"app/App.exe"));
  EXPECT_EQ(FindMainExecutable(area.Path(L"missing"), 2), L"");
  EXPECT_EQ(FindMainExecutable(L"", 2), L"");
}

// A configured exeName that exists is taken as is, even when its name would be excluded. Otherwise
// discovery runs with depth 2: a\b\Found.exe is found, a\b\c\Found.exe is not. A name that fails
// the inside-folder check is dropped before any lookup, so discovery decides even if the file
// exists.
TEST(ResolveLaunchTarget, ConfiguredNameFirstThenDiscoveryTwoLevelsDeep) {
  struct Case {
    const char* name;
    std::vector<std::wstring> files;
    const wchar_t* exeName;
    std::wstring expected;
  };
  const std::vector<Case> cases = {
      {"configured name present", {L"Another.exe", L"bin\\Main.exe"}, L"bin\\Main.exe", L"bin\\Main.exe"},
      {"configured name even when excluded", {L"Setup.exe"}, L"Setup.exe", L"Setup.exe"},
      {"configured name missing", {L"Found.exe"}, L"Main.exe", L"Found.exe"},
      {"no configured name", {L"sub\\Found.exe"}, L"", L"sub\\Found.exe"},
      {"two levels down", {L"a\\b\\Found.exe"}, L"Main.exe", L"a\\b\\Found.exe"},
      {"three levels down", {L"a\\b\\c\\Found.exe"}, L"Main.exe", L"<none>"},
      // A configured name that could leave the folder is not used, even when it would
      // find a file: discovery takes over.
      {"name with ..", {L"Found.exe", L"sub\\Other.exe"}, L"sub\\..\\sub\\Other.exe", L"Found.exe"},
      {"name with a leading separator", {L"Found.exe", L"sub\\Other.exe"}, L"\\sub\\Other.exe", L"Found.exe"},
      {"name with a drive", {L"Found.exe", L"sub\\Other.exe"}, L"C:sub\\Other.exe", L"Found.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestArea area;
    MakeLayout(area, c.files);
    // Only exeName is set. Every other setting keeps its default, so nothing else in the config
    // steers the choice.
    InstallerConfig config;
    config.exeName = c.exeName;
    EXPECT_EQ(Relative(area, ResolveLaunchTarget(config, area.Path(L"app"))), c.expected);
  }
}

// One text goes through both checks. Registry keys refuse forward slashes, empty parts (a doubled
// or trailing backslash) and "." parts, but accept a colon. Folder names accept all of those but
// refuse a colon. Both refuse a leading separator and any ".." part. A name that merely starts
// with dots, such as ..App.exe, passes both.
TEST(SettingsPaths, RegistryKeysAndExeNamesMustStayBelowWhereTheyAreJoined) {
  struct Case {
    const wchar_t* text;
    bool relativeKey;
    bool insideFolder;
  };
  const Case cases[] = {
      {L"Vendor\\Product", true, true},
      {L"Product", true, true},
      {L"bin\\App.exe", true, true},
      {L"bin/App.exe", false, true},
      {L"", false, false},
      {L"\\Vendor\\Product", false, false},
      {L"/App.exe", false, false},
      {L"Vendor\\\\Product", false, true},
      {L"Vendor\\", false, true},
      {L"..\\..\\Microsoft\\Windows\\CurrentVersion\\Run", false, false},
      {L"Vendor\\..", false, false},
      {L"Vendor\\.\\Product", false, true},
      {L"..App.exe", true, true},
      // ':' is an ordinary character in a registry key name, never in a file name here.
      {L"C:\\Windows\\notepad.exe", true, false},
      {L"C:App.exe", true, false},
      {L"App.exe:stream", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsRelativeRegistryKey(c.text), c.relativeKey) << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(IsNameInsideFolder(c.text), c.insideFolder) << testing::PrintToString(std::wstring(c.text));
  }
}

// Each shortcut is written, then read back through the shell's own link object. The working folder
// is the target up to its last backslash; a target without a backslash is used whole. A link path
// in a missing folder fails, and that folder is not created.
TEST(CreateShellShortcut, TargetAndWorkingFolderReadBack) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  TestArea area;
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"C:\\Program Files\\Engine App\\bin\\App.exe", L"C:\\Program Files\\Engine App\\bin"},
      {L"App.exe", L"App.exe"},  // no backslash: the target is its own working folder
  };
  int index = 0;
  for (const auto& [target, workingFolder] : cases) {
    SCOPED_TRACE(testing::PrintToString(target));
    const std::wstring link = area.Path(L"link" + std::to_wstring(index++) + L".lnk");
    ASSERT_TRUE(CreateShellShortcut(target, link));
    IShellLinkW* shellLink = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void**>(&shellLink))));
    IPersistFile* file = nullptr;
    ASSERT_TRUE(SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
    ASSERT_TRUE(SUCCEEDED(file->Load(link.c_str(), STGM_READ)));
    wchar_t buffer[MAX_PATH] = {};
    // SLGP_RAWPATH asks for the stored path rather than a resolved or expanded one.
    shellLink->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH);
    const std::wstring savedTarget = buffer;  // the shell may complete a bare name with the current folder
    // Compares only the tail, so a bare name that the shell prefixed with a folder still matches.
    // std::min keeps the start at 0 when the saved text is shorter, so substr returns it whole and
    // the mismatch is reported instead of throwing.
    EXPECT_EQ(savedTarget.substr(savedTarget.size() - std::min(savedTarget.size(), target.size())), target);
    // Cleared so that a failed GetWorkingDirectory reads as empty rather than as the target path
    // left in the buffer.
    buffer[0] = 0;
    shellLink->GetWorkingDirectory(buffer, MAX_PATH);
    EXPECT_EQ(std::wstring(buffer), workingFolder);
    file->Release();
    shellLink->Release();
  }
  EXPECT_FALSE(CreateShellShortcut(L"C:\\x\\App.exe", area.Path(L"no such folder\\App.lnk")));
  EXPECT_FALSE(Exists(area.Path(L"no such folder")));
  CoUninitialize();
}
