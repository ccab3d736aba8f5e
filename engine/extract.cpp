/*
 * Runs a console 7-Zip to unpack an archive and copies the unpacked tree into the install folder.
 * ExtractArchive finds the extractor, first the job's own copy and then 7za.exe or 7z.exe on the
 * search path. It runs the extractor hidden with the line ExtractorCommandLine builds and waits
 * for its exit code. CopyTree checks and creates the install folder, then merges the source into
 * it with CopyFolderContents, which recurses folder by folder. FileNameFromUrl and ToLower are
 * plain string helpers.
 */
#include "engine/extract.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cwctype>
#include <vector>

#include "engine/scoped_handle.h"

namespace tarvendo {

namespace {

constexpr DWORD kSearchBufferChars = 260;
constexpr const wchar_t* kExtractorNames[] = {L"7za.exe", L"7z.exe"};
constexpr wchar_t kForbiddenNameChars[] = L"<>:\"/\\|?*";

// The job's path is used as given, without a search. A hit that does not fit the 260-unit buffer
// is skipped, because SearchPathW then returns the size it needs. An empty result makes
// ExtractArchive fail.
std::wstring FindExtractor(const InstallJob& job) {
  if (!job.extractorPath.empty()) return job.extractorPath;
  for (const wchar_t* name : kExtractorNames) {
    wchar_t found[kSearchBufferChars] = {};
    DWORD length = SearchPathW(nullptr, name, nullptr, kSearchBufferChars, found, nullptr);
    if (length > 0 && length < kSearchBufferChars) return found;
  }
  return {};
}

// Copies everything inside `from` into the existing folder `to`: folders merged, files
// overwritten (read-only and hidden ones too). Stops at the first failure.
bool CopyFolderContents(const std::wstring& from, const std::wstring& to) {
  WIN32_FIND_DATAW entry = {};
  HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &entry);
  // A find that fails only because the folder has no entries counts as success; any other error
  // fails the copy.
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  bool ok = true;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring source = from + L"\\" + name;
    const std::wstring target = to + L"\\" + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The extractor never makes links; one that is there anyway is not followed out of the tree.
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        ok = false;
      } else {
        // The result is ignored because an existing folder is fine; the attribute check below
        // fails when a file holds the name.
        CreateDirectoryW(target.c_str(), nullptr);
        const DWORD attributes = GetFileAttributesW(target.c_str());
        ok = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
             CopyFolderContents(source, target);
      }
    } else {
      const DWORD existing = GetFileAttributesW(target.c_str());
      if (existing != INVALID_FILE_ATTRIBUTES && (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN))) {
        // The attributes are reset first so that CopyFileW can overwrite a read-only or hidden
        // target.
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
      }
      ok = CopyFileW(source.c_str(), target.c_str(), FALSE);
    }
  } while (ok && FindNextFileW(find, &entry));
  FindClose(find);
  return ok;
}

// "X:\..." or "\\server\share\...": not relative to a current folder or drive.
bool IsFullyQualified(const std::wstring& path) {
  if (path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) {
    return true;
  }
  return path.size() > 2 && path[0] == L'\\' && path[1] == L'\\';
}

}  // namespace

std::wstring ExtractorCommandLine(const std::wstring& extractor, const std::wstring& archivePath,
                                  const std::wstring& destinationFolder) {
  // Each path is quoted so spaces survive; -y answers every prompt with yes, so the hidden process
  // never waits for input.
  return L"\"" + extractor + L"\" x \"" + archivePath + L"\" -o\"" + destinationFolder + L"\" -y";
}

bool ExtractArchive(const InstallJob& job, const std::wstring& archivePath, const std::wstring& destinationFolder) {
  const std::wstring extractor = FindExtractor(job);
  if (extractor.empty()) return false;
  CreateDirectoryW(destinationFolder.c_str(), nullptr);

  std::wstring command = ExtractorCommandLine(extractor, archivePath, destinationFolder);
  // CreateProcessW may write to its command line, so it gets this writable, null-terminated copy.
  std::vector<wchar_t> buffer(command.begin(), command.end());
  buffer.push_back(L'\0');

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  ScopedHandle processHandle(process.hProcess);
  ScopedHandle threadHandle(process.hThread);
  // Waits without limit; both handles close through their ScopedHandle owners on return.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;  // a failed read counts as failure
  GetExitCodeProcess(process.hProcess, &exitCode);
  return exitCode == 0;
}

bool CopyTree(const InstallJob& job, const std::wstring& sourceFolder) {
  // A relative folder would land wherever the current folder happens to be, and a file
  // standing where the folder should be is not ours to write under: refuse both.
  if (!IsFullyQualified(job.installDir)) return false;
  SHCreateDirectoryExW(nullptr, job.installDir.c_str(), nullptr);
  const DWORD attributes = GetFileAttributesW(job.installDir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  std::wstring source = sourceFolder;
  while (!source.empty() && source.back() == L'\\') source.pop_back();
  if (source.empty()) return false;
  return CopyFolderContents(source, job.installDir);
}

std::wstring FileNameFromUrl(std::wstring_view url, std::wstring_view defaultName) {
  std::wstring copy(url.substr(0, url.find_first_of(L"?#")));
  const wchar_t* namePart = PathFindFileNameW(copy.c_str());
  std::wstring name = (namePart && *namePart) ? std::wstring(namePart) : std::wstring(defaultName);
  for (wchar_t& c : name) {
    // Control characters and characters Windows forbids in file names become underscores, so the
    // name holds no path separator.
    if (c < 0x20 || std::wstring_view(kForbiddenNameChars).find(c) != std::wstring_view::npos) c = L'_';
  }
  if (name.empty() || name == L"." || name == L"..") return std::wstring(defaultName);
  return name;
}

std::wstring ToLower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

}  // namespace tarvendo
