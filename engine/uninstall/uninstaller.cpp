#include "engine/uninstall/uninstaller.h"

#include <algorithm>

#include "app/text.h"
#include "engine/system/system_integration.h"

namespace tarvendo {
namespace {

constexpr wchar_t kTempSuffix[] = L".tmp";
constexpr int kPreparingPercent = 5;
constexpr int kRemovingPercent = 20;
constexpr int kFoldersPercent = 70;
constexpr int kRecordPercent = 90;
constexpr int kCompletePercent = 100;

UninstallerWriter g_writer = nullptr;

std::wstring Join(const std::wstring& folder, const std::wstring& relative) {
  return relative == L"." ? folder : folder + L"\\" + relative;
}

bool IsUninstaller(const InstalledEntry& entry) {
  return entry.kind == EntryKind::File && CompareStringOrdinal(entry.path.c_str(), -1, kUninstallerFileName, -1,
                                                               TRUE) == CSTR_EQUAL;
}

size_t Depth(const std::wstring& path) { return static_cast<size_t>(std::count(path.begin(), path.end(), L'\\')); }

}  // namespace

void SetUninstallerWriter(UninstallerWriter writer) { g_writer = writer; }

bool IsInsideFolder(const std::wstring& path, const std::wstring& folder) {
  std::wstring base = folder;
  while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
  if (base.empty() || path.size() <= base.size() + 1 || path[base.size()] != L'\\') return false;
  return CompareStringOrdinal(path.c_str(), static_cast<int>(base.size()), base.c_str(),
                              static_cast<int>(base.size()), TRUE) == CSTR_EQUAL;
}

bool InstallUninstaller(const InstallerConfig& config, const std::wstring& installDir,
                        std::vector<InstalledEntry> created, Failure& failure) {
  const std::wstring program = installDir + L"\\" + kUninstallerFileName;
  const std::wstring temp = program + kTempSuffix;
  std::wstring writerError;
  if (!g_writer || !g_writer(temp, writerError)) {
    DeleteFileW(temp.c_str());
    failure = FailureAt(FailureReason::kUninstallerNotWritten, program);
    return false;
  }
  if (!MoveFileExW(temp.c_str(), program.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failure = FailureAt(FailureReason::kUninstallerNotWritten, program, GetLastError());
    DeleteFileW(temp.c_str());
    return false;
  }
  created.push_back({EntryKind::File, kUninstallerFileName});
  if (config.createShortcut) {
    const std::wstring link = DesktopShortcutPath(config);
    if (!link.empty() && GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) {
      created.push_back({EntryKind::Shortcut, link});
    }
  }
  std::wstring listError;
  if (!SaveUninstallList(installDir, created, listError)) {
    failure = FailureAt(FailureReason::kUninstallerNotWritten, installDir + L"\\" + kUninstallListFileName);
    return false;
  }

  SYSTEMTIME today;
  GetLocalTime(&today);
  const std::vector<RegistryValue> values =
      UninstallValues(config, installDir, ResolveLaunchTarget(config, installDir), config.payloadBytes, today);
  if (!WriteUninstallEntry(config, values)) {
    failure = FailureAt(FailureReason::kUninstallerNotWritten, UninstallKeyPath(config));
    return false;
  }
  return true;
}

std::wstring FindFileInUse(const std::wstring& installDir, const std::vector<InstalledEntry>& entries) {
  for (const InstalledEntry& entry : entries) {
    if (entry.kind != EntryKind::File || IsUninstaller(entry)) continue;
    const std::wstring path = Join(installDir, entry.path);
    // Exclusive access with the right to delete: refused while any other handle is open.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      continue;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return path;
  }
  return {};
}

void RunUninstall(InstallJob& job) {
  ReportProgress(job, kPreparingPercent, L"Preparing");
  std::vector<InstalledEntry> entries;
  if (!LoadUninstallList(job.installDir, entries)) {
    ReportFailed(job, FailureAt(FailureReason::kUninstallListMissing, job.installDir + L"\\" + kUninstallListFileName));
    return;
  }
  // Nothing is touched while the program still holds one of its files.
  if (const std::wstring busy = FindFileInUse(job.installDir, entries); !busy.empty()) {
    ReportFailed(job, FailureAt(FailureReason::kFileInUse, busy));
    return;
  }

  ReportProgress(job, kRemovingPercent, L"Removing");
  Failure firstLeft;
  for (const InstalledEntry& entry : entries) {
    if (entry.kind != EntryKind::File || IsUninstaller(entry)) continue;
    const std::wstring path = Join(job.installDir, entry.path);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only file is still ours to remove
    if (DeleteFileW(path.c_str())) continue;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && !firstLeft.failed()) {
      firstLeft = FailureAt(FailureReason::kCannotRemove, path, error);
    }
  }
  for (const InstalledEntry& entry : entries) {
    // A shortcut the person pointed elsewhere is theirs now.
    if (entry.kind == EntryKind::Shortcut && IsInsideFolder(ShortcutTarget(entry.path), job.installDir)) {
      DeleteFileW(entry.path.c_str());
    }
  }

  ReportProgress(job, kFoldersPercent, L"Removing");
  std::vector<std::wstring> folders;
  for (const InstalledEntry& entry : entries) {
    if (entry.kind == EntryKind::Folder && entry.path != L".") folders.push_back(entry.path);
  }
  // Deepest first; a folder still holding something of the person's stays.
  std::stable_sort(folders.begin(), folders.end(),
                   [](const std::wstring& a, const std::wstring& b) { return Depth(a) > Depth(b); });
  for (const std::wstring& folder : folders) RemoveDirectoryW(Join(job.installDir, folder).c_str());

  ReportProgress(job, kRecordPercent, L"Finishing");
  DeleteInstallRecord(job.config.regKey);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, UninstallKeyPath(job.config).c_str());
  DeleteFileW((job.installDir + L"\\" + kUninstallListFileName).c_str());

  if (firstLeft.failed()) {
    ReportFailed(job, firstLeft);
    return;
  }
  ReportProgress(job, kCompletePercent, L"Complete");
  ReportSucceeded(job);
}

}  // namespace tarvendo
