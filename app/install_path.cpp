#include "app/install_path.h"

#include <windows.h>
#include <shlobj.h>

#include "app/text.h"

namespace tarvendo {
namespace {
constexpr std::wstring_view kProgramFilesRef = L"%PROGRAMFILES%";
constexpr std::wstring_view kPlaceholders[] = {L"{ProgramFiles}", L"{programfiles}", L"{autopf}", L"{pf}"};
}  // namespace

std::wstring RawInstallPath(const InstallerConfig& config) {
  if (!config.defaultDir.empty()) return config.defaultDir;
  return std::wstring(kProgramFilesRef) + L"\\" + config.appName;
}

std::wstring ReplaceFolderPlaceholders(std::wstring path) {
  for (std::wstring_view placeholder : kPlaceholders) {
    path = ReplaceAll(std::move(path), placeholder, kProgramFilesRef);
  }
  return path;
}

std::wstring ResolveInstallPath(std::wstring_view rawPath) {
  std::wstring path = ReplaceFolderPlaceholders(std::wstring(rawPath));
  wchar_t buffer[kPathBufferChars] = {};
  DWORD needed = ExpandEnvironmentStringsW(path.c_str(), buffer, kPathBufferChars);
  // A result that did not fit (or an error) keeps the text as written.
  if (needed == 0 || needed > kPathBufferChars) {
    return path;
  }
  buffer[kPathBufferChars - 1] = L'\0';
  return buffer;
}

std::wstring ResolveJobPathWith(std::wstring_view rawPath, std::wstring_view programFiles) {
  std::wstring path = ReplaceFolderPlaceholders(std::wstring(rawPath));
  if (path.size() > kProgramFilesRef.size() - 1) {
    size_t at = path.find(kProgramFilesRef);
    if (at != std::wstring::npos) path.replace(at, kProgramFilesRef.size(), programFiles);
  }
  return path;
}

std::wstring ResolveJobPath(std::wstring_view rawPath) {
  wchar_t folder[kPathBufferChars] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    folder[0] = L'\0';
  }
  return ResolveJobPathWith(rawPath, folder);
}

}  // namespace tarvendo

namespace tarvendo {
namespace {

constexpr size_t kMaxFolderChars = 259;  // MAX_PATH less the terminating zero
constexpr std::wstring_view kForbiddenFolderChars = L"\"<>|?*";

std::wstring FoldCase(std::wstring_view text) {
  std::wstring folded(text);
  if (!folded.empty()) CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
  return folded;
}

std::wstring WithoutTrailingSeparators(std::wstring_view path) {
  std::wstring result(path);
  while (result.size() > 3 && (result.back() == L'\\' || result.back() == L'/')) result.pop_back();
  return result;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "X:\..." or "\\server\share\...".
bool IsFullyQualifiedPath(std::wstring_view path) {
  if (path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
      path[1] == L':' && IsSeparator(path[2])) {
    return true;
  }
  return path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
}

// "C:\" or "\\server\share" (with or without a final separator).
bool IsRoot(std::wstring_view full) {
  const std::wstring path = WithoutTrailingSeparators(full);
  if (path.size() <= 3 && path.size() >= 2 && path[1] == L':') return true;
  if (path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    const size_t server = path.find_first_of(L"\\/", 2);
    return server == std::wstring::npos || path.find_first_of(L"\\/", server + 1) == std::wstring::npos;
  }
  return false;
}

bool IsSameOrBelow(std::wstring_view path, std::wstring_view folder) {
  const std::wstring a = FoldCase(WithoutTrailingSeparators(path));
  const std::wstring b = FoldCase(WithoutTrailingSeparators(folder));
  if (b.empty() || a.size() < b.size() || a.compare(0, b.size(), b) != 0) return false;
  return a.size() == b.size() || IsSeparator(a[b.size()]) || IsSeparator(b.back());
}

std::wstring ShellFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)) ? buffer : L"";
}

}  // namespace

std::wstring_view FolderVerdictKey(FolderVerdict verdict) {
  switch (verdict) {
    case FolderVerdict::kAccepted:
      return L"";
    case FolderVerdict::kNotFullyQualified:
      return L"FolderNotFull";
    case FolderVerdict::kBadCharacter:
      return L"FolderBadCharacter";
    case FolderVerdict::kTooLong:
      return L"FolderTooLong";
    case FolderVerdict::kDriveRoot:
      return L"FolderDriveRoot";
    case FolderVerdict::kWindowsFolder:
    case FolderVerdict::kSystemFolder:
      return L"FolderSystem";
  }
  return L"";
}

FolderVerdict JudgeInstallFolder(std::wstring_view typed, std::wstring_view full, std::wstring_view windowsFolder,
                                 const std::vector<std::wstring>& systemFolders) {
  for (size_t i = 0; i < typed.size(); ++i) {
    const wchar_t c = typed[i];
    // ':' belongs after a drive letter only; elsewhere it names a stream.
    if (c < 0x20 || kForbiddenFolderChars.find(c) != std::wstring_view::npos || (c == L':' && i != 1)) {
      return FolderVerdict::kBadCharacter;
    }
  }
  if (!IsFullyQualifiedPath(typed) || full.empty()) return FolderVerdict::kNotFullyQualified;
  if (WithoutTrailingSeparators(full).size() > kMaxFolderChars) return FolderVerdict::kTooLong;
  if (IsRoot(full)) return FolderVerdict::kDriveRoot;
  if (IsSameOrBelow(full, windowsFolder)) return FolderVerdict::kWindowsFolder;
  const std::wstring folded = FoldCase(WithoutTrailingSeparators(full));
  for (const std::wstring& folder : systemFolders) {
    if (!folder.empty() && folded == FoldCase(WithoutTrailingSeparators(folder))) return FolderVerdict::kSystemFolder;
  }
  return FolderVerdict::kAccepted;
}

FolderCheck CheckInstallFolder(std::wstring_view typed) {
  const std::wstring text(typed);
  std::wstring full;
  const DWORD needed = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
  if (needed > 0) {
    full.resize(needed);
    const DWORD written = GetFullPathNameW(text.c_str(), needed, full.data(), nullptr);
    full.resize(written < needed ? written : 0);
  }
  // The folders a program must never be installed into as they are.
  const std::wstring profile = ShellFolder(CSIDL_PROFILE);
  std::vector<std::wstring> systemFolders = {
      ShellFolder(CSIDL_PROGRAM_FILES),        ShellFolder(CSIDL_PROGRAM_FILESX86),
      ShellFolder(CSIDL_PROGRAM_FILES_COMMON), ShellFolder(CSIDL_PROGRAM_FILES_COMMONX86),
      ShellFolder(CSIDL_COMMON_APPDATA),       ShellFolder(CSIDL_APPDATA),
      ShellFolder(CSIDL_LOCAL_APPDATA),        ShellFolder(CSIDL_DESKTOPDIRECTORY),
      ShellFolder(CSIDL_PERSONAL),             ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY),
      profile,
  };
  // The folder holding every profile ("C:\Users").
  const size_t slash = profile.find_last_of(L'\\');
  if (slash != std::wstring::npos && slash > 2) systemFolders.push_back(profile.substr(0, slash));
  const FolderVerdict verdict = JudgeInstallFolder(typed, full, ShellFolder(CSIDL_WINDOWS), systemFolders);
  return {verdict, verdict == FolderVerdict::kAccepted ? WithoutTrailingSeparators(full) : std::wstring()};
}

}  // namespace tarvendo
