#include "engine/extract.h"

#include <shellapi.h>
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

std::wstring FindExtractor(const InstallJob& job) {
  if (!job.extractorPath.empty()) return job.extractorPath;
  for (const wchar_t* name : kExtractorNames) {
    wchar_t found[kSearchBufferChars] = {};
    DWORD length = SearchPathW(nullptr, name, nullptr, kSearchBufferChars, found, nullptr);
    if (length > 0 && length < kSearchBufferChars) return found;
  }
  return {};
}

// A shell path list: the path, then two zero characters.
std::vector<wchar_t> DoubleZeroList(const std::wstring& path) {
  std::vector<wchar_t> list(path.begin(), path.end());
  list.push_back(L'\0');
  list.push_back(L'\0');
  return list;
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
  return L"\"" + extractor + L"\" x \"" + archivePath + L"\" -o\"" + destinationFolder + L"\" -y";
}

bool ExtractArchive(const InstallJob& job, const std::wstring& archivePath, const std::wstring& destinationFolder) {
  const std::wstring extractor = FindExtractor(job);
  if (extractor.empty()) return false;
  CreateDirectoryW(destinationFolder.c_str(), nullptr);

  std::wstring command = ExtractorCommandLine(extractor, archivePath, destinationFolder);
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
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;  // a failed read counts as failure
  GetExitCodeProcess(process.hProcess, &exitCode);
  return exitCode == 0;
}

bool CopyTree(const InstallJob& job, const std::wstring& sourceFolder) {
  // The shell resolves a relative destination against whatever the current folder is,
  // and copies onto a file or under one without complaint: refuse both.
  if (!IsFullyQualified(job.installDir)) return false;
  SHCreateDirectoryExW(nullptr, job.installDir.c_str(), nullptr);
  const DWORD attributes = GetFileAttributesW(job.installDir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  std::wstring pattern = sourceFolder;
  while (!pattern.empty() && pattern.back() == L'\\') pattern.pop_back();
  pattern += L"\\*";

  std::vector<wchar_t> from = DoubleZeroList(pattern);
  std::vector<wchar_t> to = DoubleZeroList(job.installDir);
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_COPY;
  operation.pFrom = from.data();
  operation.pTo = to.data();
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  return SHFileOperationW(&operation) == 0;
}

std::wstring FileNameFromUrl(std::wstring_view url, std::wstring_view defaultName) {
  std::wstring copy(url.substr(0, url.find_first_of(L"?#")));
  const wchar_t* namePart = PathFindFileNameW(copy.c_str());
  std::wstring name = (namePart && *namePart) ? std::wstring(namePart) : std::wstring(defaultName);
  for (wchar_t& c : name) {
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
