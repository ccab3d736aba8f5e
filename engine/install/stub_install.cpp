// The stub worker: download, check, then run the setup program or unpack the archive.
#include "engine/install/stub_install.h"

#include <shellapi.h>

#include <cmath>
#include <vector>

#include "engine/download/downloader.h"
#include "engine/install/extract.h"
#include "app/handles.h"
#include "engine/download/stats.h"
#include "engine/system/system_integration.h"
#include "engine/uninstall/uninstaller.h"
#include "engine/install/folder_access.h"
#include "engine/download/verify.h"
#include "engine/install/work_folder.h"

namespace tarvendo {

namespace {

constexpr wchar_t kArchiveSuffix[] = L".7z";
constexpr wchar_t kDefaultArchiveName[] = L"payload.7z";
constexpr wchar_t kDefaultSetupName[] = L"installer.exe";
constexpr wchar_t kExtractFolderName[] = L"extract\\";

constexpr int kLaunchingPercent = 75;
constexpr int kLogFirstPercent = 76;
constexpr int kLogLastPercent = 99;
constexpr double kLogSpanPercent = 23.0;
constexpr double kLogScaleBytes = 60000.0;
constexpr DWORD kSetupPollMs = 300;
constexpr int kCompletePercent = 100;

constexpr DWORD kErrorCancelled = ERROR_CANCELLED;        // 1223: a person declined the prompt
constexpr DWORD kErrorAccessDenied = ERROR_ACCESS_DENIED;  // 5

// One attempt's folder and the files in it. The folder comes first, so that it is
// removed only after every hold on the files inside has ended.
struct StubAttempt {
  AttemptFolder folder;
  std::wstring downloadFile;
  HeldFile download;
  explicit StubAttempt(bool elevated) : folder(elevated) {}
};

// Nothing of a finished or failed attempt stays in the temporary folder.
void RemoveAttemptFiles(StubAttempt& attempt) {
  attempt.download.Release();
  attempt.folder.Remove();
}

void Fail(const InstallJob& job, StubAttempt& attempt, const Failure& failure) {
  RemoveAttemptFiles(attempt);
  ReportFailed(job, failure);
}

bool FileSize(const std::wstring& path, int64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  return true;
}

void RunArchiveRoute(InstallJob& job, StubAttempt& attempt) {
  const std::wstring extractFolder = attempt.folder.path() + kExtractFolderName;
  bool extracted = false;
  {
    // Only the installer's own extractor, written beside the download.
    PlacedExtractor extractor;
    if (PlaceExtractor(job.resourceModule, attempt.folder.path(), extractor)) {
      job.extractorPath = extractor.exe;
      extracted = ExtractArchive(job, attempt.downloadFile, extractFolder);
      job.extractorPath.clear();
    }
  }
  if (!extracted) return Fail(job, attempt, FailureAt(FailureReason::kExtractionFailed, extractFolder));
  attempt.download.Release();
  DeleteFileW(attempt.downloadFile.c_str());
  // Taken before the copy: only what is not there yet is the installation's to remove.
  std::vector<InstalledEntry> created;
  if (job.config.uninstaller) created = EntriesToCreate(extractFolder, job.installDir);
  Failure refusal;
  if (!PrepareFolderForJob(job, refusal)) return Fail(job, attempt, refusal);
  if (!CopyTree(job, extractFolder)) return Fail(job, attempt, FailureAt(FailureReason::kCopyFailed, job.installDir));
  WriteRecordAndShortcut(job.config, job.installDir);
  if (job.config.uninstaller) {
    Failure failure;
    if (!InstallUninstaller(job.config, job.installDir, job.writeUninstaller, std::move(created), failure,
                            job.log)) {
      return Fail(job, attempt, failure);
    }
  }
  ReportProgress(job, kCompletePercent, L"Complete");
  // The unpacked copy has served its purpose once it is in the install folder.
  RemoveAttemptFiles(attempt);
  ReportSucceeded(job);
}

// Starts the setup program; on failure `error` holds the system's code.
HANDLE LaunchSetup(const std::wstring& file, const std::wstring& arguments, bool elevated, DWORD& error) {
  if (elevated) {
    const std::wstring command = L"\"" + file + L"\" " + arguments;
    std::vector<wchar_t> buffer(command.begin(), command.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      error = GetLastError();
      return nullptr;
    }
    UniqueHandle thread(process.hThread);  // only the process is waited for
    return process.hProcess;
  }
  SHELLEXECUTEINFOW execute = {};
  execute.cbSize = sizeof(execute);
  execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  execute.lpVerb = L"open";
  execute.lpFile = file.c_str();
  execute.lpParameters = arguments.c_str();
  execute.nShow = SW_SHOW;
  if (!ShellExecuteExW(&execute) || !execute.hProcess) {
    error = GetLastError();
    return nullptr;
  }
  return execute.hProcess;
}

// Waits for the setup, moving the bar with the growth of its log; gives its exit code.
DWORD WaitForSetup(const InstallJob& job, HANDLE process, const std::wstring& logFile) {
  int last = kLogFirstPercent;
  // Only a time-out means "still running"; a failed wait must not spin forever.
  while (WaitForSingleObject(process, kSetupPollMs) == WAIT_TIMEOUT) {
    int64_t size = 0;
    if (!FileSize(logFile, size)) continue;
    const int percent = SetupLogPercent(size);
    if (percent > last && percent <= kLogLastPercent) {
      ReportProgress(job, percent, L"CopyFiles");
      last = percent;
    }
  }
  DWORD exitCode = 1;  // an unreadable exit code is not a success
  GetExitCodeProcess(process, &exitCode);
  return exitCode;
}

void RunSetupRoute(InstallJob& job, StubAttempt& attempt, bool elevated) {
  const std::wstring logFile = attempt.folder.logFile();
  const std::wstring arguments = SetupArguments(job.config.downloadArgs, job.installDir, logFile);
  int unprompted = 0;
  for (bool first = true;; first = false) {
    // The download step has already shown "Launching" for the first launch.
    if (!first) ReportProgress(job, kLaunchingPercent, L"Launching");
    DeleteFileW(logFile.c_str());  // a stale log would jump the bar ahead
    DWORD error = 0;
    UniqueHandle process(LaunchSetup(attempt.downloadFile, arguments, elevated, error));
    SetupNext next;
    if (!process) {
      next = AfterLaunchFailure(error, elevated, unprompted);
    } else {
      error = WaitForSetup(job, process.get(), logFile);
      // An exited process whose handle is open keeps its image mapped on Windows, and
      // the setup program could not be deleted: close it before anything else.
      process.reset();
      next = AfterSetupExit(error, elevated, unprompted);
    }
    switch (next) {
      case SetupNext::Relaunch:
        continue;
      case SetupNext::Finish:
        ReportEvent(job.config, L"install_done", true);
        RemoveAttemptFiles(attempt);
        ReportProgress(job, kCompletePercent, L"Complete");
        ReportSucceeded(job);
        return;
      case SetupNext::FailLaunch:
        return Fail(job, attempt, SystemFailure(FailureReason::kSetupNotStarted, error));
      case SetupNext::FailIncomplete: {
        Failure incomplete = FailureOf(FailureReason::kInstallIncomplete);
        incomplete.exitCode = error;  // the setup program's own exit code
        return Fail(job, attempt, incomplete);
      }
    }
  }
}

}  // namespace

bool IsArchiveUrl(std::wstring_view url) {
  const std::wstring path = ToLower(std::wstring(url.substr(0, url.find_first_of(L"?#"))));
  const std::wstring_view suffix = kArchiveSuffix;
  return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::wstring SetupArguments(std::wstring_view downloadArgs, std::wstring_view installDir, std::wstring_view logFile) {
  std::wstring arguments(downloadArgs.empty() ? std::wstring_view(kDefaultSetupSwitches) : downloadArgs);
  if (ToLower(arguments).find(L"/dir=") == std::wstring::npos && !installDir.empty()) {
    arguments += L" /DIR=\"";
    arguments += installDir;
    arguments += L"\"";
  }
  arguments += L" /LOG=\"";
  arguments += logFile;
  arguments += L"\"";
  return arguments;
}

int SetupLogPercent(int64_t logBytes) {
  const double grown = -kLogSpanPercent * (1.0 - std::exp(-static_cast<double>(logBytes) / kLogScaleBytes));
  return kLogFirstPercent - static_cast<int>(std::trunc(grown));
}

SetupNext AfterLaunchFailure(DWORD error, bool elevated, int& unprompted) {
  if (elevated) return SetupNext::FailLaunch;
  if (error == kErrorCancelled) {
    unprompted = 0;
    return SetupNext::Relaunch;
  }
  if (error == kErrorAccessDenied) return ++unprompted > kMaxUnpromptedRelaunches ? SetupNext::FailLaunch : SetupNext::Relaunch;
  return SetupNext::FailLaunch;
}

SetupNext AfterSetupExit(DWORD exitCode, bool elevated, int& unprompted) {
  if (exitCode == 0) return SetupNext::Finish;
  if (!elevated && (exitCode == kErrorCancelled || exitCode == kErrorAccessDenied)) {
    return AfterLaunchFailure(exitCode, elevated, unprompted);
  }
  return SetupNext::FailIncomplete;
}

void RunStubInstall(InstallJob& job) { RunStubInstallAs(job, IsProcessElevated()); }

void RunStubInstallAs(InstallJob& job, bool elevated) {
  ReportProgress(job, 0, L"Downloading");
  const std::wstring& url = job.config.downloadUrl;
  Sha256Digest expected = {};
  const bool hashed = !job.config.downloadSha256.empty();
  // A malformed hash matches no file: nothing is fetched that could never be verified.
  if (hashed && !ParseSha256(job.config.downloadSha256, expected)) {
    ReportFailed(job, FailureOf(FailureReason::kDownloadVerificationFailed));
    return;
  }
  // Plain http can be altered on the way; only a published hash vouches for its bytes.
  if (!DownloadUrlAllowed(url, hashed)) {
    ReportFailed(job, FailureOf(FailureReason::kInsecureDownloadUrl));
    return;
  }
  const bool isArchive = IsArchiveUrl(url);
  RemoveStaleAttemptFolders(TempFolder());
  StubAttempt attempt(elevated);
  if (!attempt.folder.ok()) {
    ReportFailed(job, FailureAt(FailureReason::kTempFolderUnwritable, TempFolder()));
    return;
  }
  attempt.downloadFile =
      attempt.folder.path() + FileNameFromUrl(url, isArchive ? kDefaultArchiveName : kDefaultSetupName);

  Failure failure;
  const auto progress = [&job](int percent) { ReportProgress(job, percent, L"Downloading"); };
  if (!DownloadFile(url, attempt.downloadFile, progress, failure)) return Fail(job, attempt, failure);
  ReportEvent(job.config, L"download_done", false);
  // From here until its use ends, nobody can change or replace the download.
  const bool held = HoldFile(attempt.downloadFile, attempt.download);
  if (!held || attempt.download.size() < (isArchive ? kMinimumArchiveBytes : kMinimumSetupBytes)) {
    return Fail(job, attempt, FailureAt(FailureReason::kDownloadTooSmall, attempt.downloadFile));
  }
  if (hashed) {
    // The very hold that proves the bytes (no writer, no deleter) keeps them as they are
    // until they are used.
    if (!FileMatchesSha256(attempt.download.handle(), expected)) {
      return Fail(job, attempt, FailureOf(FailureReason::kDownloadVerificationFailed));
    }
  }
  ReportProgress(job, kLaunchingPercent, L"Launching");
  if (isArchive) {
    RunArchiveRoute(job, attempt);
  } else {
    RunSetupRoute(job, attempt, elevated);
  }
}

}  // namespace tarvendo
