// The embedded-payload worker: payload and extractor come from the installer's own resources.
#include <string>
#include <vector>

#include "app/handles.h"
#include "engine/install/extract.h"
#include "engine/install/folder_access.h"
#include "engine/install/install_job.h"
#include "engine/system/system_integration.h"
#include "engine/uninstall/uninstaller.h"
#include "engine/install/work_folder.h"

namespace tarvendo {

namespace {

constexpr wchar_t kPayloadFileName[] = L"tarvendo_payload.7z";
constexpr wchar_t kExtractFolderName[] = L"tarvendo_extract\\";

constexpr int kPreparingPercent = 5;
constexpr int kExtractingPercent = 20;
constexpr int kInstallingPercent = 50;
constexpr int kFinishingPercent = 80;
constexpr int kCompletePercent = 100;

bool FolderIsEmpty(const std::wstring& folder) {
  WIN32_FIND_DATAW entry = {};
  const UniqueFind find(FindFirstFileW((folder + L"*").c_str(), &entry));
  if (!find) return true;
  bool empty = true;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") empty = false;
  } while (empty && FindNextFileW(find.get(), &entry));
  return empty;
}

struct Outcome {
  Failure failure;
  std::vector<InstalledEntry> created;  // what the copy added, when an uninstaller is wanted
};

Outcome Failed(FailureReason reason, std::wstring path = {}, DWORD systemError = 0) {
  return {FailureAt(reason, std::move(path), systemError), {}};
}

// Steps up to the copy into the install folder. The attempt folder, with the
// extractor copy, the payload copy and the extraction folder, is removed on return.
Outcome PlacePayload(InstallJob& job) {
  RemoveStaleAttemptFolders(TempFolder());
  AttemptFolder folder;
  if (!folder.ok()) return Failed(FailureReason::kTempFolderUnwritable, TempFolder());

  // Declared after the folder: the holds end before the folder is removed.
  PlacedExtractor extractor;
  if (job.config.hasExtractor) {
    if (!PlaceExtractor(job.resourceModule, folder.path(), extractor)) {
      return Failed(FailureReason::kExtractionFailed, folder.path());
    }
  }
  job.extractorPath = extractor.exe;

  const std::wstring payloadPath = folder.path() + kPayloadFileName;
  const std::wstring extractDir = folder.path() + kExtractFolderName;
  const ResourceBytes payload = FindRcData(job.resourceModule, kPayloadResourceId);
  if (!payload.found) return Failed(FailureReason::kPackageCorrupted);
  HeldFile payloadFile;
  if (!WriteHeldFile(payloadPath, payload.data, payload.size, payloadFile)) {
    return Failed(FailureReason::kTempFolderUnwritable, payloadPath, GetLastError());
  }

  ReportProgress(job, kExtractingPercent, L"Extracting");
  const bool extracted = ExtractArchive(job, payloadPath, extractDir);
  job.extractorPath.clear();
  extractor = {};
  payloadFile.Release();
  DeleteFileW(payloadPath.c_str());
  if (!extracted) return Failed(FailureReason::kExtractionFailed, extractDir);
  // An archive without a single entry would "install" nothing and report success.
  if (FolderIsEmpty(extractDir)) return Failed(FailureReason::kPackageCorrupted);

  ReportProgress(job, kInstallingPercent, L"Installing");
  // Taken before the copy: only what is not there yet is the installation's to remove.
  std::vector<InstalledEntry> created;
  if (job.config.uninstaller) created = EntriesToCreate(extractDir, job.installDir);
  Failure refusal;
  if (!PrepareFolderForJob(job, refusal)) return {refusal, {}};
  if (!CopyTree(job, extractDir)) return Failed(FailureReason::kCopyFailed, job.installDir);
  return {{}, std::move(created)};
}

}  // namespace

void RunEmbeddedInstall(InstallJob& job) {
  ReportProgress(job, kPreparingPercent, L"Preparing");
  Outcome outcome = PlacePayload(job);
  if (outcome.failure.failed()) {
    ReportFailed(job, outcome.failure);
    return;
  }
  ReportProgress(job, kFinishingPercent, L"Finishing");
  WriteRecordAndShortcut(job.config, job.installDir);
  if (job.config.uninstaller) {
    Failure failure;
    if (!InstallUninstaller(job.config, job.installDir, job.writeUninstaller, outcome.created, failure, job.log)) {
      ReportFailed(job, failure);
      return;
    }
  }
  ReportProgress(job, kCompletePercent, L"Complete");
  ReportSucceeded(job);
}

}  // namespace tarvendo
