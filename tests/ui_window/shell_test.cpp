// What the window hands to the shell: the post-install page, the installed program
// and the licence page. A protocol handler that is the marker program records each open.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include <string>

#include "tests/ui_window/harness.h"

namespace tarvendo::test {
namespace {

const std::wstring kMarkerApp = WindowsPathOfUnix(MARKER_APP_PATH);

// Points <scheme>:// at the marker program for the life of the object.
class ProtocolHandler {
 public:
  // The constructor reads the scheme's state before writing anything. It records whether the
  // scheme's root key exists, and whether its open command has a value, keeping that value in
  // previous_. The order matters: Set creates the command key under root_, so checking existence
  // afterwards would always report true, and the destructor would then leave a key it had itself
  // created.
  explicit ProtocolHandler(const std::wstring& scheme)
      : key_(L"Software\\Classes\\" + scheme + L"\\shell\\open\\command"), root_(L"Software\\Classes\\" + scheme) {
    HKEY existing = nullptr;
    existed_ = RegOpenKeyExW(HKEY_LOCAL_MACHINE, root_.c_str(), 0, KEY_READ, &existing) == ERROR_SUCCESS;
    if (existed_) RegCloseKey(existing);
    // The buffer starts zeroed, so previous_ is empty when there is no command. size is in bytes,
    // as RegGetValueW expects, not in characters.
    wchar_t value[1024] = {};
    DWORD size = sizeof(value);
    hadCommand_ = RegGetValueW(HKEY_LOCAL_MACHINE, key_.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) ==
                  ERROR_SUCCESS;
    previous_ = value;
    // The shell puts the opened URL in place of %1, so the marker program receives it as its
    // argument. Both the program path and the argument are quoted.
    Set(L"\"" + kMarkerApp + L"\" \"%1\"");
    // A scheme key created here also gets an empty "URL Protocol" value, which the shell needs
    // before it treats the scheme as a protocol. The one wchar_t written is only the terminating
    // null.
    if (!existed_) {
      HKEY root = nullptr;
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, root_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &root, nullptr);
      RegSetValueExW(root, L"URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
      RegCloseKey(root);
    }
  }
  // A scheme key this object created is deleted whole, with its subkeys. An existing key that had
  // a command gets its earlier command written back.
  ~ProtocolHandler() {
    if (!existed_) {
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, root_.c_str());
    } else if (hadCommand_) {
      Set(previous_);
    }
  }

 private:
  // Writes the command as the default value (null name) of the open-command key, creating the key
  // if needed. If the key cannot be opened, nothing is written and the failure goes unreported.
  // The byte count includes the terminating null.
  void Set(const std::wstring& command) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
      return;
    }
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  std::wstring key_, root_, previous_;
  bool existed_ = false, hadCommand_ = false;
};

// The marker file of the launches started from this test process.
class MarkerFile {
 public:
  // The variable is set on this process, so programs it starts inherit it and learn where to
  // record their opens. The destructor clears it again, so launches started later do not write
  // into a folder that is gone.
  MarkerFile() : path_(folder_.path + L"\\opened.txt") {
    SetEnvironmentVariableW(L"TARVENDO_MARKER", path_.c_str());
  }
  ~MarkerFile() { SetEnvironmentVariableW(L"TARVENDO_MARKER", nullptr); }
  std::string Text() const { return ReadFileBytes(path_); }
  // Rereads the file every 20 ms until the needle appears. Returns false after 15 s.
  bool WaitFor(const std::string& needle) const {
    const ULONGLONG deadline = GetTickCount64() + 15000;
    while (Text().find(needle) == std::string::npos) {
      if (GetTickCount64() >= deadline) return false;
      Sleep(20);
    }
    return true;
  }
  // The search resumes one character past each hit, so overlapping hits count: "aa" is found twice
  // in "aaa".
  int Count(const std::string& needle) const {
    const std::string text = Text();
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }

 private:
  TempFolder folder_;
  std::wstring path_;
};

struct UrlCase {
  const char* name;
  const wchar_t* successUrl;
  const char* needle;
  // The expected count of the needle in the marker file; 1 means the second completion did not
  // open the page again.
  int opened;  // after two successful completions
};
// Test names carry the case; ctest shows no raw bytes.
void PrintTo(const UrlCase&, std::ostream* os) { *os << "see name"; }

class SuccessPage : public ::testing::TestWithParam<UrlCase> {};

// http and https both point at the marker program, so an open over plain http would be recorded
// too and would raise the count.
TEST_P(SuccessPage, OpenedOnceAndOnlyOverHttps) {
  const UrlCase& c = GetParam();
  ProtocolHandler https(L"https");
  ProtocolHandler http(L"http");
  MarkerFile marker;
  TestWindow t;
  t.config.installSuccessUrl = c.successUrl;
  t.config.licenseUrl = L"https://sentinel.test/license";
  ASSERT_TRUE(t.Create());
  t.Command(ID_INSTALL);
  t.HoldWorker();
  t.Finish(true);
  // With no program to start, the first completion stays on the result page; the second Finish
  // then completes from that page.
  ASSERT_EQ(t.app->page, Page::Result) << "nothing to launch: the result page stays";
  t.Finish(true);
  // The licence link opens afterwards; once it shows, earlier opens have shown too.
  t.Command(ID_LICENSE_LINK);
  // The licence page is opened last, and waiting for its host acts as a barrier before counting
  // the earlier opens.
  ASSERT_TRUE(marker.WaitFor("sentinel.test"));
  EXPECT_EQ(marker.Count(c.needle), c.opened) << marker.Text();
}

// An upper-case scheme is still accepted; a plain-http success page is never opened.
INSTANTIATE_TEST_SUITE_P(Urls, SuccessPage,
                         ::testing::Values(UrlCase{"https", L"https://thanks.test/done", "thanks.test", 1},
                                           UrlCase{"https_upper_case", L"HTTPS://thanks.test/done", "thanks.test", 1},
                                           UrlCase{"http_never", L"http://thanks.test/done", "thanks.test", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// licenseUrl is tried first and url second; opened is the host the test waits for.
struct LicenseCase {
  const char* name;
  const wchar_t* licenseUrl;
  const wchar_t* url;
  const char* opened;
};
// Test names carry the case; ctest shows no raw bytes.
void PrintTo(const LicenseCase&, std::ostream* os) { *os << "see name"; }

class LicenseLink : public ::testing::TestWithParam<LicenseCase> {};

// The javascript handler is registered so that a script URL reaching the shell would be recorded.
// The test expects four quote marks in the marker file for one open, so the quote count confirms
// that exactly one open happened.
TEST_P(LicenseLink, OpensTheFirstConfiguredPage) {
  const LicenseCase& c = GetParam();
  ProtocolHandler https(L"https");
  ProtocolHandler http(L"http");
  ProtocolHandler javascript(L"javascript");
  MarkerFile marker;
  TestWindow t;
  t.config.licenseUrl = c.licenseUrl;
  t.config.url = c.url;
  ASSERT_TRUE(t.Create());
  const std::vector<int> visible = VisibleControls(t.window());
  EXPECT_NE(std::find(visible.begin(), visible.end(), ID_LICENSE_LINK), visible.end());
  t.Command(ID_LICENSE_LINK);
  ASSERT_TRUE(marker.WaitFor(c.opened)) << marker.Text();
  EXPECT_EQ(marker.Count("\""), 4) << "one open only: " << marker.Text();
}

// past_a_script: the javascript licence URL is passed over and the product https URL opens
// instead.
INSTANTIATE_TEST_SUITE_P(
    Fallbacks, LicenseLink,
    ::testing::Values(LicenseCase{"license_url", L"https://licence.test/eula", L"https://home.test", "licence.test"},
                      LicenseCase{"product_url", L"", L"https://home.test/", "home.test"},
                      LicenseCase{"plain_http", L"", L"http://home.test/", "home.test"},
                      LicenseCase{"past_a_script", L"javascript:alert(1)", L"https://home.test/", "home.test"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a web page the legal line has no link, and a command for it opens nothing: a
// program, a script or a settings page never reaches the shell.
TEST(LicenseLink, NoWebPageMeansNoLinkAndNothingOpened) {
  // Every scheme among the refused links gets the marker handler, so any of them reaching the
  // shell would leave a line in the marker file.
  ProtocolHandler https(L"https");
  ProtocolHandler javascript(L"javascript");
  ProtocolHandler settings(L"ms-settings");
  ProtocolHandler about(L"about");
  MarkerFile marker;
  const std::wstring program = kMarkerApp;
  // Each pair is {licenseUrl, url}, and neither entry in a pair is an https or http page, so the
  // link stays hidden.
  const wchar_t* const refused[][2] = {{L"", L""},
                                       {L"javascript:alert(1)", L"ms-settings:privacy"},
                                       {program.c_str(), L"file:///C:/windows/win.ini"}};
  // One sentinel open is expected per pair processed so far.
  int sentinels = 0;
  for (const auto& links : refused) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(links[0])));
    ++sentinels;
    TestWindow t;
    t.config.licenseUrl = links[0];
    t.config.url = links[1];
    ASSERT_TRUE(t.Create());
    const std::vector<int> visible = VisibleControls(t.window());
    EXPECT_EQ(std::find(visible.begin(), visible.end(), ID_LICENSE_LINK), visible.end());
    // This command must open nothing. The next command, with config.url changed, must open the
    // sentinel, so the test relies on the link command reading the configuration when the command
    // arrives.
    t.Command(ID_LICENSE_LINK);
    // An open of the page set now shows once every earlier open has shown.
    t.config.url = L"https://sentinel.test/";
    t.Command(ID_LICENSE_LINK);
    // Waits up to 15 s for this round's sentinel, then asserts the running total.
    const ULONGLONG deadline = GetTickCount64() + 15000;
    while (marker.Count("sentinel.test") < sentinels && GetTickCount64() < deadline) Sleep(20);
    ASSERT_EQ(marker.Count("sentinel.test"), sentinels) << marker.Text();
  }
  // The marker program writes one line per start, so three lines for three sentinels leaves no
  // room for an open of a refused link.
  EXPECT_EQ(marker.Count("sentinel.test"), 3) << marker.Text();
  EXPECT_EQ(marker.Count("\n"), 3) << "nothing but the sentinel opened (one line per start): " << marker.Text();
}

// The copy named marker_app.exe in the chosen folder is found after Finish(true). No marker
// variable is set here, so the program writes launched.txt beside itself; the tab-prefixed folder
// in that file is its working folder.
TEST(LaunchInstalledApp, SuccessStartsTheProgramInItsFolderAndEndsTheInstaller) {
  TempFolder installed;
  ASSERT_TRUE(CopyFileW(kMarkerApp.c_str(), (installed.path + L"\\marker_app.exe").c_str(), FALSE));
  TestWindow t;
  ASSERT_TRUE(t.Create());
  HWND window = t.window();
  t.Command(ID_CUSTOM);
  SetWindowTextW(t.app->welcome.pathEdit, installed.path.c_str());
  t.Command(ID_INSTALL);
  t.HoldWorker();
  t.Finish(true);
  EXPECT_FALSE(IsWindow(window)) << "the installer ends once the program started";
  const std::string text = testsupport::WaitForFileBytes(installed.path + L"\\launched.txt", 15000);
  ASSERT_FALSE(text.empty());
  std::string folder(installed.path.begin(), installed.path.end());
  EXPECT_NE(text.find("\t" + folder), std::string::npos) << "working folder is the install folder: " << text;
}

// Elevated, the program is started by the desktop shell, not by the installer: under
// Wine that shows as an environment not inherited from the installer (the marker
// variable set here does not reach the program, which then writes beside itself).
TEST(LaunchInstalledApp, ElevatedStartGoesThroughTheDesktopShell) {
  // The marker variable points into `inherited`. A program started by the installer inherits it
  // and writes there; a program started by the shell does not, and writes beside itself instead.
  // Each round expects exactly one of the two files to be filled.
  for (const bool elevated : {true, false}) {
    SCOPED_TRACE(elevated ? "elevated" : "not elevated");
    TempFolder installed;
    TempFolder inherited;
    ASSERT_TRUE(CopyFileW(kMarkerApp.c_str(), (installed.path + L"\\marker_app.exe").c_str(), FALSE));
    const std::wstring inheritedMarker = inherited.path + L"\\opened.txt";
    SetEnvironmentVariableW(L"TARVENDO_MARKER", inheritedMarker.c_str());
    TestWindow t;
    ASSERT_TRUE(t.Create());
    t.app->run.elevated = elevated;
    t.Command(ID_CUSTOM);
    SetWindowTextW(t.app->welcome.pathEdit, installed.path.c_str());
    t.Command(ID_INSTALL);
    t.HoldWorker();
    // Delivers the success message directly, naming the program as the launch target, instead of
    // going through Finish.
    t.Send(WM_INSTALL_FINISHED, 1,
           reinterpret_cast<LPARAM>(new InstallResult{true, {}, installed.path + L"\\marker_app.exe"}));
    const std::wstring besideProgram = installed.path + L"\\launched.txt";
    const ULONGLONG deadline = GetTickCount64() + 15000;
    // Polls until either file has content or 15 s pass.
    while (ReadFileBytes(besideProgram).empty() && ReadFileBytes(inheritedMarker).empty() &&
           GetTickCount64() < deadline) {
      Sleep(20);
    }
    // Cleared before the checks, so the next round starts with its own folder.
    SetEnvironmentVariableW(L"TARVENDO_MARKER", nullptr);
    EXPECT_EQ(ReadFileBytes(besideProgram).empty(), !elevated) << "started by the desktop shell";
    EXPECT_EQ(ReadFileBytes(inheritedMarker).empty(), elevated) << "started by the installer itself";
  }
}

// The window starts what the worker's result names, in the attempt's folder; it
// looks for nothing itself (the program here lies outside that folder).
TEST(LaunchInstalledApp, TheWorkersLaunchTargetIsStartedInTheInstallFolder) {
  // The program lies in `elsewhere` while the install goes to `installed`. launched.txt therefore
  // appears beside the program, yet the working folder it records must be the install folder.
  TempFolder installed, elsewhere;
  const std::wstring program = elsewhere.path + L"\\marker_app.exe";
  ASSERT_TRUE(CopyFileW(kMarkerApp.c_str(), program.c_str(), FALSE));
  TestWindow t;
  ASSERT_TRUE(t.Create());
  HWND window = t.window();
  t.Command(ID_CUSTOM);
  SetWindowTextW(t.app->welcome.pathEdit, installed.path.c_str());
  t.Command(ID_INSTALL);
  t.HoldWorker();
  // The edited path is the attempt's folder once install starts.
  EXPECT_EQ(t.app->attempt.installPath, installed.path);
  t.Send(WM_INSTALL_FINISHED, 1, reinterpret_cast<LPARAM>(new InstallResult{true, {}, program}));
  EXPECT_FALSE(IsWindow(window)) << "the installer ends once the program started";
  const std::string text = testsupport::WaitForFileBytes(elsewhere.path + L"\\launched.txt", 15000);
  ASSERT_FALSE(text.empty());
  std::string folder(installed.path.begin(), installed.path.end());
  EXPECT_NE(text.find("\t" + folder), std::string::npos) << "working folder is the install folder: " << text;
}

// The empty folder holds no program, so there is nothing to start after completion, and the Launch
// command neither closes the window nor leaves the result page.
TEST(LaunchInstalledApp, NothingToLaunchKeepsTheResultPage) {
  TempFolder empty;
  TestWindow t;
  ASSERT_TRUE(t.Create());
  t.Command(ID_CUSTOM);
  SetWindowTextW(t.app->welcome.pathEdit, empty.path.c_str());
  t.Command(ID_INSTALL);
  t.HoldWorker();
  t.Finish(true);
  ASSERT_EQ(t.app->page, Page::Result);
  t.Command(ID_LAUNCH);  // "Launch Now" finds nothing either
  EXPECT_TRUE(IsWindow(t.window()));
  EXPECT_EQ(t.app->page, Page::Result);
}

}  // namespace
}  // namespace tarvendo::test
