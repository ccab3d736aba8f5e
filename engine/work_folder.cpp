/*
 * Creates uniquely named work folders in the user's temporary folder, removes folder trees and
 * writes whole files. CreateAttemptFolder builds each name from the process id, the tick count and
 * a process-wide atomic counter, and relies on CreateDirectoryW refusing an existing name.
 * RemoveFolderTree deletes depth first, clearing read-only attributes, and does not descend into a
 * reparse point. WriteWholeFile writes in DWORD-sized chunks until everything is written or a
 * write fails.
 */
#include "engine/work_folder.h"

#include <windows.h>

#include <atomic>

#include "app/handles.h"

namespace tarvendo {

namespace {

constexpr DWORD kTempBufferChars = 260;
constexpr int kNameAttempts = 100;
std::atomic<unsigned> attemptCounter{0};

std::wstring TempFolder() {
  wchar_t buffer[kTempBufferChars] = {};
  DWORD length = GetTempPathW(kTempBufferChars, buffer);
  // GetTempPathW returns the needed size when the buffer is too small, so a length of 260 or more
  // means the path did not fit and empty is returned.
  if (length == 0 || length >= kTempBufferChars) return {};
  return buffer;
}

std::wstring WithoutTrailingBackslash(std::wstring path) {
  while (path.size() > 1 && path.back() == L'\\') path.pop_back();
  return path;
}

}  // namespace

std::wstring CreateAttemptFolder() {
  const std::wstring temp = TempFolder();
  if (temp.empty()) return {};
  for (int i = 0; i < kNameAttempts; ++i) {
    // The counter is atomic, so two threads calling within the same tick still build different
    // names.
    std::wstring folder = temp + kTempPrefix + std::to_wstring(GetCurrentProcessId()) + L"_" +
                          std::to_wstring(GetTickCount64()) + L"_" + std::to_wstring(attemptCounter++);
    // CreateDirectoryW fails on an existing name, so the folder is ours alone.
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder + L"\\";
    // Any error other than a name clash, such as a denied access, stops at once. 100 clashes in a
    // row also give empty.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

bool RemoveFolderTree(const std::wstring& folder) {
  const std::wstring root = WithoutTrailingBackslash(folder);
  const DWORD rootAttributes = GetFileAttributesW(root.c_str());
  // A folder that is already absent counts as removed; any other error returns false.
  if (rootAttributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
  bool complete = true;
  // For a reparse point the tree behind it is left untouched; only the entry itself is removed
  // below.
  if (!(rootAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW entry = {};
    const UniqueFind find(FindFirstFileW((root + L"\\*").c_str(), &entry));
    if (find) {
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = root + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
          // The read-only attribute is cleared first, since DeleteFileW fails on a read-only file.
          SetFileAttributesW(path.c_str(), entry.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
        }
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          // The call comes before `&& complete`, so it still runs after an earlier failure;
          // deleting goes on and only the result records the failure.
          complete = RemoveFolderTree(path) && complete;
        } else {
          complete = DeleteFileW(path.c_str()) && complete;
        }
      } while (FindNextFileW(find.get(), &entry));
    }
  }
  // RemoveDirectoryW is tried even after a failure; it fails when something is left inside.
  return RemoveDirectoryW(root.c_str()) && complete;
}

bool WriteWholeFile(const std::wstring& path, const void* data, size_t size) {
  // CREATE_ALWAYS truncates an existing file, and share mode 0 keeps others out while writing. A
  // failed write leaves the partial file in place.
  const UniqueHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  const auto* bytes = static_cast<const BYTE*>(data);
  while (size > 0) {
    // Sizes above MAXDWORD are split, because one WriteFile call takes a DWORD count.
    const DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD written = 0;
    // A short count without an error is a full disk as well.
    if (!WriteFile(file.get(), bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

}  // namespace tarvendo
