/*
 * Deletes entries named by relative paths below one install folder without following a link out of
 * it. OpenRemovalRoot fixes the folder once, refuses a folder that is itself a reparse point, and
 * records its final path; RemoveInsideFolder needs that root. For each path it checks the text
 * with IsListedPathSafe, then each folder on the way as its parent lists it. It then opens the
 * entry itself and compares the handle's final path with the root's final path plus the relative
 * path before marking the entry for deletion through that handle. RemovalLogText turns each result
 * into a log line.
 */
#include "engine/uninstall/removal.h"

#include "app/handles.h"
#include "app/text.h"

namespace tarvendo {
namespace {

// GetFinalPathNameByHandleW puts these prefixes on its results; FinalPathOfHandle strips them so
// final paths read like ordinary ones.
constexpr wchar_t kLongPrefix[] = L"\\\\?\\";
constexpr wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";
// Rejected anywhere in a listed path, which leaves '\' as the only separator.
constexpr wchar_t kRejectedCharacters[] = L":/*?\"<>|";
// Open the entry itself, never what a link points to, folders included; let others keep
// their handles (a file in use is found before removal starts).
constexpr DWORD kOpenFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A case-insensitive ordinal comparison with no locale rules, as Windows compares file names.
bool SameText(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Strips trailing '\' or '/' but never the last character, so "C:\Apps\" becomes "C:\Apps" and a
// lone "\" stays.
std::wstring WithoutTrailingSeparators(std::wstring path) {
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

// These errors mean the entry, or a folder on its way, is not there, so they count as kMissing
// rather than kFailed.
bool IsNotFound(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_NETPATH;
}

// The attributes the parent's listing gives for `path`, or INVALID_FILE_ATTRIBUTES.
DWORD ListedAttributes(const std::wstring& path) {
  WIN32_FIND_DATAW data = {};
  // FindFirstFileExW on the exact path reads the entry as its parent lists it, without opening it.
  // A reparse point therefore shows its own attributes, not its target's.
  UniqueFind find(FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
  return find ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

// The error is 0 for outcomes that carry no system error.
RemovalResult Result(RemovalOutcome outcome, const std::wstring& path, DWORD error = 0) {
  return {outcome, error, path};
}

// Clears read-only through the handle: a read-only file is still ours to remove.
void ClearReadOnly(HANDLE handle, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
  // In FILE_BASIC_INFO a zero attribute field means leave unchanged, so NORMAL stands for no
  // attributes at all. The zero timestamps are likewise left unchanged.
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  // The result is not checked; if read-only stays set, the delete that follows fails and reports
  // its own error.
  SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof(basic));
}

}  // namespace

bool IsListedPathSafe(std::wstring_view relative) {
  // An empty path, or one starting with '\' (root-relative or UNC), is refused before any part is
  // looked at.
  if (relative.empty() || relative.front() == L'\\') return false;
  if (relative.find_first_of(kRejectedCharacters) != std::wstring_view::npos) return false;
  size_t start = 0;
  while (true) {
    const size_t end = relative.find(L'\\', start);
    // Each part runs from start to the next '\' or to the end. "bin\app.exe" gives "bin" and then
    // "app.exe"; "bin\" ends in an empty part and "bin\..\x" contains "..", so both are refused.
    const std::wstring_view part = relative.substr(start, end == std::wstring_view::npos ? end : end - start);
    if (part.empty() || part == L"." || part == L"..") return false;
    for (wchar_t c : part) {
      // Control characters below 0x20 are not allowed in any part.
      if (c < 0x20) return false;
    }
    if (end == std::wstring_view::npos) return true;
    start = end + 1;
  }
}

std::wstring FinalPathOfHandle(HANDLE handle) {
  // The first try uses MAX_PATH characters. When the buffer is short, the call returns the size it
  // needs including the terminator, and one retry uses that size.
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
  if (length >= path.size()) {
    path.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
  }
  // Zero is a failure, and a length still not below the buffer size means the retry was too small
  // as well.
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  // "\\?\UNC\server\share" becomes "\\server\share" and "\\?\C:\Apps" becomes "C:\Apps".
  if (path.starts_with(kLongUncPrefix)) return L"\\\\" + path.substr(std::size(kLongUncPrefix) - 1);
  if (path.starts_with(kLongPrefix)) return path.substr(std::size(kLongPrefix) - 1);
  return path;
}

bool OpenRemovalRoot(const std::wstring& folder, RemovalRoot& root, std::wstring& error) {
  root.folder = WithoutTrailingSeparators(folder);
  // The parent's listing is checked first, so a folder that is a link is refused even when opening
  // it would reach its target.
  const DWORD listed = ListedAttributes(root.folder);
  if (listed != INVALID_FILE_ATTRIBUTES && (listed & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error = L"The install folder is a link: " + root.folder;
    return false;
  }
  // Opened as itself, with the reparse point not followed and attribute access only, to read its
  // attributes and final path.
  UniqueHandle handle(CreateFileW(root.folder.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                  kOpenFlags, nullptr));
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!handle || !GetFileInformationByHandle(handle.get(), &info)) {
    error = L"Cannot open the install folder " + root.folder + L" (error " + DecimalText(GetLastError()) + L")";
    return false;
  }
  // The handle's own attributes must agree with the listing: not a reparse point, and a folder.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = L"The install folder is a link or no folder: " + root.folder;
    return false;
  }
  // Taken once here; each removal compares its entry's final path against this one.
  root.finalPath = WithoutTrailingSeparators(FinalPathOfHandle(handle.get()));
  if (root.finalPath.empty()) {
    error = L"Cannot resolve the install folder " + root.folder + L" (error " + DecimalText(GetLastError()) + L")";
    return false;
  }
  return true;
}

RemovalResult RemoveInsideFolder(const RemovalRoot& root, const std::wstring& relative) {
  const std::wstring path = root.folder + L"\\" + relative;
  // Refused without touching the disk when the root has no final path or the text fails
  // IsListedPathSafe.
  if (root.finalPath.empty() || !IsListedPathSafe(relative)) return Result(RemovalOutcome::kUnsafePath, path);

  // Every folder on the way, as its parent lists it: a link there ends the walk.
  for (size_t slash = relative.find(L'\\'); slash != std::wstring::npos; slash = relative.find(L'\\', slash + 1)) {
    // For "a\b\c.txt" the steps are "a" and then "a\b"; the entry itself is checked after the
    // loop.
    const std::wstring step = root.folder + L"\\" + relative.substr(0, slash);
    const DWORD attributes = ListedAttributes(step);
    if (attributes == INVALID_FILE_ATTRIBUTES) return Result(RemovalOutcome::kMissing, path);
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Result(RemovalOutcome::kLink, step);
    // A file where a folder is expected means the path does not exist as listed.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Result(RemovalOutcome::kMissing, path);
  }
  const DWORD listed = ListedAttributes(path);
  if (listed == INVALID_FILE_ATTRIBUTES) return Result(RemovalOutcome::kMissing, path);
  // Kept for later: a listing that says link overrules a handle that does not.
  const bool listedAsLink = (listed & FILE_ATTRIBUTE_REPARSE_POINT) != 0;

  // DELETE allows the disposition below and write-attributes allows clearing read-only; kOpenFlags
  // opens the entry itself, so a link is not followed.
  UniqueHandle handle(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                                  kShareAll, nullptr, OPEN_EXISTING, kOpenFlags, nullptr));
  if (!handle) {
    const DWORD error = GetLastError();
    return Result(IsNotFound(error) ? RemovalOutcome::kMissing : RemovalOutcome::kFailed, path, error);
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(handle.get(), &info)) return Result(RemovalOutcome::kFailed, path, GetLastError());
  const bool handleIsLink = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;

  // The handle must be this very entry: its final path is its place in the folder's final
  // path. A link opened as itself passes; a handle that reached a link's target does not.
  const std::wstring finalPath = FinalPathOfHandle(handle.get());
  if (finalPath.empty()) return Result(RemovalOutcome::kFailed, path, GetLastError());
  // A mismatch is kLink when either the listing or the handle saw a reparse point, and kOutside
  // otherwise.
  if (!SameText(finalPath, root.finalPath + L"\\" + relative)) {
    return Result(listedAsLink || handleIsLink ? RemovalOutcome::kLink : RemovalOutcome::kOutside, path);
  }
  // The listing saw a link but the handle did not, so the open went past it and nothing is
  // deleted.
  if (listedAsLink && !handleIsLink) return Result(RemovalOutcome::kLink, path);

  // Read-only is cleared only on a real entry; a link's attributes are left alone.
  if (!handleIsLink) ClearReadOnly(handle.get(), info.dwFileAttributes);
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition, sizeof(disposition))) {
    const DWORD error = GetLastError();
    // A folder that still holds entries is kept and reported as kNotEmpty.
    if (error == ERROR_DIR_NOT_EMPTY) return Result(RemovalOutcome::kNotEmpty, path, error);
    // Any other refusal counts as a link when the listing saw one there.
    return Result(listedAsLink ? RemovalOutcome::kLink : RemovalOutcome::kFailed, path, error);
  }
  handle.reset();  // the entry goes with its last handle
  return Result(RemovalOutcome::kRemoved, path);
}

bool IsRemovedOrGone(const RemovalResult& result) {
  return result.outcome == RemovalOutcome::kRemoved || result.outcome == RemovalOutcome::kMissing;
}

std::wstring RemovalLogText(const RemovalResult& result) {
  switch (result.outcome) {
    case RemovalOutcome::kRemoved: return L"Removed " + result.path;
    case RemovalOutcome::kMissing: return L"Already gone: " + result.path;
    case RemovalOutcome::kUnsafePath: return L"Skipped a listed path outside the install folder: " + result.path;
    case RemovalOutcome::kLink: return L"Skipped a link, not followed: " + result.path;
    case RemovalOutcome::kOutside: return L"Skipped, its final path lies outside the install folder: " + result.path;
    case RemovalOutcome::kNotEmpty: return L"Kept a folder that is not empty: " + result.path;
    // kFailed falls through to the line that carries the system error number.
    case RemovalOutcome::kFailed: break;
  }
  return L"Cannot remove " + result.path + L" (error " + DecimalText(result.error) + L")";
}

}  // namespace tarvendo
