/*
 * Connects an install job to its window: the constructor fills the job from the settings, and the
 * report functions post a text to the window, which takes ownership of it back through
 * TakeMessageText.
 */
#include "engine/install_job.h"

#include <memory>

#include "app/install_path.h"

namespace tarvendo {

InstallJob::InstallJob(const InstallerConfig& settings, HWND targetWindow)
    : config(settings),
      window(targetWindow),
      installDir(ResolveJobPath(settings.defaultDir)),
      resourceModule(GetModuleHandleW(nullptr)) {}

InstallJob::~InstallJob() {
  if (worker.joinable()) worker.join();
}

namespace {
void Post(HWND window, UINT message, WPARAM wParam, std::wstring_view text) {
  // The heap copy travels as the message's LPARAM; it is freed here only when posting fails, and
  // otherwise by TakeMessageText on the window thread.
  auto* heapText = new (std::nothrow) std::wstring(text);
  if (!PostMessageW(window, message, wParam, reinterpret_cast<LPARAM>(heapText))) delete heapText;
}
}  // namespace

void ReportProgress(const InstallJob& job, int percent, std::wstring_view statusKey) {
  Post(job.window, WM_INSTALL_PROGRESS, static_cast<WPARAM>(percent), statusKey);
}

void ReportFinished(const InstallJob& job, bool success, std::wstring_view text) {
  Post(job.window, WM_INSTALL_FINISHED, success ? 1 : 0, text);
}

std::wstring TakeMessageText(LPARAM lParam) {
  std::unique_ptr<std::wstring> owned(reinterpret_cast<std::wstring*>(lParam));
  // A null LPARAM yields an empty text.
  return owned ? std::move(*owned) : std::wstring();
}

}  // namespace tarvendo
