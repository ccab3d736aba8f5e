#pragma once
// Stub mode: download the product's setup program (or 7z archive) and run it.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/system/elevation.h"
#include "engine/install/install_job.h"

namespace tarvendo {

constexpr wchar_t kDefaultSetupSwitches[] = L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP-";
// String-table keys: the download does not match downloadSha256 / plain http without a hash.
constexpr uint64_t kMinimumArchiveBytes = 1024;
constexpr uint64_t kMinimumSetupBytes = 65536;
// Relaunches after "access denied" that no person caused, in a row, before giving up.
constexpr int kMaxUnpromptedRelaunches = 3;

// The stub worker as RunStubInstall runs it, with the elevation of the process given.
void RunStubInstallAs(InstallJob& job, bool elevated);

// True when the URL, without query and fragment, ends in ".7z" in any letter case.
bool IsArchiveUrl(std::wstring_view url);

// downloadArgs (or the default switches), then /DIR="installDir" unless the
// arguments name a folder already, then /LOG="logFile".
std::wstring SetupArguments(std::wstring_view downloadArgs, std::wstring_view installDir, std::wstring_view logFile);

// The bar while the setup runs: 76..99 from the size of its log file.
int SetupLogPercent(int64_t logBytes);

enum class SetupNext { kFinish, kRelaunch, kFailLaunch, kFailIncomplete };

// What follows a launch that failed with `error`, or a setup that ended with
// `exitCode`. `unprompted` counts the access-denied relaunches in a row; a
// declined prompt (1223) resets it, since a person chose to be asked again.
SetupNext AfterLaunchFailure(DWORD error, bool elevated, int& unprompted);
SetupNext AfterSetupExit(DWORD exitCode, bool elevated, int& unprompted);

}  // namespace tarvendo
