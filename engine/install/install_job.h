#pragma once
// One installation attempt and the two messages its worker posts to the window.
#include <windows.h>

#include <string>
#include <string_view>

#include "app/config.h"
#include "app/failure.h"
#include "app/handles.h"
#include "app/run_log.h"
#include "app/window_messages.h"

namespace tarvendo {

// What the window settles before an attempt: the folder, resolved once, and the
// person's choices.
struct InstallRequest {
  std::wstring folder;
  bool createShortcut = true;
  bool addToPath = false;
};

// The request of the settings alone: their folder and options.
InstallRequest RequestFromSettings(const InstallerConfig& config);

// Writes the uninstaller program to `path`: a copy of the running installer without its
// payload and extractor. The entry point provides it: it knows which program is running.
using UninstallerWriter = bool (*)(const std::wstring& path, std::wstring& error);

// What the worker hands back with its last message.
struct InstallResult {
  bool success = false;
  Failure failure;            // why it failed: the window and the log each word it their own way
  std::wstring launchTarget;  // the installed program to start; empty when none was found
};

struct InstallJob {
  InstallerConfig config;  // the settings with the request's options applied
  HWND window = nullptr;
  UniqueJoinedThread worker;
  std::wstring installDir;  // the request's folder
  // The extractor written into the attempt folder, while extraction runs.
  std::wstring extractorPath;
  // Module whose resources carry the payload and the extractor: the installer itself.
  HMODULE resourceModule = nullptr;
  // Removes the installation in installDir instead (uninstall.exe /UNINSTALL).
  bool uninstall = false;
  // Writes uninstall.exe when the settings ask for one; without it that step fails.
  UninstallerWriter writeUninstaller = nullptr;
  // The run's log, for steps the person does not see (a link skipped, a key kept); may be null.
  RunLog* log = nullptr;

  InstallJob(const InstallerConfig& settings, const InstallRequest& request, HWND targetWindow);
  InstallJob(const InstallerConfig& settings, HWND targetWindow);  // RequestFromSettings
  ~InstallJob();  // joins the worker
  InstallJob(const InstallJob&) = delete;
  InstallJob& operator=(const InstallJob&) = delete;
};

// Starts the worker thread (stub or embedded mode). When the thread cannot be
// started the attempt is reported as failed through WM_INSTALL_FINISHED.
void StartInstallWorker(InstallJob& job);

void ReportProgress(const InstallJob& job, int percent, std::wstring_view statusKey);
// The last message of an attempt. On success the worker looks for the program to
// launch here, off the window's thread.
void ReportSucceeded(const InstallJob& job);
void ReportFailed(const InstallJob& job, const Failure& failure);

// Takes over the string a progress message carries: copies it (null = empty) and frees it.
std::wstring TakeMessageText(LPARAM lParam);

// Takes over the result a finish message carries (null: no detail, no launch target; a
// failure without its result is an incomplete installation).
InstallResult TakeInstallResult(WPARAM wParam, LPARAM lParam);

// Works in a folder of its own inside the temporary folder (extractor copy, payload
// copy, extraction folder) and removes it before its last message, whatever the outcome.
void RunEmbeddedInstall(InstallJob& job);
void RunStubInstall(InstallJob& job);

}  // namespace tarvendo
