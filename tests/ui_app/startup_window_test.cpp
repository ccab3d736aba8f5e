/*
 * Tests the installer's main window and its helpers: DPI and pixel scaling, the defaults of a
 * newly built app object, and the window the real creation path produces. The StartupWindow
 * fixture builds an app and its window for each test. Its TearDown destroys the window and
 * dispatches the leftover messages before it releases the app. The expected DPI comes from an
 * environment variable and is 96 when that is unset, so the same tests cover setups with different
 * system DPI.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "ui/window/installer_app.h"
#include "ui/window/main_window.h"

using namespace tarvendo;

namespace {

int ExpectedDpi() {
  const char* value = std::getenv("TARVENDO_EXPECT_DPI");
  // atoi gives 0 for text that is not a number, which the size test then treats like any DPI other
  // than 144.
  return value ? std::atoi(value) : 96;
}

InstallerConfig SampleConfig() {
  InstallerConfig config;
  config.appName = L"Tarvendo Test Window";
  return config;
}

// Creates the real window once per test and destroys it afterwards.
class StartupWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = SampleConfig();
    app_ = std::make_unique<InstallerApp>(GetModuleHandleW(nullptr), config_);
    ASSERT_TRUE(CreateMainWindow(*app_)) << GetLastError();
  }
  void TearDown() override {
    // The window may already be gone, as it is after the test that destroys it itself.
    if (app_ && app_->window.handle && IsWindow(app_->window.handle)) DestroyWindow(app_->window.handle);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    app_.reset();
  }
  InstallerConfig config_;
  std::unique_ptr<InstallerApp> app_;
};

}  // namespace

TEST(Dpi, EffectiveDpiNeverBelow96) {
  EXPECT_EQ(EffectiveDpi(144, 0), 144);
  EXPECT_EQ(EffectiveDpi(0, 120), 120);
  EXPECT_EQ(EffectiveDpi(0, 72), 96);
  EXPECT_EQ(EffectiveDpi(0, 0), 96);
  EXPECT_EQ(EffectiveDpi(-5, 0), 96);
  EXPECT_EQ(EffectiveDpi(80, 200), 96);  // a reported system DPI wins over the screen's
}

TEST(Dpi, PxRoundsHalfAwayFromZero) {
  InstallerConfig config;
  InstallerApp app(GetModuleHandleW(nullptr), config);
  app.window.scale = 1.5;
  EXPECT_EQ(Px(app, 580), 870);
  EXPECT_EQ(Px(app, 360), 540);
  EXPECT_EQ(Px(app, 14), 21);
  EXPECT_EQ(Px(app, 11.0 + 2.0 / 3.0), 18);  // 17.5 becomes 18
  EXPECT_EQ(Px(app, -1), -2);               // -1.5 becomes -2
  app.window.scale = 1.25;
  EXPECT_EQ(Px(app, 2), 3);  // 2.5 becomes 3
}

TEST(AppObject, ConstructionDefaults) {
  InstallerConfig config;
  config.appName = L"Foo";
  config.language = L"de";
  InstallerApp app(GetModuleHandleW(nullptr), config);
  wchar_t pf[MAX_PATH] = {};
  GetEnvironmentVariableW(L"ProgramFiles", pf, MAX_PATH);
  EXPECT_EQ(app.attempt.installPath, std::wstring(pf) + L"\\Foo");
  EXPECT_EQ(app.language.index, 4);
  EXPECT_TRUE(app.welcome.optionShortcut);
  EXPECT_FALSE(app.welcome.optionAddToPath);
  EXPECT_FALSE(app.welcome.optionAutoStart);
  EXPECT_EQ(app.window.height, 360);
  EXPECT_EQ(app.page, Page::Welcome);
  EXPECT_EQ(app.window.dpi, 96);
  EXPECT_DOUBLE_EQ(app.window.scale, 1.0);
  // A nonzero token shows that the constructor started GDI+.
  EXPECT_NE(app.gdiplusToken, 0u);
  EXPECT_EQ(app.attempt.job, nullptr);
}

TEST_F(StartupWindow, SizePositionTitleAndStyle) {
  const int dpi = ExpectedDpi();
  ASSERT_EQ(app_->window.dpi, dpi) << "the prefix's system DPI";
  EXPECT_DOUBLE_EQ(app_->window.scale, dpi / 96.0);
  HWND window = app_->window.handle;
  RECT rect;
  ASSERT_TRUE(GetWindowRect(window, &rect));
  // Only 144 is expected to scale: at 1.5 the 580 x 360 window becomes 870 x 540, and any other
  // DPI expects the unscaled size.
  const int width = dpi == 144 ? 870 : 580;
  const int height = dpi == 144 ? 540 : 360;
  EXPECT_EQ(rect.right - rect.left, width);
  EXPECT_EQ(rect.bottom - rect.top, height);
  // The window is centred on the primary screen using integer division: a 1024-wide screen gives
  // (1024 - 580) / 2 = 222.
  EXPECT_EQ(rect.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  EXPECT_EQ(rect.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);

  wchar_t title[128] = {};
  GetWindowTextW(window, title, 128);
  EXPECT_STREQ(title, L"Tarvendo Test Window");
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  EXPECT_STREQ(className, L"TarvendoInstaller");

  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_TRUE(style & WS_CLIPCHILDREN);
  EXPECT_FALSE(style & WS_CAPTION);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_SYSMENU);
  EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  EXPECT_TRUE(IsWindowVisible(window));
  // The user data links the window back to its app object.
  EXPECT_EQ(reinterpret_cast<InstallerApp*>(GetWindowLongPtrW(window, GWLP_USERDATA)), app_.get());
}

TEST_F(StartupWindow, RoundedByRegionWhenTheSystemRefusesCorners) {
  HWND window = app_->window.handle;
  // Whatever the system said at creation, shaping without its help must cut the region.
  SetWindowRgn(window, nullptr, FALSE);
  ShapeWindowCorners(*app_, window, 360, /*roundedByDwm=*/false);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(window, region), ERROR);
  RECT box;
  GetRgnBox(region, &box);
  // At scale 1.5 these are 870, 540 and 21.
  const int width = Px(*app_, 580), height = Px(*app_, 360), corner = Px(*app_, 14);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_GE(box.right, width);
  EXPECT_GE(box.bottom, height);
  // Corners are cut, the middle of each edge is not.
  EXPECT_FALSE(PtInRegion(region, 0, 0));
  EXPECT_FALSE(PtInRegion(region, width - 1, 0));
  EXPECT_FALSE(PtInRegion(region, 0, height - 1));
  EXPECT_FALSE(PtInRegion(region, width - 1, height - 1));
  // At scale 1 this is (8, 8), inside the rounding, so only the outermost part of each corner is
  // cut.
  EXPECT_TRUE(PtInRegion(region, corner / 2 + 1, corner / 2 + 1));
  EXPECT_TRUE(PtInRegion(region, width / 2, 0));
  EXPECT_TRUE(PtInRegion(region, 0, height / 2));
  DeleteObject(region);

  // With the system's rounding nothing is cut.
  SetWindowRgn(window, nullptr, FALSE);
  ShapeWindowCorners(*app_, window, 360, /*roundedByDwm=*/true);
  HRGN none = CreateRectRgn(0, 0, 0, 0);
  // GetWindowRgn returns ERROR when the window has no region, which shows nothing was cut.
  EXPECT_EQ(GetWindowRgn(window, none), ERROR);
  DeleteObject(none);
}

TEST_F(StartupWindow, SevenFontsAtTheirSizes) {
  HDC screen = GetDC(nullptr);
  const int logPixelsY = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  const int points[7] = {24, 12, 14, 11, 9, 9, 10};
  const int weights[7] = {700, 700, 400, 400, 400, 400, 400};
  for (int i = 0; i < 7; ++i) {
    ASSERT_NE(app_->window.fonts[static_cast<size_t>(i)].get(), nullptr) << i;
    LOGFONTW lf = {};
    ASSERT_TRUE(GetObjectW(app_->window.fonts[static_cast<size_t>(i)].get(), sizeof(lf), &lf));
    // Point sizes become negative pixel heights: 12 pt at 96 logical pixels per inch gives
    // -MulDiv(12, 96, 72) = -16.
    EXPECT_EQ(lf.lfHeight, -MulDiv(points[i], logPixelsY, 72)) << "font " << i + 1;
    EXPECT_EQ(lf.lfWeight, weights[i]) << "font " << i + 1;
    EXPECT_EQ(lf.lfUnderline != 0, i == 6) << "font " << i + 1;
    EXPECT_EQ(lf.lfQuality, CLEARTYPE_QUALITY);
    EXPECT_STREQ(lf.lfFaceName, L"Microsoft YaHei UI");
  }
}

TEST_F(StartupWindow, IdleReminderTimerRunsAndDestroyEndsTheLoop) {
  HWND window = app_->window.handle;
  // KillTimer succeeds only for a timer that exists.
  EXPECT_TRUE(KillTimer(window, TIMER_IDLE_REMINDER));
  DestroyWindow(window);
  MSG msg = {};
  bool sawQuit = false;
  const ULONGLONG deadline = GetTickCount64() + 5000;
  while (GetTickCount64() < deadline && !sawQuit) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // WM_QUIT is never dispatched and is caught here instead. After the break, msg still holds
      // it, so its wParam is the exit code checked below.
      if (msg.message == WM_QUIT) {
        sawQuit = true;
        break;
      }
      DispatchMessageW(&msg);
    }
    if (!sawQuit) Sleep(10);
  }
  EXPECT_TRUE(sawQuit);
  EXPECT_EQ(msg.wParam, 0u);
}
