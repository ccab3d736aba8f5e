#pragma once
// Why an install, an update or an uninstall failed: a reason, the detail that goes with
// it, and one table that words each reason for the person (string-table key) and for
// the log (English).
#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>


namespace tarvendo {

// A new reason is one line here and one row in the table of failure.cpp, in the same
// place, plus its string-table row in every language.
enum class FailureReason {
  kNone,
  kWorkerNotStarted,
  kTempFolderUnwritable,
  kPackageCorrupted,
  kExtractionFailed,
  kCopyFailed,
  kNoRoom,
  kDownloadUrlMissing,
  kNetworkUnstable,
  kNotEnoughSpaceForDownload,
  kDownloadTooSmall,
  kDownloadVerificationFailed,
  kInsecureDownloadUrl,
  kSetupNotStarted,
  kInstallIncomplete,
  kUninstallerNotWritten,
  kUninstallListMissing,
  kFileInUse,
  kCannotRemove,
  kFolderOthersCanChange,
  kFolderNotProtected,
  kUninstallListChanged,
  kCount  // not a reason: the number of them
};

// A failure as it travels from the worker to the window and the log: the reason and,
// beside it, whatever detail the reason names. Texts are made only when shown.
struct Failure {
  FailureReason reason = FailureReason::kNone;
  std::wstring path;                                 // {file}, {volume}: the file, folder or volume concerned
  DWORD systemError = 0;                             // the system's code behind the failure; 0 when none
  DWORD exitCode = 0;                                // {code}: the setup program's exit code
  uint64_t neededBytes = 0;                          // {needed}
  uint64_t freeBytes = 0;                            // {free}

  bool failed() const { return reason != FailureReason::kNone; }
};

// One row of the table: the string-table key the window shows and the English text the
// log writes. Both may hold the placeholders of the reason's detail.
struct FailureWording {
  FailureReason reason;
  std::wstring_view key;
  std::wstring_view english;
};

// One row per reason, in the order of the enumeration.
std::span<const FailureWording> FailureTable();

const FailureWording& WordingOf(FailureReason reason);

// What the person reads, in language `languageIndex` (1..11): the localized text with
// the detail filled in, a file by its name.
std::wstring FailureText(const Failure& failure, int languageIndex);

// The log's line for it: English, the detail filled in, and a system error written as
// "error 5: " followed by the system's text.
std::wstring FailureLogText(const Failure& failure);

// The system's text of `code` (WinHTTP's codes included), "error N" when it has none.
std::wstring SystemErrorText(DWORD code);

// "error 5: Access is denied.", as the log writes a system error.
std::wstring SystemErrorLogText(DWORD code);

// Shorthands for the failures the workers raise.
inline Failure FailureOf(FailureReason reason) { return {reason}; }
inline Failure FailureAt(FailureReason reason, std::wstring path, DWORD systemError = 0) {
  Failure failure{reason, std::move(path)};
  failure.systemError = systemError;
  return failure;
}
inline Failure SystemFailure(FailureReason reason, DWORD systemError) {
  Failure failure{reason};
  failure.systemError = systemError;
  return failure;
}

}  // namespace tarvendo
