#include "ui/window/main_window.h"

#include <commctrl.h>
#include <objbase.h>

#include "ui/draw/assets.h"
#include "ui/draw/draw.h"
#include "ui/draw/gdiplus_scoped.h"
#include "ui/theme.h"
#include "ui/draw/picture_preparation.h"
#include "ui/window/frame.h"
#include "ui/pages/pages.h"
#include "ui/window/keyboard.h"
#include "ui/pages/widgets.h"
#include "ui/window/window_rules.h"

namespace tarvendo {
namespace {

const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
constexpr DWORD kDwmWindowCornerPreference = 33;
constexpr DWORD kDwmCornerRound = 2;

int ScreenDeviceCaps(int index) {
  HDC screen = GetDC(nullptr);
  int value = screen ? GetDeviceCaps(screen, index) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return value;
}

DWORD WINAPI DecodeFirstPictureOnThread(void* parameter) {
  // Decoders may go through COM; this thread's apartment is its own.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  auto* app = static_cast<InstallerApp*>(parameter);
  DecodeFirstPicture(*app);
  // After the picture, not beside it on the window's thread: two decodings at once took
  // each other's time.
  DecodeLogo(*app);
  const wchar_t* textFamily = UiFontFamily(app->language.rightToLeft);
  SetEvent(app->pictures.firstFrameReady.get());  // the application object is not touched after this
  // GDI+ lists the system's fonts once, at its first text (milliseconds under Wine): here,
  // while the window is made, rather than in the first frame's Install caption.
  ScopedFontFamily warm(CreateFontFamilyOrFallback(textFamily));
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

}  // namespace

void ApplyDpiAwareness() {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32) return;
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  using SetAwareFn = BOOL(WINAPI*)();
  auto setContext = reinterpret_cast<SetContextFn>(GetProcAddress(user32, "SetProcessDpiAwarenessContext"));
  if (!setContext || !setContext(kPerMonitorAwareV2)) {
    if (auto setAware = reinterpret_cast<SetAwareFn>(GetProcAddress(user32, "SetProcessDPIAware"))) setAware();
  }
}

int EffectiveDpi(int systemDpi, int screenDpi) {
  int dpi = systemDpi;
  if (dpi < 1) dpi = screenDpi;
  if (dpi < 96) dpi = 96;
  return dpi;
}

void ReadSystemDpi(InstallerApp& app) {
  if (app.window.forcedDpi > 0) {
    app.window.dpi = EffectiveDpi(app.window.forcedDpi, 0);
    app.window.scale = app.window.dpi / 96.0;
    return;
  }
  int systemDpi = 0;
  if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
    using GetDpiFn = UINT(WINAPI*)();
    if (auto getDpi = reinterpret_cast<GetDpiFn>(GetProcAddress(user32, "GetDpiForSystem"))) {
      systemDpi = static_cast<int>(getDpi());
    }
  }
  int screenDpi = systemDpi < 1 ? ScreenDeviceCaps(LOGPIXELSX) : 0;
  app.window.dpi = EffectiveDpi(systemDpi, screenDpi);
  app.window.scale = app.window.dpi / 96.0;
}

bool RequestDwmRoundCorners(HWND window) {
  // Never the bare name: only the system's copy may load into this process.
  HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!dwm) return false;
  using SetAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  bool accepted = false;
  if (auto setAttribute = reinterpret_cast<SetAttributeFn>(GetProcAddress(dwm, "DwmSetWindowAttribute"))) {
    DWORD preference = kDwmCornerRound;
    accepted = SUCCEEDED(setAttribute(window, kDwmWindowCornerPreference, &preference, sizeof(preference)));
  }
  FreeLibrary(dwm);
  return accepted;
}

void ShapeWindowCorners(const InstallerApp& app, HWND window, int heightDips, bool roundedByDwm) {
  if (roundedByDwm) return;
  int corner = Px(app, kCornerDips);
  HRGN region = CreateRoundRectRgn(0, 0, Px(app, kWindowWidthDips) + 1, Px(app, heightDips) + 1, corner, corner);
  // The window owns the region once it is set.
  if (region && !SetWindowRgn(window, region, TRUE)) DeleteObject(region);
}

void CreateFonts(InstallerApp& app, int dpi) {
  const int logPixelsY = dpi > 0 ? dpi : ScreenDeviceCaps(LOGPIXELSY);
  app.window.fontDpi = logPixelsY;
  for (size_t i = 0; i < kFontCount; ++i) {
    const FontStyle& style = kFontStyles[i];
    app.window.fonts[i].reset(CreateFontW(-MulDiv(style.points, logPixelsY, 72), 0, 0, 0, style.weight, FALSE,
                                          style.underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                          CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                          UiFontFamily(app.language.rightToLeft)));
  }
}

void StartFirstFrameDecoding(InstallerApp& app) {
  if (app.pictures.firstFrameStarted) return;
  app.pictures.firstFrameStarted = true;
  ReadSystemDpi(app);
  app.pictures.preparation.reset();
  app.pictures.firstFrameDecoder.reset();  // one of an earlier window, long done
  app.pictures.firstFrameReady.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (app.pictures.firstFrameReady) {
    app.pictures.firstFrameDecoder.reset(CreateThread(nullptr, 0, DecodeFirstPictureOnThread, &app, 0, nullptr));
  }
  if (!app.pictures.firstFrameDecoder) {
    app.pictures.firstFrameReady.reset();
    DecodeFirstPicture(app);
    DecodeLogo(app);
  }
}

bool CreateMainWindow(InstallerApp& app) {
  // Picture 0, the palette and the logo come from a thread of their own while the window
  // is made here; the window shows once both are done, its whole first frame
  // composed before. The controls come after: the first of them starts the common
  // controls, which costs tens of milliseconds under some systems.
  StartFirstFrameDecoding(app);

  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = app.instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.hIcon = LoadIconW(app.instance, MAKEINTRESOURCEW(kWindowIconId));
  wc.hIconSm = wc.hIcon;
  wc.lpszClassName = kMainWindowClass;
  RegisterClassExW(&wc);  // a failure shows as a failed creation below

  CreateFonts(app, app.window.dpi);

  const int width = Px(app, kWindowWidthDips);
  const int height = Px(app, kWindowHeightDips);
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  HWND window = CreateWindowExW(WS_EX_APPWINDOW, kMainWindowClass, app.config->appName.c_str(),
                                WS_POPUP | WS_CLIPCHILDREN, x, y, width, height, nullptr, nullptr,
                                app.instance, &app);
  if (!window) return false;
  app.window.handle = window;

  app.window.roundedByDwm = RequestDwmRoundCorners(window);
  ShapeWindowCorners(app, window, kWindowHeightDips, app.window.roundedByDwm);

  // Waits for picture 0 and the palette, not for the thread's own ending.
  if (app.pictures.firstFrameReady) WaitForSingleObject(app.pictures.firstFrameReady.get(), INFINITE);
  app.pictures.firstFrameStarted = false;
  PlanPicturePreparation(app);
  WholeWindowFrame first;
  const bool composed = ComposeWholeWindow(
      app, window, [&app](DrawContext& ctx, int w, int h) { DrawCurrentPage(ctx, app, w, h); },
      [&app](const DRAWITEMSTRUCT& item) { PaintControl(app, item); }, FirstFrameFaces(app), first);
  ShowWindow(window, SW_SHOWNORMAL);
  if (composed) ShowWholeWindow(window, first);
  // Lets the system put the frame on screen before this thread does anything else.
  MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE);

  // Every control, the frame's own made hidden and shown once in place, and the folded
  // panel and Hide. Nothing has painted the window since its frame: the page is painted
  // below with the shown controls cut out.
  INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  CreateControls(app, false);
  LayoutControls(app);
  ApplyControlTexts(app);
  ShowWindow(app.welcome.installButton, SW_SHOWNA);
  // The question is the page when uninstalling: no custom panel and no licence.
  if (!app.run.uninstall) {
    ShowWindow(app.welcome.customButton, SW_SHOWNA);
    // Without a web page to open, the legal line stands alone.
    if (!LicenseLinkTarget(app.config->licenseUrl, app.config->url).empty()) {
      ShowWindow(app.welcome.licenseLink, SW_SHOWNA);
    }
  }
  // The window and its controls then paint as they always do, the same picture.
  RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  StartPicturePreparation(app);

  if (app.page == Page::Welcome && !app.window.userInteracted && !app.run.uninstall) {
    KillTimer(window, TIMER_IDLE_REMINDER);
    SetTimer(window, TIMER_IDLE_REMINDER, kIdleReminderMs, nullptr);
  }
  return true;
}

bool BringInstallerWindowForward(const std::wstring& appName) {
  HWND window = FindWindowW(kMainWindowClass, appName.c_str());
  if (!window) return false;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  return true;
}

int RunMessageLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_KEYDOWN) {
      InstallerApp* app = AppOfWindow(msg.hwnd);
      if (app && HandleNavigationKey(*app, msg)) continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace tarvendo
