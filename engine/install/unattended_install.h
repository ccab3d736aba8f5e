#pragma once
// An installation attempt with no window at all (/VERYSILENT): the worker's messages
// go to a message-only window and every one of them into the log.
#include <string>

#include "app/config.h"
#include "app/failure.h"
#include "app/run_log.h"

namespace tarvendo {

struct UnattendedOutcome {
  bool success = false;
  Failure failure;
};

// `settings` is the finished copy for the job (install folder, shortcut flag). Blocks
// until the worker has posted its last message and has ended.
// With `uninstall`, the attempt removes the installation in settings.defaultDir instead.
UnattendedOutcome RunInstallWithoutWindow(const InstallerConfig& settings, RunLog& log, bool uninstall = false);

// "Progress 20% Extracting", the log line of one progress message.
std::wstring ProgressLogText(int percent, const std::wstring& statusKey);

}  // namespace tarvendo
