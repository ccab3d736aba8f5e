// Process entry: prepares the process, reads the command line, builds the application
// object and runs the window (or, with /VERYSILENT, the installation without one).
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <cwchar>

#include "app/command_line.h"
#include "app/config.h"
#include "app/install_path.h"
#include "app/run_log.h"
#include "app/single_instance.h"
#include "engine/unattended_install.h"
#include "ui/installer_app.h"
#include "ui/main_window.h"
#include "ui/window_actions.h"

namespace tarvendo {
namespace {

const wchar_t* ModeName(RunMode mode) {
  switch (mode) {
    case RunMode::VerySilent: return L"very silent";
    case RunMode::Silent: return L"silent";
    case RunMode::Window: break;
  }
  return L"window";
}

// The copy of the settings an unattended attempt installs with.
InstallerConfig UnattendedSettings(const InstallerConfig& config, const CommandLineOptions& options) {
  InstallerConfig settings = config;
  settings.defaultDir =
      !options.installDir.empty() ? options.installDir : resolveInstallPath(RawInstallPath(config));
  if (options.noIcons) settings.createShortcut = false;
  return settings;
}

// The first instance's window comes forward, so a second double-click is not lost.
void BringFirstInstanceForward(const InstallerConfig& config) {
  HWND first = FindWindowW(kMainWindowClass, config.appName.c_str());
  if (!first) return;
  if (IsIconic(first)) ShowWindow(first, SW_RESTORE);
  SetForegroundWindow(first);
}

int Finish(RunLog& log, int exitCode) {
  LogLine(log, L"Exit code " + std::to_wstring(exitCode));
  return exitCode;
}

int RunWithWindow(HINSTANCE instance, const InstallerConfig& config, const CommandLineOptions& options,
                  RunLog& log) {
  int exitCode = 0;
  InstallerApp app(instance, config);
  if (!options.installDir.empty()) app.installPath = options.installDir;
  if (options.languageIndex > 0) app.languageIndex = options.languageIndex;
  if (options.noIcons) app.optionShortcut = false;
  app.noLaunch = options.noLaunch || options.mode == RunMode::Silent;
  app.silentRun = options.mode == RunMode::Silent;
  app.log = &log;
  if (!CreateMainWindow(app)) {
    const DWORD error = GetLastError();
    wchar_t text[256];
    std::swprintf(text, 256, L"Cannot create window\r\nWin32 error: %lu", error);
    LogLine(log, text);
    if (!app.silentRun) MessageBoxW(nullptr, text, L"Error", MB_ICONERROR);
    exitCode = 1;
  } else {
    if (app.silentRun) StartInstall(app);
    exitCode = RunMessageLoop();
    // Without a command line the process keeps its old answer (0 for a closed window).
    if (options.anySwitch) exitCode = app.exitCode;
  }
  return exitCode;
}

int RunVerySilent(const InstallerConfig& config, const CommandLineOptions& options, RunLog& log) {
  const UnattendedOutcome outcome = RunInstallWithoutWindow(UnattendedSettings(config, options), log);
  if (!outcome.success) {
    LogLine(log, L"Installation failed: " + outcome.failureText);
    return kExitFailed;
  }
  LogLine(log, L"Installed");
  return kExitInstalled;
}

int Run(HINSTANCE instance, const wchar_t* commandLine) {
  const ParsedCommandLine parsed = ParseCommandLine(commandLine ? commandLine : L"");
  const CommandLineOptions& options = parsed.options;
  RunLog log;
  if (!options.logPath.empty()) {
    std::wstring error;
    // A log that was asked for and cannot be written is a bad command line.
    if (!OpenRunLog(log, options.logPath, error)) return kExitBadCommandLine;
  }
  LogLine(log, L"Command line: " + std::wstring(commandLine ? commandLine : L""));
  if (!parsed.ok) {
    LogLine(log, parsed.error);
    return Finish(log, kExitBadCommandLine);
  }

  const InstallerConfig config = LoadConfig(instance);
  LogLine(log, L"Product: " + config.appName + L" " + config.appVersion + L", mode: " + ModeName(options.mode));

  InstanceGuard instanceGuard;
  ClaimInstance(instanceGuard, config);
  if (!instanceGuard.first) {
    LogLine(log, L"Another installer of " + config.appName + L" is already running");
    if (options.mode == RunMode::Window) BringFirstInstanceForward(config);
    return Finish(log, kExitAlreadyRunning);
  }

  const int exitCode = options.mode == RunMode::VerySilent ? RunVerySilent(config, options, log)
                                                             : RunWithWindow(instance, config, options, log);
  return Finish(log, exitCode);
}

}  // namespace
}  // namespace tarvendo

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  using namespace tarvendo;
  ApplyDpiAwareness();

  INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // The application object and the configuration it refers to are gone before COM ends.
  const int exitCode = Run(instance, commandLine);
  CoUninitialize();
  return exitCode;
}
