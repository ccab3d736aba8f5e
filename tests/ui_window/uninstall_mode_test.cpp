// The installer's pages worded and wired for the uninstall flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui_window/harness.h"
#include "ui/pages.h"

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
  app.languageIndex = kEnglish;
  EXPECT_EQ(Localize(app, L"Install"), L"Install Now");
  app.uninstallMode = true;
  EXPECT_EQ(Localize(app, L"Install"), L"Uninstall");
  EXPECT_EQ(Localize(app, L"WaitHint"), L"Removing files, please wait...");

  t.Command(ID_INSTALL);
  t.HoldWorker();
  ASSERT_EQ(app.page, Page::Progress);
  t.Finish(true, L"");
  ASSERT_EQ(app.page, Page::Result);
  EXPECT_TRUE(Visible(t.window(), ID_CLOSE));
  EXPECT_FALSE(Visible(t.window(), ID_LAUNCH)) << "nothing is left to launch";
  EXPECT_FALSE(Visible(t.window(), ID_OPEN_FOLDER));
  EXPECT_EQ(Localize(app, L"Done"), L"Uninstall Complete");
  EXPECT_EQ(ResultSubtitle(app), app.config->appName + L" has been removed from this computer.");
  EXPECT_EQ(app.exitCode, kExitInstalled);
}

TEST(UninstallMode, FailureOffersTryAgain) {
  TestWindow t;
  ASSERT_TRUE(t.Create());
  InstallerApp& app = *t.app;
  app.languageIndex = kEnglish;
  app.uninstallMode = true;
  t.Command(ID_INSTALL);
  t.HoldWorker();
  t.Finish(false, L"C:\\App\\App.exe is in use. Close the program and try again. Nothing has been removed.");
  ASSERT_EQ(app.page, Page::Result);
  EXPECT_TRUE(Visible(t.window(), ID_LAUNCH));
  EXPECT_EQ(Localize(app, L"Reinstall"), L"Try Again");
  EXPECT_EQ(Localize(app, L"Failed"), L"Uninstall Failed");
  EXPECT_EQ(ResultSubtitle(app), L"C:\\App\\App.exe is in use. Close the program and try again. Nothing has been removed.");
  EXPECT_EQ(app.exitCode, kExitFailed);
}

}  // namespace
}  // namespace tarvendo::test
