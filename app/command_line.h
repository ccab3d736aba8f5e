#pragma once
// The installer's command line: the switches administrators use for unattended deployment.
#include <string>
#include <string_view>
#include <vector>

namespace tarvendo {

// Process exit codes, the same in every mode (documented in the README).
constexpr int kExitInstalled = 0;
constexpr int kExitBadCommandLine = 1;
constexpr int kExitCancelled = 2;
constexpr int kExitFailed = 4;
constexpr int kExitAlreadyRunning = 5;

enum class RunMode { Window, Silent, VerySilent };

struct CommandLineOptions {
  RunMode mode = RunMode::Window;
  bool anySwitch = false;  // false: the installer behaves exactly as without a command line
  std::wstring installDir;  // empty: the configured folder
  std::wstring logPath;     // empty: no log
  int languageIndex = 0;    // 0: the configured or detected language
  bool noIcons = false;
  bool noLaunch = false;
  bool uninstall = false;
  // Set only on the uninstaller's own copy in the temporary folder: the handles (decimal,
  // "process:pipe") of the original it must wait for and report its exit code to.
  std::wstring uninstallCopyHandles;
};

struct ParsedCommandLine {
  bool ok = true;
  std::wstring error;  // one line, for the log, when !ok
  // Filled as far as the text allowed, so a /LOG= before a bad switch still gets the error.
  CommandLineOptions options;
};

// Splits a command line into arguments with the rules of the C runtime: white space
// separates, double quotes group, 2n backslashes before a quote give n and the quote
// toggles grouping, 2n+1 give n and a literal quote.
std::vector<std::wstring> SplitCommandLine(std::wstring_view text);

// Parses the arguments (without the program name). Switch names are case-insensitive.
ParsedCommandLine ParseCommandLine(std::wstring_view text);

inline bool IsSilent(RunMode mode) { return mode != RunMode::Window; }

}  // namespace tarvendo
