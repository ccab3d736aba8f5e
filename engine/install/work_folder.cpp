#include "engine/install/work_folder.h"

#include <sddl.h>

#include <atomic>
#include <cstring>
#include <cwctype>
#include <vector>

#include "engine/system/elevation.h"
#include "app/handles.h"
#include "app/text.h"

namespace tarvendo {

namespace {

constexpr DWORD kTempBufferChars = 260;
constexpr int kNameAttempts = 100;
constexpr size_t kCompareChunk = 1 << 20;
constexpr size_t kDirectoryBufferBytes = 64 * 1024;
std::atomic<unsigned> attemptCounter{0};

// Folders on the way of a removal are opened without delete sharing: nobody can
// rename or replace them (for example with a junction) while we work below them.
constexpr DWORD kPinningShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kEntryAccess = DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kOpenAsEntry = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

std::wstring WithoutTrailingBackslash(std::wstring path) {
  while (path.size() > 1 && path.back() == L'\\') path.pop_back();
  return path;
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Marks an open entry for deletion; it goes when its last handle closes.
bool DeleteThroughHandle(HANDLE entry, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic = {};
    // Zero times leave the times alone; zero attributes would too, hence NORMAL.
    basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof(basic));
  }
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

// The names inside an open folder, read through its handle (a second open by name
// would need delete sharing, which the removal's own handle denies).
std::vector<std::wstring> NamesInside(HANDLE folder) {
  std::vector<std::wstring> names;
  // On the heap (aligned for the records): the walk recurses, and a per-thread buffer
  // would bring the threading library into the installer.
  std::vector<ULONGLONG> buffer(kDirectoryBufferBytes / sizeof(ULONGLONG));
  FILE_INFO_BY_HANDLE_CLASS query = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(folder, query, buffer.data(), static_cast<DWORD>(kDirectoryBufferBytes))) {
    query = FileIdBothDirectoryInfo;
    for (const BYTE* at = reinterpret_cast<const BYTE*>(buffer.data());;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.push_back(name);
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  return names;
}

// Removes `path`, whose parent folders the caller keeps pinned.
bool RemoveEntry(const std::wstring& path) {
  UniqueHandle entry(CreateFileW(path.c_str(), kEntryAccess, kPinningShare, nullptr, OPEN_EXISTING, kOpenAsEntry, nullptr));
  if (!static_cast<bool>(entry)) return IsMissing(GetLastError());
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(entry.get(), &info)) return false;
  const bool link = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
  bool complete = true;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !link) {
    for (const std::wstring& name : NamesInside(entry.get())) complete = RemoveEntry(path + L"\\" + name) && complete;
  }
  return DeleteThroughHandle(entry.get(), info.dwFileAttributes) && complete;
}

FILETIME CreationTimeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return {};
  return data.ftCreationTime;
}

// True when no live process owns a folder made at `folderCreated` under `pid`. A
// process started after the folder was made has only inherited the number.
bool OwnerIsGone(DWORD pid, FILETIME folderCreated) {
  if (pid == GetCurrentProcessId()) return false;
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!static_cast<bool>(process)) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  DWORD exitCode = 0;
  if (GetExitCodeProcess(process.get(), &exitCode) && exitCode != STILL_ACTIVE) return true;
  FILETIME created = {}, exited = {}, kernel = {}, user = {};
  if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return false;
  return CompareFileTime(&created, &folderCreated) > 0;
}

}  // namespace

std::wstring AttemptFolderSddl(bool elevated, std::wstring_view userSid) {
  // OICI: files and folders made inside get the same entries.
  std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  if (!elevated && !userSid.empty()) {
    sddl += L"(A;OICI;FA;;;";
    sddl += userSid;
    sddl += L")";
  }
  return sddl;
}

DWORD AttemptFolderOwner(std::wstring_view name) {
  const std::wstring_view prefix = kTempPrefix;
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return 0;
  name.remove_prefix(prefix.size());
  // Three numbers separated by underscores, nothing else.
  uint64_t pid = 0;
  int numbers = 0;
  size_t digits = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == L'_') {
      if (digits == 0) return 0;
      ++numbers;
      digits = 0;
      continue;
    }
    if (name[i] < L'0' || name[i] > L'9') return 0;
    if (numbers == 0) {
      pid = pid * 10 + static_cast<uint64_t>(name[i] - L'0');
      if (pid > MAXDWORD) return 0;
    }
    ++digits;
  }
  return numbers == 3 ? static_cast<DWORD>(pid) : 0;
}

std::wstring TempFolder() {
  wchar_t buffer[kTempBufferChars] = {};
  DWORD length = GetTempPathW(kTempBufferChars, buffer);
  if (length == 0 || length >= kTempBufferChars) return {};
  return buffer;
}

std::wstring CreateAttemptFolder(bool elevated) {
  const std::wstring temp = TempFolder();
  if (temp.empty()) return {};
  UniqueLocal<> descriptor;
  const std::wstring sddl = AttemptFolderSddl(elevated, elevated ? std::wstring() : CurrentUserSid());
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, descriptor.put(),
                                                            nullptr)) {
    return {};
  }
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor.get(), FALSE};
  std::wstring created;
  for (int i = 0; i < kNameAttempts; ++i) {
    std::wstring folder = temp + kTempPrefix + DecimalText(GetCurrentProcessId()) + L"_" +
                          DecimalText(GetTickCount64()) + L"_" + DecimalText(attemptCounter++);
    // CreateDirectoryW fails on an existing name, so the folder is ours alone.
    if (CreateDirectoryW(folder.c_str(), &attributes)) {
      created = folder + L"\\";
      break;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return created;
}

bool RemoveFolderTree(const std::wstring& folder) { return RemoveEntry(WithoutTrailingBackslash(folder)); }

int RemoveStaleAttemptFolders(const std::wstring& tempFolder) {
  if (tempFolder.empty()) return 0;
  const std::wstring base = tempFolder.back() == L'\\' ? tempFolder : tempFolder + L"\\";
  std::vector<std::wstring> stale;
  WIN32_FIND_DATAW found = {};
  const UniqueFind find(FindFirstFileW((base + kTempPrefix + L"*").c_str(), &found));
  if (!find) return 0;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    const DWORD owner = AttemptFolderOwner(found.cFileName);
    if (owner != 0 && OwnerIsGone(owner, CreationTimeOf(base + found.cFileName))) stale.push_back(base + found.cFileName);
  } while (FindNextFileW(find.get(), &found));
  int removed = 0;
  for (const std::wstring& folder : stale) removed += RemoveFolderTree(folder) ? 1 : 0;
  return removed;
}

bool WriteWholeFile(const std::wstring& path, const void* data, size_t size) {
  const UniqueHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  const auto* bytes = static_cast<const BYTE*>(data);
  while (size > 0) {
    const DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD written = 0;
    // A short count without an error is a full disk as well.
    if (!WriteFile(file.get(), bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

uint64_t HeldFile::size() const {
  LARGE_INTEGER value = {};
  if (!held() || !GetFileSizeEx(handle_.get(), &value)) return 0;
  return static_cast<uint64_t>(value.QuadPart);
}

bool HoldFile(const std::wstring& path, HeldFile& held) {
  held.handle_.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  held.path_ = path;
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!held.held() || !GetFileInformationByHandle(held.handle_.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    held.Release();
    return false;
  }
  return true;
}

bool WriteHeldFile(const std::wstring& path, const void* data, size_t size, HeldFile& held) {
  {
    // CREATE_NEW: never write through a file or link someone placed there first.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!static_cast<bool>(file)) return false;
    const auto* bytes = static_cast<const BYTE*>(data);
    for (size_t left = size; left > 0;) {
      const DWORD chunk = left > MAXDWORD ? MAXDWORD : static_cast<DWORD>(left);
      DWORD written = 0;
      if (!WriteFile(file.get(), bytes, chunk, &written, nullptr) || written == 0) return false;
      bytes += written;
      left -= written;
    }
  }
  if (!HoldFile(path, held)) return false;
  // Between the write and the hold the file was briefly open to others: read it back.
  if (held.size() != size) return held.Release(), false;
  std::vector<BYTE> buffer(size < kCompareChunk ? size : kCompareChunk);
  const auto* expected = static_cast<const BYTE*>(data);
  for (size_t offset = 0; offset < size;) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(size - offset < buffer.size() ? size - offset : buffer.size());
    if (!ReadFile(held.handle(), buffer.data(), want, &got, nullptr) || got == 0 ||
        std::memcmp(buffer.data(), expected + offset, got) != 0) {
      held.Release();
      return false;
    }
    offset += got;
  }
  return true;
}

AttemptFolder::AttemptFolder() : AttemptFolder(IsProcessElevated()) {}

AttemptFolder::AttemptFolder(bool elevated) : path_(CreateAttemptFolder(elevated)) {
  if (path_.empty()) return;
  // Read sharing only in effect: the folder cannot be renamed or swapped while it lives.
  pin_.reset(CreateFileW(WithoutTrailingBackslash(path_).c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE, kPinningShare,
                         nullptr, OPEN_EXISTING, kOpenAsEntry, nullptr));
}

AttemptFolder::~AttemptFolder() { Remove(); }

void AttemptFolder::Remove() {
  if (path_.empty()) return;
  pin_.reset();
  RemoveFolderTree(path_);
  path_.clear();
}

}  // namespace tarvendo
