// The state machine's actions: commands, page switches, the custom panel and the install start.
#include "ui/window/window_actions.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "app/install_path.h"
#include "app/install_folder.h"
#include "app/localization.h"
#include "app/text.h"
#include "engine/install/disk_room.h"
#include "engine/install/install_job.h"
#include "engine/system/launch.h"
#include "ui/window/frame.h"
#include "ui/window/main_window.h"
#include "ui/draw/picture_preparation.h"
#include "ui/pages/popup.h"
#include "ui/pages/widgets.h"
#include "ui/window/window_rules.h"

namespace tarvendo {
namespace {

constexpr UINT kFolderPickerFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
constexpr wchar_t kFolderPickerTitle[] = L"Select install folder";


// Visibility only: no move, size, redraw, activation or z-order change. Hiding leaves the
// keyboard focus where it was, so a focused control hands it to its parent first: a key
// must never reach a button that cannot be seen.
void SetVisible(HWND control, bool visible) {
  if (!control) return;
  if (!visible) {
    HWND focus = GetFocus();
    if (focus && (focus == control || IsChild(control, focus))) SetFocus(GetParent(control));
  }
  SetWindowPos(control, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW |
                   (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void Place(InstallerApp& app, HWND control, const ControlPlace& place) {
  if (!control) return;
  SetWindowPos(control, nullptr, Px(app, place.x), Px(app, place.y), Px(app, place.w), Px(app, place.h),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetCustomPanelVisible(InstallerApp& app, bool visible) {
  SetVisible(app.welcome.languageCombo, visible);
  SetVisible(app.welcome.pathEdit, visible);
  SetVisible(app.welcome.browseButton, visible);
}

void RedrawAll(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Everything the installer opens for the person goes without its admin token.
bool OpenFromWindow(InstallerApp& app, const wchar_t* verb, const std::wstring& target, const std::wstring& folder,
                   int show) {
  return OpenForPerson(app.window.handle, target, folder, verb, show, app.run.elevated);
}


void ChooseFolder(InstallerApp& app) {
  BROWSEINFOW info = {};
  info.hwndOwner = app.window.handle;
  info.lpszTitle = kFolderPickerTitle;
  info.ulFlags = kFolderPickerFlags;
  const UniqueCoTaskMemory<std::remove_pointer_t<PIDLIST_ABSOLUTE>> chosen(SHBrowseForFolderW(&info));
  if (!chosen) return;
  wchar_t path[MAX_PATH] = {};
  if (SHGetPathFromIDListW(chosen.get(), path)) {
    app.attempt.installPath = path;
    if (app.welcome.pathEdit) SetWindowTextW(app.welcome.pathEdit, path);
  }
}

void OpenLicense(InstallerApp& app) {
  // Web pages only: any other text would go to the shell as a program or a file to start.
  const std::wstring target = LicenseLinkTarget(app.config->licenseUrl, app.config->url);
  if (!target.empty()) OpenFromWindow(app, L"open", target, L"", SW_SHOW);
}

void ChangeLanguage(InstallerApp& app) {
  const LRESULT selection = SendMessageW(app.welcome.languageCombo, CB_GETCURSEL, 0, 0);
  app.language.index = LanguageFromSelection(selection, DetectLanguage(app.config->language));
  SendMessageW(app.welcome.languageCombo, CB_SETCURSEL, static_cast<WPARAM>(app.language.index), 0);
  const bool rightToLeft = IsRightToLeftLanguage(app.language.index);
  if (rightToLeft != app.language.rightToLeft) {
    // Another face (one with Arabic letters) and the other reading direction.
    app.language.rightToLeft = rightToLeft;
    CreateFonts(app, app.window.fontDpi);
    ApplyControlFonts(app);
  }
  LayoutControls(app);
  ApplyControlTexts(app);
  RedrawAll(app.window.handle);
}

void ShowResultButtons(InstallerApp& app) {
  if (!app.result.launchButton) CreateResultButtons(app);
  Place(app, app.result.launchButton,
        Mirrored(app.result.succeeded ? kLaunchPlace : kLaunchFailurePlace, app.language.rightToLeft));
  // After an uninstall there is nothing to start or open: Close alone.
  SetVisible(app.result.launchButton, !(app.run.uninstall && app.result.succeeded));
  SetVisible(app.result.openFolderButton, app.result.succeeded && !app.run.uninstall);
  SetVisible(app.result.closeButton, app.result.succeeded);
  ApplyControlTexts(app);
}

void EnterProgressPage(InstallerApp& app) {
  Place(app, app.welcome.hideButton, Mirrored(kHidePlace, app.language.rightToLeft));
  SetVisible(app.welcome.hideButton, true);
  UpdateProgressBar(app, 0, Localize(app, L"Preparing"));
  if (app.pictures.backgrounds.empty()) return;
  const size_t count = ExpectedPictureCount(app);
  // A slide still being prepared is not shown: picture 0 stays until it is ready.
  const SlideTurn turn = ResolveSlideTurn(FirstProgressSlide(count), app.pictures.backgrounds.size(), count);
  app.pictures.currentBackground = app.pictures.nextBackground = turn.ready ? turn.picture : 0;
  app.pictures.waitingSlide = turn.ready ? kNoSlide : turn.picture;
  app.pictures.backgroundImage = &app.pictures.backgrounds[app.pictures.currentBackground];
  if (SlideshowRuns(count)) SetTimer(app.window.handle, TIMER_SLIDESHOW, kSlideshowMs, nullptr);
}

// The whole text: a path longer than MAX_PATH is refused, never silently cut.
std::wstring ReadPathEdit(const InstallerApp& app) {
  if (!app.welcome.pathEdit) return {};
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(app.welcome.pathEdit)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(app.welcome.pathEdit, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Refuses a folder the install must not go into: the welcome page stays, the custom
// panel shows the path selected for correction, and a message box owned by the window
// says why in the installer's language. A silent run has nobody to ask: it logs the
// refusal and ends without a box.
bool AcceptInstallFolder(InstallerApp& app, FolderCheck& check) {
  // The folder offered at start is the settings' own, with their stricter rules; one that
  // /DIR= named gets the hints for a command line.
  const std::wstring& folder = app.attempt.installPath;
  const FolderOrigin origin = !app.run.dirSwitch.empty() && folder == app.run.dirSwitch ? FolderOrigin::kCommandLine
                              : folder == ResolveInstallPath(RawInstallPath(*app.config)) ? FolderOrigin::kSettings
                                                                                           : FolderOrigin::kTyped;
  check = CheckInstallFolder(ResolveJobPath(app.attempt.installPath), origin);
  if (check.verdict == FolderVerdict::kAccepted) return true;
  if (app.run.log) LogLine(*app.run.log, FolderRefusalLogLine(app.attempt.installPath, origin, check));
  if (app.run.silent) {
    app.run.exitCode = FolderRefusalExitCode(origin);
    DestroyWindow(app.window.handle);
    return false;
  }
  if (!app.welcome.customExpanded) ToggleCustomPanel(app);
  if (app.welcome.pathEdit) {
    SetFocus(app.welcome.pathEdit);
    SendMessageW(app.welcome.pathEdit, EM_SETSEL, 0, -1);
  }
  const std::wstring text = ReplaceAll(Localize(app, FolderVerdictKey(check.verdict)), L"{part}", check.part);
  MessageBoxW(app.window.handle, text.c_str(), app.config->appName.c_str(), MB_OK | MB_ICONWARNING);
  return false;
}

}  // namespace

void RestartIdleReminder(InstallerApp& app) {
  if (!app.window.handle || app.window.userInteracted || app.page != Page::Welcome) return;
  KillTimer(app.window.handle, TIMER_IDLE_REMINDER);
  SetTimer(app.window.handle, TIMER_IDLE_REMINDER, kIdleReminderMs, nullptr);
}

void HandleCommand(InstallerApp& app, int id, int notification) {
  // A button acts only on the page that shows it: a key or a late click must not reach
  // a hidden one (a second job, a launch of a half-copied program).
  if (!CommandBelongsToPage(id, app.page, app.attempt.job != nullptr, app.popup.window != nullptr)) return;
  switch (id) {
    case ID_INSTALL:
      StartInstall(app);
      break;
    case ID_BROWSE:
      ChooseFolder(app);
      break;
    case ID_LICENSE_LINK:
      OpenLicense(app);
      break;
    case ID_LANGUAGE:
      if (notification == CBN_SELCHANGE) ChangeLanguage(app);
      break;
    case ID_CUSTOM:
      ToggleCustomPanel(app);
      break;
    case ID_LAUNCH:
      if (app.page == Page::Result && !app.result.succeeded) {
        StartInstall(app);
      } else {
        LaunchInstalledApp(app);
      }
      break;
    case ID_OPEN_FOLDER:
      OpenFromWindow(app, L"explore", app.attempt.installPath, L"", SW_SHOW);
      break;
    case ID_CLOSE:
      PostMessageW(app.window.handle, WM_CLOSE, 0, 0);
      break;
    case ID_CONFIRM_OK:
      CloseConfirm(app, app.popup.mode == PopupMode::ExitPrompt);
      break;
    case ID_CONFIRM_INSTALL:
      CloseConfirm(app, false);
      StartInstall(app);
      break;
    case ID_HIDE:
      ShowWindow(app.window.handle, SW_MINIMIZE);
      break;
    default:
      break;
  }
}

void ToggleCustomPanel(InstallerApp& app) {
  app.window.userInteracted = true;
  KillTimer(app.window.handle, TIMER_IDLE_REMINDER);
  const bool open = !app.welcome.customExpanded;
  SetCustomPanelVisible(app, open);
  app.welcome.customExpanded = open;
  ApplyWindowShape(app, open ? kExpandedHeightDips : kCollapsedHeightDips);
  RedrawAll(app.window.handle);
}

void SwitchPage(InstallerApp& app, Page page) {
  KillTimer(app.window.handle, TIMER_SLIDESHOW);
  KillTimer(app.window.handle, TIMER_CROSSFADE);
  app.pictures.transitionElapsed = 0;
  app.pictures.transitionActive = false;
  app.pictures.waitingSlide = kNoSlide;

  for (HWND control :
       {app.welcome.installButton, app.welcome.customButton, app.welcome.licenseLink, app.welcome.hideButton,
        app.result.launchButton, app.result.openFolderButton, app.result.closeButton}) {
    SetVisible(control, false);
  }
  if (app.welcome.customExpanded) SetCustomPanelVisible(app, false);

  app.page = page;
  if (page != Page::Welcome) KillTimer(app.window.handle, TIMER_IDLE_REMINDER);
  if (page == Page::Result) {
    ShowResultButtons(app);
    ApplyWindowShape(app, app.result.succeeded ? kResultSuccessHeightDips : kInstallPageHeightDips);
  } else if (page == Page::Progress) {
    EnterProgressPage(app);
  }
  // The children were shown without a redraw of their own: repaint them with the page.
  RedrawWindow(app.window.handle, nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_ALLCHILDREN);
}

void StartInstall(InstallerApp& app) {
  KillTimer(app.window.handle, TIMER_IDLE_REMINDER);
  app.result.succeeded = false;
  app.result.failure = {};
  app.progress.percent = 0;

  app.result.launchTarget.clear();

  // The one folder of this attempt: installed into, recorded, opened and launched from.
  const std::wstring typed = ReadPathEdit(app);
  if (!typed.empty()) app.attempt.installPath = typed;
  FolderCheck folder;
  if (!AcceptInstallFolder(app, folder)) return;
  app.attempt.installPath = folder.folder;  // full, checked, without a trailing separator

  // Refused before anything is written, not as a failed copy after the extraction.
  const RoomVerdict room = CheckRoomForPayload(*app.config, GetModuleHandleW(nullptr), app.attempt.installPath);
  if (!room.enough) {
    const Failure refusal = RoomFailure(room);
    if (app.run.log) LogLine(*app.run.log, FailureLogText(refusal));
    const std::wstring text = FailureText(refusal, app.language.index);
    app.run.exitCode = kExitFailed;
    if (app.run.silent) {
      DestroyWindow(app.window.handle);
    } else {
      MessageBoxW(app.window.handle, text.c_str(), app.config->appName.c_str(), MB_OK | MB_ICONWARNING);
    }
    return;
  }

  SwitchPage(app, Page::Progress);
  ApplyWindowShape(app, kInstallPageHeightDips);

  const InstallRequest request{app.attempt.installPath, app.welcome.optionShortcut, app.welcome.optionAddToPath};
  app.attempt.job.reset();  // joins the previous attempt's worker first
  app.attempt.job = std::make_unique<InstallJob>(*app.config, request, app.window.handle);
  app.attempt.job->uninstall = app.run.uninstall;
  app.attempt.job->writeUninstaller = app.run.writeUninstaller;
  app.attempt.job->log = app.run.log;
  StartInstallWorker(*app.attempt.job);
}

bool LaunchInstalledApp(InstallerApp& app) {
  if (app.result.launchTarget.empty()) return false;
  // A failed start keeps the result page with "Launch Now": never a start with the admin token.
  if (!OpenFromWindow(app, L"open", app.result.launchTarget, app.attempt.installPath, SW_SHOW)) return false;
  DestroyWindow(app.window.handle);
  return true;
}

}  // namespace tarvendo
