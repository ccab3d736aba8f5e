// The installer's pages worded and wired for the uninstall flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui_window/harness.h"
#include "ui/window/main_window.h"
#include "ui/pages/pages.h"

namespace tarvendo::test {
namespace {

constexpr int kEnglish = 3;

bool Visible(HWND window, int id) {
  const std::vector<int> shown = VisibleControls(window);
  return std::find(shown.begin(), shown.end(), id) != shown.end();
}

TEST(UninstallMode, WordingOfTheInstallKeys) {
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"Install", L"UninstallButton"}, {L"Legal", L"UninstallQuestion"}, {L"WaitHint", L"UninstallWaitHint"},
      {L"Done", L"UninstallDone"},      {L"Failed", L"UninstallFailed"},  {L"Reinstall", L"UninstallRetry"},
      {L"Close", L"Close"},             {L"License", L"License"},
  };
  for (const auto& [key, expected] : cases) EXPECT_EQ(UninstallWording(key), expected);
}

TEST(UninstallMode, PagesSayUninstallAndTheResultOffersCloseOnly) {
  TestWindow t;
  ASSERT_TRUE(t.Create());
  InstallerApp& app = *t.app;
  app.language.index = kEnglish;
  EXPECT_EQ(Localize(app, L"Install"), L"Install Now");
  app.run.uninstall = true;
  EXPECT_EQ(Localize(app, L"Install"), L"Uninstall");
  EXPECT_EQ(Localize(app, L"WaitHint"), L"Removing files, please wait...");

  t.Command(ID_INSTALL);
  t.HoldWorker();
  ASSERT_EQ(app.page, Page::Progress);
  t.Finish(true);
  ASSERT_EQ(app.page, Page::Result);
  EXPECT_TRUE(Visible(t.window(), ID_CLOSE));
  EXPECT_FALSE(Visible(t.window(), ID_LAUNCH)) << "nothing is left to launch";
  EXPECT_FALSE(Visible(t.window(), ID_OPEN_FOLDER));
  EXPECT_EQ(Localize(app, L"Done"), L"Uninstall Complete");
  EXPECT_EQ(ResultSubtitle(app), app.config->appName + L" has been removed from this computer.");
  EXPECT_EQ(app.run.exitCode, kExitInstalled);
}

TEST(UninstallMode, FailureOffersTryAgain) {
  TestWindow t;
  ASSERT_TRUE(t.Create());
  InstallerApp& app = *t.app;
  app.language.index = kEnglish;
  app.run.uninstall = true;
  t.Command(ID_INSTALL);
  t.HoldWorker();
  t.Finish(false, FailureAt(FailureReason::kFileInUse, L"C:\\App\\App.exe"));
  ASSERT_EQ(app.page, Page::Result);
  EXPECT_TRUE(Visible(t.window(), ID_LAUNCH));
  EXPECT_EQ(Localize(app, L"Reinstall"), L"Try Again");
  EXPECT_EQ(Localize(app, L"Failed"), L"Uninstall Failed");
  // The page names the file; the log has its full path.
  EXPECT_EQ(ResultSubtitle(app), L"App.exe is in use. Close the program and try again. Nothing has been removed.");
  EXPECT_EQ(app.run.exitCode, kExitFailed);
}

// The uninstaller's question is the whole page from its very first frame: the window is
// composed before it shows, so the custom panel's toggle and the licence link must be gone
// by then, and nobody is reminded to install.
TEST(UninstallMode, FirstFrameHasNoToggleLicenceOrReminder) {
  TestWindow t;
  t.app = std::make_unique<InstallerApp>(GetModuleHandleW(nullptr), t.config);
  t.app->window.forcedDpi = 96;
  t.app->run.elevated = false;
  t.app->run.uninstall = true;
  ASSERT_TRUE(CreateMainWindow(*t.app));  // nothing pumped: as the first frame left it
  InstallerApp& app = *t.app;
  EXPECT_FALSE(IsWindowVisible(app.welcome.customButton));
  EXPECT_FALSE(IsWindowVisible(app.welcome.licenseLink));
  EXPECT_TRUE(IsWindowVisible(app.welcome.installButton));
  EXPECT_FALSE(TimerRunning(app.window.handle, TIMER_IDLE_REMINDER, kIdleReminderMs));
}

}  // namespace
}  // namespace tarvendo::test
