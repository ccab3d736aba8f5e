/*
 * Drives the real main window without a person at the controls. TestWindow fills a config, creates
 * the window at a forced DPI, finishes picture preparation and subclasses the window to count move
 * requests, then feeds it messages directly. HoldWorker, Finish and Progress take the worker's
 * place, so a test decides when and how an install ends. Pump, PumpUntil, RunningTimers and
 * VisibleControls expose the resulting state, and TempFolder provides a scratch directory that is
 * removed along with its contents when the object is destroyed.
 */
#include "tests/ui_window/harness.h"

#include <commctrl.h>
#include <shellapi.h>

#include "engine/install/install_job.h"
#include "engine/system/system_integration.h"
#include "ui/window/main_window.h"
#include "ui/draw/picture_preparation.h"

namespace tarvendo::test {
namespace {

// Every control id the window may show; VisibleControls reports the visible ones in this order.
constexpr int kControlIds[] = {ID_INSTALL,  ID_BROWSE,      ID_LICENSE_LINK, ID_LANGUAGE, ID_PATH,
                               ID_CUSTOM,   ID_LAUNCH,      ID_OPEN_FOLDER,  ID_CLOSE,    ID_HIDE};

struct TimerSpec {
  UINT_PTR id;
  UINT period;
};
// TimerRunning re-arms every timer it probes with the period listed here, so a period that
// differed from the window's own would change the very timer being checked.
constexpr TimerSpec kTimers[] = {{TIMER_IDLE_REMINDER, 30000}, {TIMER_SLIDESHOW, 4500}, {TIMER_CROSSFADE, 30}};

LRESULT CALLBACK MoveRecorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  // The system uses the low four bits of SC_ command words, so they are masked off before
  // comparing with SC_MOVE.
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MOVE) {
    ++*reinterpret_cast<int*>(data);
    return 0;  // the system's move loop would wait for the mouse button
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

// The flat colours the tests expect to see from their background pictures; tests that use one
// picture compare against the first entry.
const COLORREF kPictureColours[5] = {RGB(0x10, 0x20, 0x40), RGB(0x40, 0x10, 0x20), RGB(0x10, 0x40, 0x20),
                                     RGB(0x40, 0x28, 0x10), RGB(0x28, 0x10, 0x40)};

TestWindow::TestWindow() {
  config.appName = L"Tarvendo Test";
  config.publisher = L"Tarvendo";
  config.url = L"https://tarvendo.example/";  // a product's page: the legal line has its link
  config.exeName = L"marker_app.exe";
  config.createShortcut = false;
}

TestWindow::~TestWindow() {
  // The window is destroyed and its remaining messages pumped while app still exists; only then is
  // app released.
  if (app && app->window.handle) DestroyWindow(app->window.handle);
  Pump();
  app.reset();
}

bool TestWindow::CreateAsConfigured(int dpi) {
  app = std::make_unique<InstallerApp>(GetModuleHandleW(nullptr), config);
  // forcedDpi is set before CreateMainWindow so that creation lays out at that DPI.
  app->window.forcedDpi = dpi;
  // Wine gives every process an elevated token. The window tests take the route of a
  // person without one (the direct call) unless a test asks for the elevated route.
  app->run.elevated = false;
  if (!CreateMainWindow(*app)) return false;
  // Tests start from the settled window: every picture prepared and handed over.
  FinishPicturePreparation(*app);
  // SC_MOVE requests are counted into `moves` instead of entering the system's modal move loop.
  SetWindowSubclass(app->window.handle, MoveRecorder, 1, reinterpret_cast<DWORD_PTR>(&moves));
  Pump();
  return true;
}

bool TestWindow::Create(int pictures, int dpi) {
  // Picture ids are appended to the config as consecutive values from kFirstBackgroundId, so
  // calling Create twice on one TestWindow would append them a second time.
  for (int i = 0; i < pictures; ++i) config.backgroundResourceIds.push_back(kFirstBackgroundId + i);
  if (!CreateAsConfigured(dpi)) return false;
  if (pictures == 0) {
    // LoadAssets falls back to the built-in picture 211; "no picture at all" is wanted here.
    app->pictures.backgroundImage = nullptr;
    app->pictures.backgrounds.clear();
    app->pictures.backgroundIds.clear();
  }
  return true;
}

LRESULT TestWindow::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(app->window.handle, message, wParam, lParam);
}

void TestWindow::Command(int id, int notification) { Send(WM_COMMAND, MAKEWPARAM(id, notification)); }

void TestWindow::ChooseLanguage(int selection) {
  SendMessageW(app->welcome.languageCombo, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
  Command(ID_LANGUAGE, CBN_SELCHANGE);
}

void TestWindow::Timer(UINT_PTR id) { Send(WM_TIMER, id); }

LPARAM TestWindow::ClientPoint(double xDips, double yDips) const {
  // DIPs are converted with the app's current scale, so the same DIP coordinates still hit the
  // same spot after a DPI change.
  return MAKELPARAM(Px(*app, xDips), Px(*app, yDips));
}

// Only the button-down message is sent; no button-up follows.
void TestWindow::Click(double xDips, double yDips) { Send(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(xDips, yDips)); }

void TestWindow::MouseMove(double xDips, double yDips) { Send(WM_MOUSEMOVE, 0, ClientPoint(xDips, yDips)); }

void TestWindow::HoldWorker() {
  // After the worker is reset, messages in the range WM_INSTALL_PROGRESS to WM_INSTALL_FINISHED
  // that are already queued are drained, so none can arrive later. A finished message goes to
  // TakeInstallResult and every other message in the range goes to TakeMessageText.
  if (app->attempt.job) app->attempt.job->worker.reset();
  MSG msg;
  while (PeekMessageW(&msg, app->window.handle, WM_INSTALL_PROGRESS, WM_INSTALL_FINISHED, PM_REMOVE)) {
    if (msg.message == WM_INSTALL_FINISHED) {
      TakeInstallResult(msg.wParam, msg.lParam);
    } else {
      TakeMessageText(msg.lParam);
    }
  }
}

void TestWindow::Finish(bool success, const Failure& failure) {
  // Stands in for the worker's last message: a success names what the worker would launch.
  auto* result = new InstallResult{success, failure, {}};
  if (success) result->launchTarget = ResolveLaunchTarget(*app->config, app->attempt.installPath);
  Send(WM_INSTALL_FINISHED, success ? 1 : 0, reinterpret_cast<LPARAM>(result));
}

// Sends lParam 0, which exercises how the window handles a finished message that has no result
// object.
void TestWindow::FinishWithoutResult(bool success) { Send(WM_INSTALL_FINISHED, success ? 1 : 0, 0); }

void TestWindow::Progress(int percent, const wchar_t* key) {
  // Each message gets its own heap-allocated key string; a null key sends lParam 0.
  Send(WM_INSTALL_PROGRESS, static_cast<WPARAM>(percent), key ? reinterpret_cast<LPARAM>(new std::wstring(key)) : 0);
}

void TestWindow::WatchPopup() {
  if (app->popup.window) {
    SetWindowSubclass(app->popup.window, MoveRecorder, 1, reinterpret_cast<DWORD_PTR>(&popupMoves));
  }
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A WM_QUIT is removed from the queue and dropped rather than dispatched.
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  // Pumps, then checks `done`, then waits up to 20 ms for new input before the next round. It
  // returns true as soon as `done` holds and false once the deadline passes; a 100 ms timeout
  // gives about five rounds.
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    Pump();
    if (done()) return true;
    if (GetTickCount64() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

bool TimerRunning(HWND window, UINT_PTR id, UINT periodMs) {
  // KillTimer fails when the window has no timer with that id, which is the check itself. A timer
  // that does exist is restarted with the given period, so its countdown starts over.
  if (!KillTimer(window, id)) return false;
  SetTimer(window, id, periodMs, nullptr);
  return true;
}

std::vector<UINT_PTR> RunningTimers(HWND window) {
  std::vector<UINT_PTR> running;
  for (const TimerSpec& timer : kTimers) {
    if (TimerRunning(window, timer.id, timer.period)) running.push_back(timer.id);
  }
  return running;
}

std::vector<int> VisibleControls(HWND window) {
  std::vector<int> visible;
  for (int id : kControlIds) {
    HWND control = GetDlgItem(window, id);
    if (control && IsWindowVisible(control)) visible.push_back(id);
  }
  return visible;
}

TempFolder::TempFolder() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  wchar_t name[MAX_PATH] = {};
  // With 0 as the unique number, GetTempFileNameW creates a unique empty file. That file is
  // deleted and its name is reused for the directory.
  GetTempFileNameW(temp, L"tvw", 0, name);
  DeleteFileW(name);
  CreateDirectoryW(name, nullptr);
  path = name;
}

TempFolder::~TempFolder() {
  std::wstring from = path;
  from.push_back(L'\0');  // double-terminated list
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  // FO_DELETE removes the directory and everything in it without any dialogs.
  op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  SHFileOperationW(&op);
}

}  // namespace tarvendo::test
