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

// The main window: its handle, the scale it is drawn at, its fonts and colours.
struct MainWindowState {
  HWND handle = nullptr;
  bool roundedByDwm = false;
  int fontDpi = 96;  // DPI the fonts were made for
  int dpi = 96;
  double scale = 1.0;
  // When set (tests, screenshots), window creation uses this DPI instead of the system's.
  int forcedDpi = 0;
  int height = kWindowHeightDips;
  std::array<UniqueGdiObject<HFONT>, kFontCount> fonts;
  COLORREF accent = kDefaultAccent;  // replaced by LoadAssets
  COLORREF buttonText = kWhite;
  // The caption buttons under the pointer, and whether the window asked to hear it leave.
  bool hoverMinimize = false;
  bool hoverClose = false;
  bool trackingLeave = false;
  // While the first frame is composed, the place in the window of the face being drawn:
  // its control does not exist yet to tell where it sits.
  std::optional<POINT> composingFaceAt;
  bool userInteracted = false;  // any click or key: the idle reminder stays away
};

// The language in effect, resolved once at start and changed only by the language list.
struct LanguageState {
  int index = 0;  // 1..11 once the application object is made
  // Arabic reads from right to left: texts, alignment and the order of controls on a line.
  bool rightToLeft = false;
};

// The welcome page: its controls, the folded panel and the person's choices on it.
struct WelcomePage {
  HWND installButton = nullptr;
  HWND customButton = nullptr;
  HWND licenseLink = nullptr;
  HWND languageCombo = nullptr;
  HWND pathEdit = nullptr;
  HWND browseButton = nullptr;
  HWND hideButton = nullptr;
  bool customExpanded = false;
  bool optionShortcut = true;
  bool optionAutoStart = false;  // kept; nothing hands it to the install job
  bool optionAddToPath = false;
  // Install button hover tracking (owner-drawn widgets).
  bool installHover = false;
  bool installTracking = false;
  // Solid panel-coloured brush for the edit box, made on first use.
  UniqueGdiObject<HBRUSH> editBrush;
};

// The progress page: the percent on show and the bar behind it.
struct ProgressPage {
  HWND bar = nullptr;  // hidden; made on the first visit of the progress page
  int percent = 0;
};

// The result page: the outcome of the last attempt and the page's buttons.
struct ResultPage {
  HWND launchButton = nullptr;
  HWND openFolderButton = nullptr;
  HWND closeButton = nullptr;
  Failure failure;  // why the last attempt failed; shown in the language in effect
  bool succeeded = false;
  bool successUrlOpened = false;
  std::wstring launchTarget;  // found by the last successful attempt's worker
};

// The popup over the window (exit prompt, idle reminder): its window and buttons.
struct PopupState {
  HWND window = nullptr;
  HWND okButton = nullptr;
  HWND installButton = nullptr;
  PopupMode mode = PopupMode::ExitPrompt;
  bool roundedByDwm = false;
};

// The pictures: backgrounds and slideshow, the logo, and the threads that prepare them.
struct PictureState {
  std::vector<UniqueGpImage> backgrounds;
  size_t currentBackground = 0;
  size_t nextBackground = 0;
  int transitionElapsed = 0;
  bool transitionActive = false;
  UniqueGpImage logoImage;
  UniqueIcon logoIcon;
  const UniqueGpImage* backgroundImage = nullptr;
  // The band of the picture on show, kept for the control backdrops; painting may fill it.
  mutable BackdropBand backdropBand;
  // Colours of the texts over that picture, chosen once per picture and layout.
  mutable TextColourChoices textColours;
  // The resource each entry of `backgrounds` came from, to prepare it again at a new scale.
  std::vector<int32_t> backgroundIds;
  // Backgrounds after the first one that decoded: prepared after the first paint.
  std::vector<int32_t> laterPictureIds;
  std::unique_ptr<PicturePreparation> preparation;
  // From StartFirstFrameDecoding until CreateMainWindow has waited for it. The thread
  // signals the event once picture 0 and the palette are in; it then only ends itself.
  bool firstFrameStarted = false;
  UniqueHandle firstFrameReady;
  UniqueJoinedThread firstFrameDecoder;
  // Picture whose turn came before it was ready; the band moves to it once it is.
  size_t waitingSlide = kNoSlide;
};

// The install attempt: its folder and, while it runs, its worker.
struct AttemptState {
  std::unique_ptr<InstallJob> job;
  std::wstring installPath;  // the folder of the last attempt, resolved once, or the proposed one
};

// How this process runs: the command line's choices, the log and the outcome so far.
struct RunState {
  bool silent = false;     // /SILENT: the progress page only, no prompts, no result page
  bool noLaunch = false;   // /NOLAUNCH
  bool uninstall = false;  // uninstall.exe /UNINSTALL: the same pages remove the installation
  // Whether this process holds an admin token: then whatever it opens for the person
  // goes through the desktop shell, never started directly.
  bool elevated = IsProcessElevated();
  RunLog* log = nullptr;          // /LOG=
  UninstallerWriter writeUninstaller = nullptr;  // handed to every install job
  int exitCode = kExitCancelled;  // returned when a command line was given
  std::wstring dirSwitch;         // /DIR= as given: the folder the command line named
};

struct InstallerApp {
  HINSTANCE instance = nullptr;
  const InstallerConfig* config = nullptr;
  UniqueGdiplusSession gdiplus;
  Page page = Page::Welcome;
  MainWindowState window;
  LanguageState language;
  WelcomePage welcome;
  ProgressPage progress;
  ResultPage result;
  PopupState popup;
  PictureState pictures;
  AttemptState attempt;
  RunState run;

  InstallerApp(HINSTANCE instance, const InstallerConfig& config);
  ~InstallerApp();
  InstallerApp(const InstallerApp&) = delete;
  InstallerApp& operator=(const InstallerApp&) = delete;
};

// The window's font for `role`.
HFONT Font(const InstallerApp& app, FontRole role);

// DIPs to device pixels: round half away from zero.
int Px(const InstallerApp& app, double dips);

// Localized text of `key` in the language in effect (in uninstall mode, the uninstall
// wording of the key).
std::wstring Localize(const InstallerApp& app, std::wstring_view key);

// The key that words `key` for the uninstall flow: the button, the question under the
// name, the wait hint and the result titles; any other key is itself.
std::wstring_view UninstallWording(std::wstring_view key);

}  // namespace tarvendo
