/*
 * Turns a configured folder text into the path the window shows and the path the install job uses;
 * both first replace the placeholders with %PROGRAMFILES%, then differ in how much they expand.
 */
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

std::wstring resolveInstallPath(std::wstring_view rawPath) {
  std::wstring path = ReplaceFolderPlaceholders(std::wstring(rawPath));
  wchar_t buffer[kPathBufferChars] = {};
  // ExpandEnvironmentStringsW returns the characters needed including the terminator, so more than
  // the buffer size means the text did not fit.
  DWORD needed = ExpandEnvironmentStringsW(path.c_str(), buffer, kPathBufferChars);
  // A result that did not fit (or an error) keeps the text as written.
  if (needed == 0 || needed > kPathBufferChars) {
    return path;
  }
  // Zeroing the last slot keeps the buffer terminated whatever the call wrote.
  buffer[kPathBufferChars - 1] = L'\0';
  return buffer;
}

std::wstring ResolveJobPathWith(std::wstring_view rawPath, std::wstring_view programFiles) {
  std::wstring path = ReplaceFolderPlaceholders(std::wstring(rawPath));
  // Shorter paths cannot hold the 14-character reference. Only the first occurrence is replaced:
  // "%PROGRAMFILES%\Tarv" with "C:\Program Files" gives "C:\Program Files\Tarv".
  if (path.size() > kProgramFilesRef.size() - 1) {
    size_t at = path.find(kProgramFilesRef);
    if (at != std::wstring::npos) path.replace(at, kProgramFilesRef.size(), programFiles);
  }
  return path;
}

std::wstring ResolveJobPath(std::wstring_view rawPath) {
  wchar_t folder[kPathBufferChars] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    // On failure the reference is replaced by nothing, so "%PROGRAMFILES%\Tarv" becomes "\Tarv".
    folder[0] = L'\0';
  }
  return ResolveJobPathWith(rawPath, folder);
}

}  // namespace tarvendo
