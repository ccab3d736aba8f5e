/*
 * Runs the unpacking steps of an install attempt. PlaceExtractor writes the console extractor, and
 * its library when the module carries one, from the module's resources into an attempt folder.
 * ExtractArchive starts that program hidden on an archive and waits for its exit code. CopyTree
 * then copies the unpacked files into the install folder through the shell's copy engine.
 * FileNameFromUrl and ToLower are text helpers; the first turns a download address into a name fit
 * for the local disk.
 */
#include "engine/install/extract.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cwctype>
#include <vector>

#include "app/folder_rules.h"
#include "app/handles.h"

namespace tarvendo {

namespace {

constexpr wchar_t kForbiddenNameChars[] = L"<>:\"/\\|?*";

constexpr FILEOP_FLAGS kCopyFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;  // 0x0414

// True when the path, or a folder above it, is an existing file: nothing can be created there.
bool IsFileOrUnderFile(const std::wstring& path) {
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  const AncestorSplit split = FindExistingAncestor(path, [&](const std::wstring& step) {
    attributes = GetFileAttributesW(step.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES;
  });
  // True only when an existing ancestor was found and it lacks the directory bit, as with
  // "C:\Tools\app.exe\sub" where app.exe is a file.
  return split.found && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The shell wants lists of paths, each zero-terminated, the list ended by one more zero.
std::wstring DoubleZeroList(const std::wstring& path) {
  std::wstring list = path;
  list.push_back(L'\0');
  list.push_back(L'\0');
  return list;
}

// "X:\..." or "\\server\share\...": not relative to a current folder or drive.
bool IsFullyQualified(const std::wstring& path) {
  // "C:\App" and "c:/App" pass; "C:App", which is relative to drive C's current folder, does not.
  if (path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) {
    return true;
  }
  // A leading pair of backslashes marks a UNC path; a single one, as in "\App", is rooted on the
  // current drive and fails.
  return path.size() > 2 && path[0] == L'\\' && path[1] == L'\\';
}

}  // namespace

std::wstring ExtractorCommandLine(const std::wstring& extractor, const std::wstring& archivePath,
                                  const std::wstring& destinationFolder) {
  // Each path is quoted so spaces survive; -y answers every prompt with yes, so a hidden run never
  // waits on input.
  return L"\"" + extractor + L"\" x -t7z \"" + archivePath + L"\" -o\"" + destinationFolder + L"\" -y";
}

bool ExtractArchive(const InstallJob& job, const std::wstring& archivePath, const std::wstring& destinationFolder) {
  const std::wstring& extractor = job.extractorPath;
  if (extractor.empty()) return false;
  // The result is ignored: a folder that already exists is fine here.
  CreateDirectoryW(destinationFolder.c_str(), nullptr);

  std::wstring command = ExtractorCommandLine(extractor, archivePath, destinationFolder);
  // CreateProcessW may write into its command line, so it gets a writable, zero-terminated copy.
  std::vector<wchar_t> buffer(command.begin(), command.end());
  buffer.push_back(L'\0');

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  // With no application name, the program is taken from the quoted first token of the command
  // line.
  if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  const UniqueHandle processHandle(process.hProcess);
  const UniqueHandle threadHandle(process.hThread);
  // No time limit: the caller gets no answer until the extractor ends.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;  // a failed read counts as failure
  GetExitCodeProcess(process.hProcess, &exitCode);
  return exitCode == 0;
}

bool PlaceExtractor(HMODULE module, const std::wstring& attemptFolder, PlacedExtractor& placed) {
  const ResourceBytes program = FindRcData(module, kExtractorResourceId);
  if (!program.found || program.size == 0) return false;
  const std::wstring folder = attemptFolder + kExtractorFolderName;
  // CreateDirectoryW fails when the folder already exists, so an extractor folder found in the
  // attempt folder is never written into or reused.
  if (!CreateDirectoryW(folder.c_str(), nullptr)) return false;
  // A truncated or swapped extractor must never run.
  if (!WriteHeldFile(folder + kExtractorExeName, program.data, program.size, placed.program)) return false;
  // The library is optional: without one only the program is written, but one that cannot be
  // written fails the whole placement.
  const ResourceBytes library = FindRcData(module, kExtractorDllResourceId);
  if (library.found &&
      !WriteHeldFile(folder + kExtractorDllName, library.data, library.size, placed.library)) {
    return false;
  }
  // Set only after every write succeeded, so a failed placement leaves placed.exe as it was.
  placed.exe = folder + kExtractorExeName;
  return true;
}

bool CopyTree(const InstallJob& job, const std::wstring& sourceFolder) {
  // A relative folder would land wherever the current folder happens to be, and a file
  // standing where the folder should be is not ours to write under: refuse both.
  if (!IsFullyQualified(job.installDir)) return false;
  CreateDirectoryW(job.installDir.c_str(), nullptr);
  std::wstring source = sourceFolder;
  while (!source.empty() && source.back() == L'\\') source.pop_back();
  if (source.empty()) return false;
  if (IsFileOrUnderFile(job.installDir)) return false;

  // The "\*" pattern copies what is inside the source, not the source folder itself.
  const std::wstring from = DoubleZeroList(source + L"\\*");
  const std::wstring to = DoubleZeroList(job.installDir);
  SHFILEOPSTRUCTW operation = {};
  operation.hwnd = nullptr;
  operation.wFunc = FO_COPY;
  operation.pFrom = from.c_str();
  operation.pTo = to.c_str();
  operation.fFlags = kCopyFlags;
  return SHFileOperationW(&operation) == 0;
}

std::wstring FileNameFromUrl(std::wstring_view url, std::wstring_view defaultName) {
  // Query and fragment are cut first: "dl/pkg/setup.7z?v=2#top" becomes "dl/pkg/setup.7z", whose
  // last segment is "setup.7z".
  std::wstring copy(url.substr(0, url.find_first_of(L"?#")));
  const wchar_t* namePart = PathFindFileNameW(copy.c_str());
  std::wstring name = (namePart && *namePart) ? std::wstring(namePart) : std::wstring(defaultName);
  for (wchar_t& c : name) {
    // Control characters and the characters Windows reserves in file names become '_', so "a:b"
    // turns into "a_b".
    if (c < 0x20 || std::wstring_view(kForbiddenNameChars).find(c) != std::wstring_view::npos) c = L'_';
  }
  // "." and ".." would name the current or parent folder, so they fall back to the default.
  if (name.empty() || name == L"." || name == L"..") return std::wstring(defaultName);
  return name;
}

std::wstring ToLower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

}  // namespace tarvendo
