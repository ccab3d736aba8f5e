/*
 * Words failures for the window and the log from one table indexed by FailureReason. Two
 * static_asserts keep the table at one row per reason, in enumeration order, so WordingOf can
 * index it directly. FailureText looks up the row's string-table key in the chosen language and
 * fills the placeholders with the file's name only. FailureLogText uses the English text with the
 * full path, and adds the system's text for any system error. SystemErrorText searches WinHTTP's
 * messages and then the system's.
 */
#include "app/failure.h"

#include <iterator>

#include "app/localization.h"
#include "app/text.h"

namespace tarvendo {
namespace {

constexpr DWORD kErrorTextChars = 512;
constexpr DWORD kUserDefaultLanguage = LANG_USER_DEFAULT;

// Placeholders the texts may hold, filled from the failure's detail.
constexpr std::wstring_view kFilePlaceholder = L"{file}";
constexpr std::wstring_view kVolumePlaceholder = L"{volume}";
constexpr std::wstring_view kNeededPlaceholder = L"{needed}";
constexpr std::wstring_view kFreePlaceholder = L"{free}";
constexpr std::wstring_view kCodePlaceholder = L"{code}";

// The keys "NetworkUnstable" and "InstallIncomplete" are as old as the window: the stub
// worker's texts for a broken download and a setup program that did not finish.
constexpr FailureWording kTable[] = {
    {FailureReason::kNone, L"", L""},
    {FailureReason::kWorkerNotStarted, L"WorkerNotStarted", L"Cannot start installation thread"},
    {FailureReason::kTempFolderUnwritable, L"TempFolderUnwritable", L"Cannot write temp file"},
    {FailureReason::kPackageCorrupted, L"PackageCorrupted", L"Embedded package corrupted"},
    {FailureReason::kExtractionFailed, L"ExtractionFailed", L"Extraction failed"},
    {FailureReason::kCopyFailed, L"CopyFailed", L"File copy failed"},
    {FailureReason::kNoRoom, L"DiskSpaceShort", L"Not enough disk space on {volume}: {needed} needed, {free} free"},
    {FailureReason::kDownloadUrlMissing, L"DownloadUrlMissing", L"Download URL is not configured or not valid"},
    {FailureReason::kNetworkUnstable, L"NetworkUnstable", L"Network unstable"},
    {FailureReason::kNotEnoughSpaceForDownload, L"NotEnoughSpace",
     L"Not enough disk space for the download on {volume}: {needed} needed, {free} free"},
    {FailureReason::kDownloadTooSmall, L"DownloadTooSmall",
     L"Downloaded file is missing or too small (possibly blocked by antivirus)"},
    {FailureReason::kDownloadVerificationFailed, L"DownloadVerificationFailed", L"Download verification failed"},
    {FailureReason::kInsecureDownloadUrl, L"InsecureDownloadUrl", L"Insecure download URL"},
    {FailureReason::kSetupNotStarted, L"SetupNotStarted", L"Cannot launch installer"},
    {FailureReason::kInstallIncomplete, L"InstallIncomplete", L"Installation was not completed (exit code {code})"},
    {FailureReason::kUninstallerNotWritten, L"UninstallerNotWritten", L"Cannot write the uninstaller: {file}"},
    {FailureReason::kUninstallListMissing, L"UninstallListMissing",
     L"The list of installed files is missing or unreadable: {file}"},
    {FailureReason::kFileInUse, L"FileInUse",
     L"{file} is in use. Close the program and try again. Nothing has been removed."},
    {FailureReason::kCannotRemove, L"CannotRemove", L"Cannot remove {file}"},
    {FailureReason::kFolderOthersCanChange, L"FolderOthersCanChange",
     L"Other users of this computer can change {file}: refused before anything was written"},
    {FailureReason::kFolderNotProtected, L"CopyFailed", L"Cannot protect the install folder {file}"},
    {FailureReason::kUninstallListChanged, L"UninstallListChanged",
     L"Refused the list of installed files: its hash is not the one stored at installation. "
     L"Reinstalling the same version repairs the installation."},
};

// Evaluated at compile time by the static_assert below. A row moved or missing fails the build,
// not a run.
constexpr bool RowsInReasonOrder() {
  for (size_t i = 0; i < std::size(kTable); ++i) {
    if (static_cast<size_t>(kTable[i].reason) != i) return false;
  }
  return true;
}
static_assert(std::size(kTable) == static_cast<size_t>(FailureReason::kCount), "one row per reason");
static_assert(RowsInReasonOrder(), "rows in the order of the reasons");

// The last part of a path: what a person recognises, and what fits on the page.
std::wstring_view NameOf(std::wstring_view path) {
  const size_t slash = path.find_last_of(L"\\/");
  // A path ending in a separator, or holding none, is returned whole. For example, "C:\App\a.dll"
  // gives "a.dll", and "C:\App\" stays "C:\App\".
  return slash == std::wstring_view::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

// Every placeholder is replaced, whether or not the reason's text holds it. {volume} always takes
// the full path, while {file} takes whatever the caller passes.
std::wstring FillDetail(std::wstring text, const Failure& failure, std::wstring_view file) {
  text = ReplaceAll(std::move(text), kFilePlaceholder, file);
  text = ReplaceAll(std::move(text), kVolumePlaceholder, failure.path);
  text = ReplaceAll(std::move(text), kNeededPlaceholder, FormatBytes(failure.neededBytes));
  text = ReplaceAll(std::move(text), kFreePlaceholder, FormatBytes(failure.freeBytes));
  return ReplaceAll(std::move(text), kCodePlaceholder, DecimalText(failure.exitCode));
}

}  // namespace

// The span covers the static table, so it never dangles.
std::span<const FailureWording> FailureTable() { return kTable; }

const FailureWording& WordingOf(FailureReason reason) {
  const auto index = static_cast<size_t>(reason);
  // Only a value cast from outside the enumeration misses: it reads as an unfinished install.
  return index < std::size(kTable) ? kTable[index] : kTable[static_cast<size_t>(FailureReason::kInstallIncomplete)];
}

std::wstring FailureText(const Failure& failure, int languageIndex) {
  // The page has room for two lines of words: the file by its name, and the system's
  // error and the full path only in the log.
  return FillDetail(LocalizedText(languageIndex, WordingOf(failure.reason).key), failure, NameOf(failure.path));
}

std::wstring FailureLogText(const Failure& failure) {
  std::wstring text = FillDetail(std::wstring(WordingOf(failure.reason).english), failure, failure.path);
  // Log text only: the page never shows the system error.
  if (failure.systemError != 0) text += L" (" + SystemErrorLogText(failure.systemError) + L")";
  return text;
}

std::wstring SystemErrorText(DWORD code) {
  wchar_t buffer[kErrorTextChars] = {};
  // WinHTTP's own codes live in its message table, the rest in the system's.
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                     GetModuleHandleW(L"winhttp.dll"), code, kUserDefaultLanguage, buffer, kErrorTextChars, nullptr);
  if (length == 0) {
    // Second try, against the system table alone, when the first call found nothing.
    length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                            kUserDefaultLanguage, buffer, kErrorTextChars, nullptr);
  }
  std::wstring text(buffer, length);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  if (text.empty()) return L"error " + DecimalText(code);
  return text;
}

std::wstring SystemErrorLogText(DWORD code) {
  const std::wstring number = L"error " + DecimalText(code);
  const std::wstring text = SystemErrorText(code);
  // Avoids "error 5: error 5" when the system has no text for the code.
  return text == number ? number : number + L": " + text;
}

}  // namespace tarvendo
