/*
 * Builds an install job from the settings and the window's request, and carries the worker's
 * reports to the window as posted messages. Each message owns a heap object in lParam: a status
 * string for progress, an InstallResult at the end. The window takes each one with TakeMessageText
 * or TakeInstallResult, which free it. When posting fails the sender frees the object instead.
 */
#include "engine/install/install_job.h"

#include <memory>

#include "app/install_path.h"
#include "engine/system/system_integration.h"

namespace tarvendo {

InstallRequest RequestFromSettings(const InstallerConfig& config) {
  // The default folder is resolved once here, through ResolveJobPath.
  return {ResolveJobPath(config.defaultDir), config.createShortcut, config.addToPath};
}

InstallJob::InstallJob(const InstallerConfig& settings, const InstallRequest& request, HWND targetWindow)
    : config(settings), window(targetWindow), installDir(request.folder), resourceModule(GetModuleHandleW(nullptr)) {
  // The request's choices overwrite the settings, so later steps read them from job.config alone.
  config.createShortcut = request.createShortcut;
  config.addToPath = request.addToPath;
}

InstallJob::InstallJob(const InstallerConfig& settings, HWND targetWindow)
    : InstallJob(settings, RequestFromSettings(settings), targetWindow) {}

// Resetting in the body joins the worker, so the thread has ended before any member it may read is
// destroyed.
InstallJob::~InstallJob() { worker.reset(); }

namespace {
void Post(HWND window, UINT message, WPARAM wParam, std::wstring_view text) {
  // Allocation may give null; a null is still posted and arrives as an empty string.
  auto* heapText = new (std::nothrow) std::wstring(text);
  // The window owns the string once the post succeeds; otherwise it is deleted here.
  if (!PostMessageW(window, message, wParam, reinterpret_cast<LPARAM>(heapText))) delete heapText;
}
}  // namespace

void ReportProgress(const InstallJob& job, int percent, std::wstring_view statusKey) {
  Post(job.window, WM_INSTALL_PROGRESS, static_cast<WPARAM>(percent), statusKey);
}

namespace {
void PostFinished(const InstallJob& job, InstallResult* result, bool success) {
  if (!PostMessageW(job.window, WM_INSTALL_FINISHED, success ? 1 : 0, reinterpret_cast<LPARAM>(result))) delete result;
}
}  // namespace

void ReportSucceeded(const InstallJob& job) {
  auto* result = new (std::nothrow) InstallResult{true, {}, {}};
  // If allocation failed, a null result goes out and the window still sees success through wParam.
  if (result) result->launchTarget = ResolveLaunchTarget(job.config, job.installDir);
  PostFinished(job, result, true);
}

void ReportFailed(const InstallJob& job, const Failure& failure) {
  PostFinished(job, new (std::nothrow) InstallResult{false, failure, {}}, false);
}

std::wstring TakeMessageText(LPARAM lParam) {
  std::unique_ptr<std::wstring> owned(reinterpret_cast<std::wstring*>(lParam));
  return owned ? std::move(*owned) : std::wstring();
}

InstallResult TakeInstallResult(WPARAM wParam, LPARAM lParam) {
  std::unique_ptr<InstallResult> owned(reinterpret_cast<InstallResult*>(lParam));
  if (!owned) {
    // Only wParam is left: 1 means success; any other value is a failure, reported as an
    // incomplete installation.
    InstallResult bare{wParam == 1, {}, {}};
    if (!bare.success) bare.failure.reason = FailureReason::kInstallIncomplete;
    return bare;
  }
  return std::move(*owned);
}

}  // namespace tarvendo
