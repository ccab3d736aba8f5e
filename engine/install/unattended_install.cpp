/*
 * Runs an install or uninstall with no visible window. A message-only window receives the worker's
 * messages: SinkProc writes each progress message to the run log and records the outcome from the
 * finish message. RunInstallWithoutWindow pumps messages until that outcome is recorded. SinkState
 * is shared through the window's user data, which is set before the worker starts.
 */
#include "engine/install/unattended_install.h"

#include "app/text.h"
#include "engine/install/install_job.h"

namespace tarvendo {
namespace {

constexpr wchar_t kSinkClass[] = L"TarvendoUnattendedSink";

struct SinkState {
  RunLog* log = nullptr;
  bool finished = false;
  UnattendedOutcome outcome;
};

LRESULT CALLBACK SinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until SetWindowLongPtrW runs, so messages sent while the window is being created fall
  // through to DefWindowProcW.
  auto* state = reinterpret_cast<SinkState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (state && message == WM_INSTALL_PROGRESS) {
    LogLine(*state->log, ProgressLogText(static_cast<int>(wParam), TakeMessageText(lParam)));
    return 0;
  }
  if (state && message == WM_INSTALL_FINISHED) {
    InstallResult result = TakeInstallResult(wParam, lParam);
    // Success is taken from wParam alone; TakeInstallResult supplies only the failure detail.
    state->outcome.success = wParam != 0;
    state->outcome.failure = std::move(result.failure);
    state->finished = true;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

std::wstring ProgressLogText(int percent, const std::wstring& statusKey) {
  return L"Progress " + DecimalText(percent) + L"% " + statusKey;
}

UnattendedOutcome RunInstallWithoutWindow(const InstallerConfig& settings, RunLog& log,
                                          UninstallerWriter writeUninstaller, bool uninstall) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = SinkProc;
  wc.hInstance = instance;
  wc.lpszClassName = kSinkClass;
  RegisterClassExW(&wc);  // already registered by an earlier run in this process is fine

  SinkState state;
  state.log = &log;
  // Message-only: never shown, never enumerated, no taskbar button.
  HWND sink = CreateWindowExW(0, kSinkClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (!sink) {
    // With no sink, no worker is started and success stays false.
    state.outcome.failure = SystemFailure(FailureReason::kWorkerNotStarted, GetLastError());
    return state.outcome;
  }
  SetWindowLongPtrW(sink, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));

  {
    InstallJob job(settings, sink);
    job.uninstall = uninstall;
    job.writeUninstaller = writeUninstaller;
    job.log = &log;
    LogLine(log, L"Install folder: " + job.installDir);
    StartInstallWorker(job);
    MSG msg;
    // The loop also ends when GetMessageW returns 0 (WM_QUIT) or -1; the outcome then holds only
    // what was recorded so far.
    while (!state.finished && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }  // joins the worker
  DestroyWindow(sink);
  return state.outcome;
}

}  // namespace tarvendo
