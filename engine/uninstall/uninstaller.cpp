/*
 * Installs and later runs the uninstaller of a product. At install time InstallUninstaller writes
 * uninstall.exe through a temporary name, saves the list of what was created, writes the Apps &
 * features values and then stores the list's hash. The old list is merged only when its hash
 * matches or none was stored. At uninstall time RunUninstall loads and checks that list and stops
 * if a listed file is held open. It then removes, through one removal root opened on the install
 * folder, the listed files, the accepted shortcuts, the listed folders deepest first, the registry
 * record and finally the list.
 */
#include "engine/uninstall/uninstaller.h"

#include <shlobj.h>

#include <algorithm>

#include "app/handles.h"
#include "app/localization.h"
#include "app/text.h"
#include "engine/system/system_integration.h"
#include "engine/uninstall/removal.h"

namespace tarvendo {
namespace {

// Appended to uninstall.exe's path so that a failed or partial write never replaces an existing
// uninstaller.
constexpr wchar_t kTempSuffix[] = L".tmp";
constexpr wchar_t kLinkSuffix[] = L".lnk";
// RunUninstall reports these percentages in rising order, one at the start of each stage.
constexpr int kPreparingPercent = 5;
constexpr int kRemovingPercent = 20;
constexpr int kFoldersPercent = 70;
constexpr int kRecordPercent = 90;
constexpr int kCompletePercent = 100;

// The folders a shortcut of ours may lie in: the desktops and Start menu Programs
// folders of the current user and of all users.
const KNOWNFOLDERID* const kShortcutFolders[] = {&FOLDERID_Desktop, &FOLDERID_PublicDesktop, &FOLDERID_Programs,
                                                 &FOLDERID_CommonPrograms};

// "." names the install folder itself: Join(L"C:\\App", L".") gives C:\App, and Join(L"C:\\App",
// L"bin\\a.dll") gives C:\App\bin\a.dll.
std::wstring Join(const std::wstring& folder, const std::wstring& relative) {
  return relative == L"." ? folder : folder + L"\\" + relative;
}

bool IsUninstaller(const InstalledEntry& entry) {
  return entry.kind == EntryKind::File && CompareStringOrdinal(entry.path.c_str(), -1, kUninstallerFileName, -1,
                                                               TRUE) == CSTR_EQUAL;
}

// Counts backslashes: "a\\b\\c" is 2 and "a" is 0. It is used only to order folders deepest first.
size_t Depth(const std::wstring& path) { return static_cast<size_t>(std::count(path.begin(), path.end(), L'\\')); }

void Log(const InstallJob& job, const std::wstring& text) {
  if (job.log) LogLine(*job.log, text);
}

// A known folder whose path cannot be obtained is skipped, so the result may hold fewer than four.
// KF_FLAG_DONT_VERIFY gives the path even when the folder does not exist.
std::vector<std::wstring> ShortcutFolders() {
  std::vector<std::wstring> folders;
  for (const KNOWNFOLDERID* id : kShortcutFolders) {
    UniqueCoTaskMemory<wchar_t> path;
    if (SUCCEEDED(SHGetKnownFolderPath(*id, KF_FLAG_DONT_VERIFY, nullptr, path.put())) && path) {
      folders.push_back(path.get());
    }
  }
  return folders;
}

// The lengths are passed explicitly, so the views need not be null-terminated.
bool SameText(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// A listed shortcut that passed the rule goes as a file, through the removal routine
// rooted at its own folder: a link there is not followed.
void RemoveShortcut(const InstallJob& job, const std::wstring& link) {
  // The link has already passed IsShortcutLineAccepted, so it holds a backslash.
  // C:\Users\Public\Desktop\App.lnk becomes root C:\Users\Public\Desktop and name App.lnk.
  const size_t slash = link.rfind(L'\\');
  RemovalRoot root;
  std::wstring error;
  if (!OpenRemovalRoot(link.substr(0, slash), root, error)) {
    Log(job, L"Shortcut kept: " + error);
    return;
  }
  const RemovalResult result = RemoveInsideFolder(root, link.substr(slash + 1));
  // A shortcut left behind is only logged; it never sets the uninstall's failure.
  if (result.outcome != RemovalOutcome::kRemoved) Log(job, RemovalLogText(result));
}

}  // namespace

// Trailing separators are stripped from the folder first. With folder "C:\\App\\" the base is
// "C:\\App" (6 chars). For path "C:\\App\\x", path[6] is a backslash and the size 8 exceeds 7, so
// the result is true. "C:\\Apple\\x" fails on path[6], and "C:\\App\\" fails on its size.
bool IsInsideFolder(const std::wstring& path, const std::wstring& folder) {
  std::wstring base = folder;
  while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
  if (base.empty() || path.size() <= base.size() + 1 || path[base.size()] != L'\\') return false;
  return CompareStringOrdinal(path.c_str(), static_cast<int>(base.size()), base.c_str(),
                              static_cast<int>(base.size()), TRUE) == CSTR_EQUAL;
}

// Reasons are checked in order: an empty appName first, then the key name. The first reason found
// is returned.
std::wstring UninstallerRefusal(const InstallerConfig& config) {
  if (config.appName.empty()) return L"No uninstaller and no Apps & features entry: the product has no appName";
  if (!IsUninstallKeyNameUsable(UninstallKeyName(config))) {
    return L"No uninstaller and no Apps & features entry: \"" + UninstallKeyName(config) +
           L"\" cannot name one key below Uninstall";
  }
  return {};
}

bool IsShortcutLineAccepted(const std::wstring& link, const std::wstring& appName,
                            const std::vector<std::wstring>& shortcutFolders) {
  // An appName holding a separator or a colon could make <appName>.lnk name a file elsewhere, so
  // such a name accepts no shortcut at all.
  if (appName.empty() || appName.find_first_of(L"\\/:") != std::wstring::npos) return false;
  const size_t slash = link.rfind(L'\\');
  // A link without any backslash has no parent folder and is refused.
  if (slash == std::wstring::npos || !SameText(std::wstring_view(link).substr(slash + 1), appName + kLinkSuffix)) {
    return false;
  }
  const std::wstring_view parent = std::wstring_view(link).substr(0, slash);
  // Each folder is copied by value so its trailing backslashes can be trimmed. A folder trimmed to
  // nothing never matches.
  for (std::wstring folder : shortcutFolders) {
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    if (!folder.empty() && SameText(parent, folder)) return true;
  }
  return false;
}

bool InstallUninstaller(const InstallerConfig& config, const std::wstring& installDir, UninstallerWriter writer,
                        std::vector<InstalledEntry> created, Failure& failure, RunLog* log) {
  // An empty or many-part name would put the entry on the Uninstall key itself or
  // elsewhere, and its removal would take other products' entries along.
  if (const std::wstring refusal = UninstallerRefusal(config); !refusal.empty()) {
    if (log) LogLine(*log, refusal);
    return true;
  }
  const std::wstring program = installDir + L"\\" + kUninstallerFileName;
  const std::wstring temp = program + kTempSuffix;
  std::wstring writerError;
  // When the writer is missing or fails, the temporary file is deleted and the failure carries no
  // system error code.
  if (!writer || !writer(temp, writerError)) {
    DeleteFileW(temp.c_str());
    failure = FailureAt(FailureReason::kUninstallerNotWritten, program);
    return false;
  }
  // MOVEFILE_REPLACE_EXISTING replaces the uninstall.exe of an earlier installation.
  // MOVEFILE_WRITE_THROUGH returns only once the move has reached the disk.
  if (!MoveFileExW(temp.c_str(), program.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failure = FailureAt(FailureReason::kUninstallerNotWritten, program, GetLastError());
    DeleteFileW(temp.c_str());
    return false;
  }
  // The uninstaller is recorded on this copy of `created`, although RunUninstall never removes it.
  created.push_back({EntryKind::File, kUninstallerFileName});
  if (config.createShortcut) {
    const std::wstring link = DesktopShortcutPath(config);
    // The desktop shortcut is listed only when the file exists now, so a shortcut that was never
    // created is not recorded.
    if (!link.empty() && GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) {
      created.push_back({EntryKind::Shortcut, link});
    }
  }
  // A list changed behind the installation's back is not carried into the new one.
  std::vector<InstalledEntry> old;
  const ListCheck oldList = LoadCheckedUninstallList(config, installDir, old);
  // A missing list (kUnreadable) and a changed list (kChanged) both give false, so the new list
  // then holds only this run's entries.
  const bool mergeOld = oldList == ListCheck::kMatches || oldList == ListCheck::kNoHashStored;
  if (oldList == ListCheck::kChanged && log) LogLine(*log, L"The old list of installed files was changed: not merged");
  std::wstring listError;
  // The list is saved before the registry entry exists; a failure here leaves no Apps & features
  // entry from this run.
  if (!SaveUninstallList(installDir, created, listError, mergeOld)) {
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
  // The hash is taken from the list file just saved and is stored after WriteUninstallEntry, since
  // it is kept on that key.
  if (!StoreUninstallListHash(config, installDir)) {
    failure = FailureAt(FailureReason::kUninstallerNotWritten, UninstallKeyPath(config));
    return false;
  }
  return true;
}

// Non-file entries, the uninstaller and paths that IsListedPathSafe rejects are not checked.
std::wstring FindFileInUse(const std::wstring& installDir, const std::vector<InstalledEntry>& entries) {
  for (const InstalledEntry& entry : entries) {
    if (entry.kind != EntryKind::File || IsUninstaller(entry) || !IsListedPathSafe(entry.path)) continue;
    const std::wstring path = Join(installDir, entry.path);
    // Exclusive access with the right to delete: refused while any other handle is open.
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // The handle closes at the end of the iteration, so a successful probe holds nothing open.
    if (file) continue;
    const DWORD error = GetLastError();
    // Only sharing and lock violations count as in use. A missing file or a denied access passes
    // here and is left to the removal step.
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return path;
  }
  return {};
}

void RunUninstall(InstallJob& job) {
  ReportProgress(job, kPreparingPercent, L"Preparing");
  std::vector<InstalledEntry> entries;
  // Only kMatches and kNoHashStored go on; the other two results stop before anything is removed.
  switch (LoadCheckedUninstallList(job.config, job.installDir, entries)) {
    case ListCheck::kMatches:
      break;
    case ListCheck::kNoHashStored:
      Log(job, L"The list of installed files has no stored hash (an older installation): accepted");
      break;
    case ListCheck::kChanged:
      // Nothing is deleted, the record and the entry stay: a reinstall writes a true list.
      Log(job, L"Refused the list of installed files: its hash is not the one stored at installation. "
               L"Reinstalling the same version repairs the installation.");
      ReportFailed(job, FailureAt(FailureReason::kUninstallListChanged, job.installDir + L"\\" + kUninstallListFileName));
      return;
    case ListCheck::kUnreadable:
      ReportFailed(job, FailureAt(FailureReason::kUninstallListMissing, job.installDir + L"\\" + kUninstallListFileName));
      return;
  }
  RemovalRoot root;
  std::wstring rootError;
  // The root is opened once, and every later removal, the list's included, goes through it.
  if (!OpenRemovalRoot(job.installDir, root, rootError)) {
    Log(job, rootError);
    ReportFailed(job, FailureAt(FailureReason::kCannotRemove, job.installDir));
    return;
  }
  // Nothing is touched while the program still holds one of its files.
  if (const std::wstring busy = FindFileInUse(job.installDir, entries); !busy.empty()) {
    ReportFailed(job, FailureAt(FailureReason::kFileInUse, busy));
    return;
  }

  ReportProgress(job, kRemovingPercent, L"Removing");
  Failure firstLeft;
  // A failed file does not stop the loop. Only the first kFailed result is kept, and it is
  // reported after the registry record and the list are gone.
  for (const InstalledEntry& entry : entries) {
    if (entry.kind != EntryKind::File || IsUninstaller(entry)) continue;
    const RemovalResult result = RemoveInsideFolder(root, entry.path);
    if (!IsRemovedOrGone(result)) Log(job, RemovalLogText(result));
    if (result.outcome == RemovalOutcome::kFailed && !firstLeft.failed()) {
      firstLeft = FailureAt(FailureReason::kCannotRemove, result.path, result.error);
    }
  }
  // Shortcuts are handled after the files. Each must pass the name-and-folder rule and still point
  // inside the install folder.
  const std::vector<std::wstring> shortcutFolders = ShortcutFolders();
  for (const InstalledEntry& entry : entries) {
    if (entry.kind != EntryKind::Shortcut) continue;
    if (!IsShortcutLineAccepted(entry.path, job.config.appName, shortcutFolders)) {
      Log(job, L"Skipped a listed shortcut that is not this product's: " + entry.path);
      continue;
    }
    // A shortcut the person pointed elsewhere is theirs now.
    if (IsInsideFolder(ShortcutTarget(entry.path), job.installDir)) RemoveShortcut(job, entry.path);
  }

  ReportProgress(job, kFoldersPercent, L"Removing");
  std::vector<std::wstring> folders;
  for (const InstalledEntry& entry : entries) {
    // "." is never removed here; the install folder itself is not among the folders removed.
    if (entry.kind == EntryKind::Folder && entry.path != L".") folders.push_back(entry.path);
  }
  // Deepest first; a folder still holding something of the person's stays.
  std::stable_sort(folders.begin(), folders.end(),
                   [](const std::wstring& a, const std::wstring& b) { return Depth(a) > Depth(b); });
  // stable_sort keeps list order among equal depths: "a", "a\\b", "c" become "a\\b", "a", "c", so
  // a child goes before its parent.
  for (const std::wstring& folder : folders) {
    const RemovalResult result = RemoveInsideFolder(root, folder);
    if (!IsRemovedOrGone(result)) Log(job, RemovalLogText(result));
  }

  ReportProgress(job, kRecordPercent, L"Finishing");
  // The hash value name is passed along, so the hash is deleted with the record's values.
  if (!DeleteInstallRecord(job.config.regKey, {kListHashValueName})) Log(job, L"Some values of the installation record remain");
  if (!DeleteUninstallEntry(job.config)) Log(job, L"The Apps & features entry was not removed");
  // The list goes last, after the registry values that refer to it.
  const RemovalResult list = RemoveInsideFolder(root, kUninstallListFileName);
  if (!IsRemovedOrGone(list)) Log(job, RemovalLogText(list));

  // A file failure is reported only now, after the record, the entry and the list have already
  // been removed.
  if (firstLeft.failed()) {
    ReportFailed(job, firstLeft);
    return;
  }
  ReportProgress(job, kCompletePercent, L"Complete");
  ReportSucceeded(job);
}

}  // namespace tarvendo
