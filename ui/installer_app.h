#pragma once
// The application object: the window's whole state for the life of the process.
#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/config.h"
#include "engine/elevation.h"
#include "engine/install_job.h"
#include "ui/gdiplus_holders.h"

namespace tarvendo {

// Control identifiers (they double as command codes).
constexpr int ID_INSTALL = 101;
constexpr int ID_BROWSE = 102;
constexpr int ID_LICENSE_LINK = 104;
constexpr int ID_LANGUAGE = 105;
constexpr int ID_PATH = 106;
constexpr int ID_CUSTOM = 110;
constexpr int ID_LAUNCH = 111;
constexpr int ID_OPEN_FOLDER = 112;
constexpr int ID_CLOSE = 113;
constexpr int ID_CONFIRM_OK = 114;
constexpr int ID_CONFIRM_INSTALL = 115;
constexpr int ID_HIDE = 116;

// Timers of the main window.
constexpr UINT_PTR TIMER_IDLE_REMINDER = 202;
constexpr UINT_PTR TIMER_SLIDESHOW = 203;
constexpr UINT_PTR TIMER_CROSSFADE = 204;

constexpr int kPageWelcome = 0;
constexpr int kPageProgress = 1;
constexpr int kPageResult = 2;

constexpr int kFontCount = 7;
// Index into InstallerApp::fonts of font N (fonts are numbered from 1).
constexpr int FontIndex(int number) { return number - 1; }

struct InstallerApp {
  HINSTANCE instance = nullptr;
  const InstallerConfig* config = nullptr;
  std::unique_ptr<InstallJob> job;
  HWND mainWindow = nullptr;
  HWND confirmWindow = nullptr;
  HWND confirmOkButton = nullptr;
  HWND confirmInstallButton = nullptr;
  BYTE confirmMode = 0;
  bool userInteracted = false;
  int page = kPageWelcome;
  bool customExpanded = false;
  bool hoverMinimize = false;
  bool hoverClose = false;
  bool trackingLeave = false;
  bool roundedByDwm = false;
  int progressPercent = 0;
  std::wstring resultMessage;
  bool succeeded = false;
  bool successUrlOpened = false;
  std::wstring installPath;   // the folder of the last attempt, resolved once, or the proposed one
  std::wstring launchTarget;  // found by the last successful attempt's worker
  // Whether this process holds an admin token: then whatever it opens for the person
  // goes through the desktop shell, never started directly.
  bool elevated = IsProcessElevated();
  bool optionShortcut = true;
  bool optionAutoStart = false;  // kept; nothing hands it to the install job
  bool optionAddToPath = false;
  int languageIndex = 0;
  int dpi = 96;
  double scale = 1.0;
  // When set (tests, screenshots), window creation uses this DPI instead of the system's.
  int forcedDpi = 0;
  COLORREF accent = 0xFF7716;  // #1677FF
  COLORREF buttonText = 0xFFFFFF;
  int windowHeight = 360;
  std::vector<OwnedImage> backgrounds;
  size_t currentBackground = 0;
  size_t nextBackground = 0;
  int transitionElapsed = 0;
  bool transitionActive = false;
  ULONG_PTR gdiplusToken = 0;
  OwnedImage logoImage;
  HICON logoIcon = nullptr;
  const OwnedImage* backgroundImage = nullptr;
  std::array<HFONT, kFontCount> fonts = {};
  // Child windows.
  HWND installButton = nullptr;
  HWND customButton = nullptr;
  HWND licenseLink = nullptr;
  HWND languageCombo = nullptr;
  HWND pathEdit = nullptr;
  HWND browseButton = nullptr;
  HWND hideButton = nullptr;
  HWND launchButton = nullptr;
  HWND openFolderButton = nullptr;
  HWND closeButton = nullptr;
  // Install button hover tracking (owner-drawn widgets).
  bool installHover = false;
  bool installTracking = false;
  // Solid #FAFCFF brush for the edit box, made on first use.
  HBRUSH editBrush = nullptr;

  InstallerApp(HINSTANCE instance, const InstallerConfig& config);
  ~InstallerApp();
  InstallerApp(const InstallerApp&) = delete;
  InstallerApp& operator=(const InstallerApp&) = delete;
};

// DIPs to device pixels: round half away from zero.
int Px(const InstallerApp& app, double dips);

// Localized text of `key` in the app's current language.
std::wstring Localize(InstallerApp& app, std::wstring_view key);

}  // namespace tarvendo
