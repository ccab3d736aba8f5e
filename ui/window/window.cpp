// The main window procedure: the message table of the installer window.
#include <windows.h>
#include <shellapi.h>
#include <windowsx.h>

#include "engine/install/install_job.h"
#include "engine/install/unattended_install.h"
#include "engine/system/launch.h"
#include "ui/draw/crossfade.h"
#include "ui/window/dpi_change.h"
#include "ui/window/frame.h"
#include "ui/window/main_window.h"
#include "ui/pages/pages.h"
#include "ui/draw/picture_preparation.h"
#include "ui/pages/popup.h"
#include "ui/pages/widgets.h"
#include "ui/window/window_actions.h"
#include "ui/window/window_rules.h"

namespace tarvendo {
namespace {

// Sent as WM_SYSCOMMAND, this starts the system's modal move loop as if the caption had been
// pressed, so the borderless window can be dragged from a client click.
constexpr WPARAM kMoveByCaption = SC_MOVE | HTCAPTION;  // 0xF012

// Repaints only the strip from kGlyphInvalidLeft (2 DIPs left of the minimize glyph) to the right
// edge, down to the bottom of the glyph band. The rest of the page is not redrawn on a hover
// change.
void InvalidateGlyphBand(InstallerApp& app) {
  RECT band = {Px(app, kGlyphInvalidLeft), 0, Px(app, kWindowWidthDips), Px(app, kGlyphBandBottom)};
  InvalidateRect(app.window.handle, &band, FALSE);
}

// Handles WM_CLOSE, including the one ID_CLOSE posts. On the welcome page it asks through the exit
// prompt, and on the result page it destroys the window at once. HandleMessage returns 0 without
// the default handler, so any other page swallows the close.
void OnClose(InstallerApp& app) {
  // With the popup open the main window is disabled; the popup answers for itself.
  if (app.popup.window) {
    SetForegroundWindow(app.popup.window);
    return;
  }
  if (app.page == Page::Welcome) {
    ShowConfirm(app, PopupMode::ExitPrompt);
  } else if (app.page == Page::Result) {
    DestroyWindow(app.window.handle);
  }
  // The progress page ignores it: an installation cannot be closed.
}

// lParam carries screen coordinates; the title bands are client coordinates. On the progress page
// the glyphs still answer HTCLIENT, and OnLeftButtonDown turns a press there into a drag.
LRESULT OnHitTest(InstallerApp& app, HWND window, WPARAM wParam, LPARAM lParam) {
  POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(window, &pt);
  const LRESULT zone = TitleHitTest(app.window.scale, pt.x, pt.y);
  return zone ? zone : DefWindowProcW(window, WM_NCHITTEST, wParam, lParam);
}

// Repaints only when a hover flag changes, so moves within one glyph cost no paint. trackingLeave
// keeps TrackMouseEvent from being called on every move. If the call fails, the flag stays false
// and the next move tries again.
void OnMouseMove(InstallerApp& app, LPARAM lParam) {
  const HoverState hover = HoverAt(app.page, app.window.scale, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  if (hover.minimize != app.window.hoverMinimize || hover.close != app.window.hoverClose) {
    app.window.hoverMinimize = hover.minimize;
    app.window.hoverClose = hover.close;
    InvalidateGlyphBand(app);
  }
  SetCursor(LoadCursorW(nullptr, hover.minimize || hover.close ? IDC_HAND : IDC_ARROW));
  if (!app.window.trackingLeave) {
    TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, app.window.handle, 0};
    app.window.trackingLeave = TrackMouseEvent(&track) != FALSE;
  }
}

// Every WM_SETCURSOR picks the cursor of the spot, so the class arrow never flashes over a glyph.
void OnSetCursor(InstallerApp& app, HWND window) {
  // WM_SETCURSOR carries no coordinates, so the position is read and made client-relative.
  POINT pt = {};
  GetCursorPos(&pt);
  ScreenToClient(window, &pt);
  const HoverState hover = HoverAt(app.page, app.window.scale, pt.x, pt.y);
  SetCursor(LoadCursorW(nullptr, hover.minimize || hover.close ? IDC_HAND : IDC_ARROW));
}

// TME_LEAVE fires only once: clearing trackingLeave lets the next WM_MOUSEMOVE request it again.
// Dropping both flags keeps a glyph from staying lit after the pointer has left.
void OnMouseLeave(InstallerApp& app) {
  app.window.trackingLeave = false;
  const bool wasHovering = app.window.hoverMinimize || app.window.hoverClose;
  app.window.hoverMinimize = app.window.hoverClose = false;
  if (wasHovering) InvalidateGlyphBand(app);
}

void OnLeftButtonDown(InstallerApp& app, LPARAM lParam) {
  switch (ClickAt(app.page, app.window.scale, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) {
    case ClickAction::OpenExitPrompt:
      ShowConfirm(app, PopupMode::ExitPrompt);
      break;
    case ClickAction::Minimize:
      ShowWindow(app.window.handle, SW_MINIMIZE);
      break;
    case ClickAction::Drag:
      // SendMessageW returns only when the move loop ends, that is, when the button is released.
      SendMessageW(app.window.handle, WM_SYSCOMMAND, kMoveByCaption, 0);
      break;
    case ClickAction::None:
      break;
  }
}

// SetTimer with an id already running replaces that timer, so a second fade restarts the stepping
// from 0 toward the new picture.
void StartFade(InstallerApp& app, size_t picture) {
  app.pictures.nextBackground = picture;
  app.pictures.transitionElapsed = 0;
  app.pictures.transitionActive = true;
  SetTimer(app.window.handle, TIMER_CROSSFADE, kCrossFadeStepMs, nullptr);
}

// Fades to the picture whose turn it is, or leaves it waiting while it is being prepared.
void MoveToSlide(InstallerApp& app, size_t wanted) {
  // Example: with 5 pictures expected and 3 prepared, a wanted 3 is not ready, so slide 3 waits
  // and OnPicturesReady resumes it once it is adopted.
  const SlideTurn turn = ResolveSlideTurn(wanted, app.pictures.backgrounds.size(), ExpectedPictureCount(app));
  if (!turn.ready) {
    app.pictures.waitingSlide = turn.picture;
    return;
  }
  app.pictures.waitingSlide = kNoSlide;
  if (turn.picture != app.pictures.currentBackground) StartFade(app, turn.picture);
}

// Runs on TIMER_SLIDESHOW. It skips the tick while a fade is running, so a fade is never restarted
// halfway. It also skips after the window is gone or the page has changed. With 4 pictures and
// picture 3 shown, NextSlide gives 1.
void OnSlideshowTick(InstallerApp& app) {
  if (!app.window.handle || app.page != Page::Progress || app.pictures.transitionActive) return;
  const size_t expected = ExpectedPictureCount(app);
  if (!SlideshowRuns(expected)) return;
  // A slide still awaited keeps its turn: the show goes on from it, not past it.
  MoveToSlide(app, app.pictures.waitingSlide != kNoSlide ? app.pictures.waitingSlide
                                                         : NextSlide(app.pictures.currentBackground, expected));
}

// Runs on WM_PICTURES_READY. The whole window repaints when any picture was adopted. A waiting
// slide starts here only on the progress page with no fade running; otherwise the next slideshow
// tick picks it up through waitingSlide.
void OnPicturesReady(InstallerApp& app) {
  if (AdoptPreparedPictures(app) > 0 && app.window.handle) InvalidateRect(app.window.handle, nullptr, FALSE);
  if (app.pictures.waitingSlide == kNoSlide || !app.window.handle || app.page != Page::Progress ||
      app.pictures.transitionActive)
    return;
  MoveToSlide(app, app.pictures.waitingSlide);
}

void OnCrossFadeTick(InstallerApp& app) {
  // A tick that arrives after the fade was cleared (as SwitchPage does) just stops the timer.
  if (!app.pictures.transitionActive) {
    KillTimer(app.window.handle, TIMER_CROSSFADE);
    return;
  }
  // Each tick adds one step, so the fade ends on the first tick at which the total reaches
  // kCrossFadeMs.
  app.pictures.transitionElapsed += static_cast<int>(kCrossFadeStepMs);
  if (app.pictures.transitionElapsed >= kCrossFadeMs) {
    app.pictures.currentBackground = app.pictures.nextBackground;
    // backgroundImage is re-pointed only to an index that exists; otherwise the previous picture
    // stays.
    if (app.pictures.currentBackground < app.pictures.backgrounds.size()) {
      app.pictures.backgroundImage = &app.pictures.backgrounds[app.pictures.currentBackground];
    }
    app.pictures.transitionElapsed = 0;
    app.pictures.transitionActive = false;
    KillTimer(app.window.handle, TIMER_CROSSFADE);
  }
  // The last tick also repaints, so the final frame draws the incoming picture alone.
  InvalidateRect(app.window.handle, nullptr, FALSE);
}

void OnTimer(InstallerApp& app, UINT_PTR id) {
  switch (id) {
    // The reminder fires only once. It shows only if the person is still idle on the welcome page
    // with no popup open; RestartIdleReminder arms it again.
    case TIMER_IDLE_REMINDER:
      KillTimer(app.window.handle, TIMER_IDLE_REMINDER);
      if (app.page == Page::Welcome && !app.popup.window && !app.window.userInteracted) {
        ShowConfirm(app, PopupMode::IdleReminder);
      }
      break;
    case TIMER_SLIDESHOW:
      OnSlideshowTick(app);
      break;
    case TIMER_CROSSFADE:
      OnCrossFadeTick(app);
      break;
    default:
      break;
  }
}

// Runs on WM_INSTALL_FINISHED: a non-zero wParam means success, and TakeInstallResult takes the
// payload. The exit code is set before any DestroyWindow, so a silent run ends with it.
void OnInstallFinished(InstallerApp& app, WPARAM wParam, LPARAM lParam) {
  InstallResult result = TakeInstallResult(wParam, lParam);
  app.result.succeeded = wParam != 0;
  app.result.failure = std::move(result.failure);
  app.result.launchTarget = std::move(result.launchTarget);
  app.attempt.job.reset();  // the worker has posted its last message; this joins it
  app.run.exitCode = app.result.succeeded ? kExitInstalled : kExitFailed;
  if (app.run.log) {
    const wchar_t* outcome = app.run.uninstall ? (app.result.succeeded ? L"Uninstalled" : L"Uninstall failed: ")
                                               : (app.result.succeeded ? L"Installed" : L"Installation failed: ");
    LogLine(*app.run.log, app.result.succeeded ? std::wstring(outcome) : outcome + FailureLogText(app.result.failure));
  }
  if (app.run.silent) {
    // No result page and nothing started: the exit code and the log tell the outcome.
    DestroyWindow(app.window.handle);
    return;
  }
  if (app.result.succeeded && !app.run.uninstall) {
    const std::wstring& url = app.config->installSuccessUrl;
    // Only an https address, and at most once per run even if a retry also succeeds.
    if (!app.result.successUrlOpened && IsHttpsUrl(url)) {
      app.result.successUrlOpened = true;
      OpenForPerson(app.window.handle, url, L"", L"open", SW_SHOWNORMAL, app.run.elevated);
    }
    // On success LaunchInstalledApp has already destroyed the window; when it fails to start the
    // program, the result page is shown instead.
    if (!app.run.noLaunch && LaunchInstalledApp(app)) return;  // the window is already gone
  }
  SwitchPage(app, Page::Result);
}

// Created on the first colour message and kept in app.welcome.editBrush. Every later message
// returns the same brush, so none is made per paint, and it stays valid after the message returns.
HBRUSH EditBrush(InstallerApp& app) {
  if (!app.welcome.editBrush) app.welcome.editBrush.reset(CreateSolidBrush(kPanelFiller));
  return app.welcome.editBrush.get();
}

LRESULT HandleMessage(InstallerApp& app, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // The popup is destroyed with its owner and its handles cleared, so nothing uses them later.
    // PostQuitMessage makes RunMessageLoop return 0.
    case WM_DESTROY:
      KillTimer(window, TIMER_IDLE_REMINDER);
      if (app.popup.window) {
        DestroyWindow(app.popup.window);
        app.popup.window = app.popup.okButton = app.popup.installButton = nullptr;
      }
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      app.window.handle = nullptr;  // nothing may use the handle once it is gone
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_PAINT:
      PaintFrame(app, window, [&app](DrawContext& ctx, int w, int h) { DrawCurrentPage(ctx, app, w, h); });
      return 0;
    case WM_CLOSE:
      OnClose(app);
      return 0;
    case WM_DRAWITEM:
      // Owner-drawn controls are painted by PaintControl; TRUE reports the item as drawn.
      PaintControl(app, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_ERASEBKGND:
      // Claims the background as erased: WM_PAINT's frame covers the client area, so no separate
      // fill happens first.
      return 1;
    case WM_NCHITTEST:
      return OnHitTest(app, window, wParam, lParam);
    case WM_COMMAND:
      HandleCommand(app, LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_TIMER:
      OnTimer(app, wParam);
      return 0;
    case WM_CTLCOLOREDIT:
    // Edit and static children share the panel colours; the returned brush fills the rest of each
    // control.
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, kPanelFiller);
      SetTextColor(dc, kPanelText);
      return reinterpret_cast<LRESULT>(EditBrush(app));
    }
    case WM_SETCURSOR:
      // Only the main window's own client area is handled here. Children and the caption band keep
      // the default cursor handling, and TRUE stops the class cursor from being set.
      if (reinterpret_cast<HWND>(wParam) == window && LOWORD(lParam) == HTCLIENT) {
        OnSetCursor(app, window);
        return TRUE;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_MOUSEMOVE:
      OnMouseMove(app, lParam);
      return 0;
    case WM_LBUTTONDOWN:
      OnLeftButtonDown(app, lParam);
      return 0;
    case WM_MOUSELEAVE:
      OnMouseLeave(app);
      return 0;
    case WM_INSTALL_PROGRESS: {
      // wParam is the percent; lParam's text is taken once through TakeMessageText. An empty step
      // clears the bar's text rather than being localized.
      app.progress.percent = static_cast<int>(wParam);
      // No page paints the worker's step; the hidden progress bar carries it for screen
      // readers, and the log keeps it.
      const std::wstring step = TakeMessageText(lParam);
      if (app.run.log) LogLine(*app.run.log, ProgressLogText(app.progress.percent, step));
      UpdateProgressBar(app, app.progress.percent, step.empty() ? std::wstring() : Localize(app, step));
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    }
    case WM_DPICHANGED:
      ApplyDpiChange(app, DpiFromChangeMessage(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_UPDATEUISTATE: {
      // The default handler updates the focus and accelerator cue state first, so the owner-drawn
      // children repaint under the new state.
      const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_ALLCHILDREN);
      return result;
    }
    case WM_INSTALL_FINISHED:
      OnInstallFinished(app, wParam, lParam);
      return 0;
    case WM_PICTURES_READY:
      OnPicturesReady(app);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

// WM_NCCREATE is the first message that carries lpCreateParams. The app pointer goes into
// GWLP_USERDATA and the handle is set early, so handlers that run during creation already see
// app.window.handle. Messages before it find no pointer and get the default handling. The window
// does not own the app, so the app must outlive it.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* app = static_cast<InstallerApp*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(app));
    if (app) app->window.handle = window;
  }
  auto* app = reinterpret_cast<InstallerApp*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!app) return DefWindowProcW(window, message, wParam, lParam);
  return HandleMessage(*app, window, message, wParam, lParam);
}

}  // namespace tarvendo
