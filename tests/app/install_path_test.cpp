/*
 * Tests how install-folder text is built and resolved. RawInstallPath builds the unresolved path
 * from the installer config. ResolveInstallPath expands folder tokens and environment variables
 * for display, and is checked against the ProgramFiles environment variable. ResolveJobPathWith
 * does a narrower substitution with a given folder, and ResolveJobPath is checked against the
 * shell folder query.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "app/install_path.h"

using namespace tarvendo;

namespace {
std::wstring ProgramFilesFromEnvironment() {
  // The zeroed buffer makes a failed lookup return an empty string.
  wchar_t buffer[MAX_PATH] = {};
  GetEnvironmentVariableW(L"ProgramFiles", buffer, MAX_PATH);
  return buffer;
}
std::wstring ProgramFilesFromShell() {
  wchar_t buffer[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, buffer);
  return buffer;
}
}  // namespace

TEST(InstallPath, RawPath) {
  InstallerConfig c;
  c.appName = L"Foo";
  // Without defaultDir the raw path is the %PROGRAMFILES% token, a backslash and appName, so an
  // empty appName keeps the trailing backslash; a set defaultDir replaces the whole path.
  EXPECT_EQ(RawInstallPath(c), L"%PROGRAMFILES%\\Foo");
  c.appName.clear();
  EXPECT_EQ(RawInstallPath(c), L"%PROGRAMFILES%\\");
  c.defaultDir = L"D:\\Apps";
  EXPECT_EQ(RawInstallPath(c), L"D:\\Apps");
}

TEST(InstallPath, DisplayResolution) {
  const std::wstring pf = ProgramFilesFromEnvironment();
  ASSERT_FALSE(pf.empty());
  SetEnvironmentVariableW(L"TARVENDO_TEST_DIR", L"C:\\Data");
  // A null value deletes the variable, so the unresolved-variable case holds whatever the host
  // defines.
  SetEnvironmentVariableW(L"TARVENDO_MISSING", nullptr);
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"{ProgramFiles}\\Foo", pf + L"\\Foo"},
      {L"{programfiles}\\Foo", pf + L"\\Foo"},
      {L"{pf}\\A\\{autopf}\\B", pf + L"\\A\\" + pf + L"\\B"},
      {L"{PF}\\Foo", L"{PF}\\Foo"},
      {L"%PROGRAMFILES%\\Foo", pf + L"\\Foo"},
      {L"%PROGRAMFILES%\\", pf + L"\\"},
      {L"%TARVENDO_TEST_DIR%\\Foo", L"C:\\Data\\Foo"},
      {L"%TARVENDO_MISSING%\\Foo", L"%TARVENDO_MISSING%\\Foo"},
      {L"C:\\Plain", L"C:\\Plain"},
      {L"{pf}{pf}", pf + pf},
  };
  for (const auto& [raw, expected] : cases) {
    EXPECT_EQ(ResolveInstallPath(raw), expected) << std::string(raw.begin(), raw.end());
  }
}

TEST(InstallPath, OverlongExpansionKeepsTheTextTerminated) {
  // Each expansion adds 200 characters: one fits, but two make the result too long, and the
  // resolver then returns the raw text unchanged rather than a cut string.
  SetEnvironmentVariableW(L"TARVENDO_LONG", std::wstring(200, L'x').c_str());
  std::wstring raw = L"C:\\%TARVENDO_LONG%\\%TARVENDO_LONG%";
  std::wstring result = ResolveInstallPath(raw);
  EXPECT_EQ(result, raw);
  EXPECT_EQ(result.find(L'\0'), std::wstring::npos);

  std::wstring fits = L"C:\\%TARVENDO_LONG%";
  EXPECT_EQ(ResolveInstallPath(fits), L"C:\\" + std::wstring(200, L'x'));

  std::wstring longPlain(300, L'a');
  EXPECT_EQ(ResolveInstallPath(longPlain), longPlain);
}

TEST(InstallPath, JobResolution) {
  const std::wstring pf = L"C:\\PF";
  // Only {pf}, {autopf} and a leading %PROGRAMFILES% are replaced; a second %PROGRAMFILES%, other
  // variables and mixed-case tokens stay as text, and {autopf}\A\{pf} shows a later token turning
  // into literal %PROGRAMFILES%.
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"{pf}\\X", L"C:\\PF\\X"},
      {L"%PROGRAMFILES%\\X", L"C:\\PF\\X"},
      {L"%PROGRAMFILES%", L"C:\\PF"},  // 14 characters: longer than 13
      {L"%PROGRAMFILES%\\A\\%PROGRAMFILES%", L"C:\\PF\\A\\%PROGRAMFILES%"},
      {L"%LOCALAPPDATA%\\Bar", L"%LOCALAPPDATA%\\Bar"},
      {L"{autopf}\\A\\{pf}", L"C:\\PF\\A\\%PROGRAMFILES%"},
      {L"{Pf}\\X", L"{Pf}\\X"},
      {L"D:\\Apps\\Foo", L"D:\\Apps\\Foo"},
      {L"", L""},
  };
  for (const auto& [raw, expected] : cases) {
    EXPECT_EQ(ResolveJobPathWith(raw, pf), expected) << std::string(raw.begin(), raw.end());
  }
  EXPECT_EQ(ResolveJobPathWith(L"{pf}\\X", L""), L"\\X");  // a failed folder query gives nothing
  EXPECT_EQ(ResolveJobPath(L"{pf}\\X"), ProgramFilesFromShell() + L"\\X");
}
