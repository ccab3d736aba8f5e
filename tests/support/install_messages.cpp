/*
 * Provides a message-only window that collects the progress and finish messages an install job
 * posts and keeps them in public fields that tests assert on. The window's user data points at its
 * sink, so the static procedure finds the instance. Any other message goes to DefWindowProcW.
 * Payloads are handed to TakeMessageText and TakeInstallResult, and the destructor drains the
 * queue so queued messages still pass through them. The free PumpUntilFinished dispatches all of
 * this thread's messages until every given sink has a finish message or the deadline passes.
 */
#include "tests/support/install_messages.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/install/install_job.h"

namespace testsupport {

namespace {
constexpr wchar_t kSinkClass[] = L"TarvendoTestMessageSink";
}

void PrintTo(const ProgressMessage& progress, std::ostream* out) {
  *out << "(" << progress.percent << ", " << testing::PrintToString(progress.key) << ")";
}

MessageSink::MessageSink() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kSinkClass;
  RegisterClassW(&wc);  // fails harmlessly once registered
  window_ = CreateWindowExW(0, kSinkClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  EXPECT_NE(window_, nullptr);
  // The pointer is set only after creation, so messages sent during CreateWindowExW find no sink
  // and fall through to DefWindowProcW.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MessageSink::~MessageSink() {
  Drain();
  if (window_) DestroyWindow(window_);
}

LRESULT CALLBACK MessageSink::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* sink = reinterpret_cast<MessageSink*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!sink || (message != tarvendo::WM_INSTALL_PROGRESS && message != tarvendo::WM_INSTALL_FINISHED)) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  // Anything that arrives once finished is set, including a second finish message, is counted
  // here.
  if (sink->finished) ++sink->lateMessages;
  if (message == tarvendo::WM_INSTALL_PROGRESS) {
    sink->progress.push_back({static_cast<int>(wParam), tarvendo::TakeMessageText(lParam)});
    if (sink->onProgress) sink->onProgress(sink->progress.back());
  } else {
    tarvendo::InstallResult result = tarvendo::TakeInstallResult(wParam, lParam);
    ++sink->finishedCount;
    sink->finished = true;
    // The job signals success with a wParam of 1; any other value is a failure.
    sink->success = wParam == 1;
    sink->failure = std::move(result.failure);
    sink->text = tarvendo::FailureLogText(sink->failure);
    sink->launchTarget = std::move(result.launchTarget);
  }
  return 0;
}

void MessageSink::Drain() {
  MSG msg;
  while (window_ && PeekMessageW(&msg, window_, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

bool MessageSink::PumpUntilFinished(DWORD timeoutMs) { return testsupport::PumpUntilFinished({this}, timeoutMs); }

bool PumpUntilFinished(const std::vector<MessageSink*>& sinks, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (std::all_of(sinks.begin(), sinks.end(), [](const MessageSink* sink) { return sink->finished; })) return true;
    const ULONGLONG now = GetTickCount64();
    // Waits for the time left, but never more than 200 ms, and wakes early on new input, so the
    // finished check runs again soon.
    if (now >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 200)),
                              QS_ALLINPUT);
  }
}

}  // namespace testsupport
