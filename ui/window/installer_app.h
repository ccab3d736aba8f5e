#pragma once
// The application object: the window's whole state for the life of the process.
#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/config.h"
#include "app/run_log.h"
#include "engine/system/elevation.h"
#include "engine/install/install_job.h"
#include "ui/draw/gdiplus_holders.h"
#include "ui/draw/gdiplus_scoped.h"
#include "ui/draw/text_over_picture.h"
#include "ui/window/control_ids.h"
#include "ui/pages/page.h"
#include "ui/theme.h"

namespace tarvendo {

struct PicturePreparation;

// No slide is waiting for its picture.
constexpr size_t kNoSlide = static_cast<size_t>(-1);

// Timers of the main window.
constexpr UINT_PTR TIMER_IDLE_REMINDER = 202;
constexpr UINT_PTR TIMER_SLIDESHOW = 203;
constexpr UINT_PTR TIMER_CROSSFADE = 204;

struct InstallerApp {
  HINSTANCE instance = nullptr;
  const InstallerConfig* config = nullptr;
  std::unique_ptr<InstallJob> job;
  HWND mainWindow = nullptr;
  HWND confirmWindow = nullptr;
  HWND confirmOkButton = nullptr;
  HWND confirmInstallButton = nullptr;
  PopupMode confirmMode = PopupMode::ExitPrompt;
  bool confirmRoundedByDwm = false;
  bool userInteracted = false;
  Page page = Page::Welcome;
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
  // Arabic reads from right to left: texts, alignment and the order of controls on a line.
  bool rightToLeft = false;
  int fontDpi = 96;  // DPI the fonts were made for
  int dpi = 96;
  double scale = 1.0;
  // When set (tests, screenshots), window creation uses this DPI instead of the system's.
  int forcedDpi = 0;
  COLORREF accent = kDefaultAccent;  // replaced by LoadAssets
  COLORREF buttonText = kWhite;
  int windowHeight = kWindowHeightDips;
  std::vector<OwnedImage> backgrounds;
  size_t currentBackground = 0;
  size_t nextBackground = 0;
  int transitionElapsed = 0;
  bool transitionActive = false;
  ULONG_PTR gdiplusToken = 0;
  OwnedImage logoImage;
  ScopedIcon logoIcon;
  const OwnedImage* backgroundImage = nullptr;
  // The band of the picture on show, kept for the control backdrops; painting may fill it.
  mutable BackdropBand backdropBand;
  // Colours of the texts over that picture, chosen once per picture and layout.
  mutable TextColourChoices textColours;
  // While the first frame is composed, the place in the window of the face being drawn:
  // its control does not exist yet to tell where it sits.
  std::optional<POINT> composingFaceAt;
  // The resource each entry of `backgrounds` came from, to prepare it again at a new scale.
  std::vector<int32_t> backgroundIds;
  // Backgrounds after the first one that decoded: prepared after the first paint.
  std::vector<int32_t> laterPictureIds;
  std::unique_ptr<PicturePreparation> preparation;
  // From StartFirstFrameDecoding until CreateMainWindow has waited for it. The thread
  // signals the event once picture 0 and the palette are in; it then only ends itself.
  bool firstFrameStarted = false;
  UniqueHandle firstFrameReady;
  JoinedThread firstFrameDecoder;
  // Picture whose turn came before it was ready; the band moves to it once it is.
  size_t waitingSlide = kNoSlide;
  std::array<ScopedGdiObject<HFONT>, kFontCount> fonts;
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
  HWND progressBar = nullptr;  // hidden; made on the first visit of the progress page
  // Install button hover tracking (owner-drawn widgets).
  bool installHover = false;
  bool installTracking = false;
  // Solid panel-coloured brush for the edit box, made on first use.
  ScopedGdiObject<HBRUSH> editBrush;
  // From the command line; the defaults are the behaviour without one.
  bool silentRun = false;  // /SILENT: the progress page only, no prompts, no result page
  bool noLaunch = false;   // /NOLAUNCH
  bool uninstallMode = false;  // uninstall.exe /UNINSTALL: the same pages remove the installation
  RunLog* log = nullptr;   // /LOG=
  int exitCode = kExitCancelled;  // the outcome so far, returned when a command line was given

  InstallerApp(HINSTANCE instance, const InstallerConfig& config);
  ~InstallerApp();
  InstallerApp(const InstallerApp&) = delete;
  InstallerApp& operator=(const InstallerApp&) = delete;
};

// The window's font for `role`.
HFONT Font(const InstallerApp& app, FontRole role);

// DIPs to device pixels: round half away from zero.
int Px(const InstallerApp& app, double dips);

// Localized text of `key` in the app's current language (in uninstall mode, the
// uninstall wording of the key).
std::wstring Localize(InstallerApp& app, std::wstring_view key);

// The key that words `key` for the uninstall flow: the button, the question under the
// name, the wait hint and the result titles; any other key is itself.
std::wstring_view UninstallWording(std::wstring_view key);

}  // namespace tarvendo
