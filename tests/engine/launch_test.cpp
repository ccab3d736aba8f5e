// Starting things for the person: the route chosen, and the desktop shell's route for real.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include "engine/system/launch.h"
#include "tests/engine/engine_support.h"

using namespace enginetest;
using namespace tarvendo;

// Elevated, only the desktop shell may start anything: there is no second route that
// would hand the admin token to the program when the first one fails.
TEST(ChooseLaunchRoute, ElevatedGoesThroughTheDesktopShellOnly) {
  const std::pair<bool, LaunchRoute> cases[] = {
      {true, LaunchRoute::DesktopShell},
      {false, LaunchRoute::Direct},
  };
  for (auto [elevated, route] : cases) EXPECT_EQ(ChooseLaunchRoute(elevated), route) << elevated;
}

// The route Wine can run: the desktop's shell view starts the program in the folder
// given. (Under Wine both routes hand over the same token; Windows gives the shell's.)
TEST(OpenForPerson, BothRoutesStartTheProgramInItsFolder) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  TestArea area;
  for (const bool elevated : {true, false}) {
    SCOPED_TRACE(elevated ? "desktop shell" : "direct");
    const std::wstring folder = area.Path(elevated ? L"shell route" : L"direct route");
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring program = folder + L"\\App.exe";
    ASSERT_TRUE(CopyFileW(testsupport::WindowsPathOfUnix(TARVENDO_MARKER_APP_UNIX).c_str(), program.c_str(), FALSE));

    EXPECT_TRUE(OpenForPerson(nullptr, program, folder, L"open", SW_SHOWNORMAL, elevated));
    const std::string text = testsupport::WaitForFileBytes(folder + L"\\launched.txt", 20000);
    ASSERT_FALSE(text.empty()) << "the program never started";
    EXPECT_NE(text.find("App.exe"), std::string::npos) << text;
    EXPECT_NE(text.find("\t" + std::string(folder.begin(), folder.end())), std::string::npos)
        << "started in its folder: " << text;
  }
  EXPECT_FALSE(OpenForPerson(nullptr, L"", L"", L"open", SW_SHOWNORMAL, true)) << "nothing to start";
  CoUninitialize();
}
