#pragma once
// The install folder: placeholders of the program-files folder and their expansion.
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"

namespace tarvendo {

constexpr size_t kPathBufferChars = 260;

// Raw folder at start-up: `defaultDir`, or "%PROGRAMFILES%\" + `appName`.
std::wstring RawInstallPath(const InstallerConfig& config);

// Turns {ProgramFiles}, {programfiles}, {autopf} and {pf} into "%PROGRAMFILES%".
std::wstring ReplaceFolderPlaceholders(std::wstring path);

// The folder shown in the path edit box: placeholders replaced and every
// environment reference expanded (at most 259 characters; an expansion that
// does not fit keeps the unexpanded text).
std::wstring ResolveInstallPath(std::wstring_view rawPath);

// The folder the install job uses: placeholders replaced and the first
// "%PROGRAMFILES%" substituted by `programFiles`; nothing else is expanded.
std::wstring ResolveJobPathWith(std::wstring_view path, std::wstring_view programFiles);

// Same, asking the shell for the program-files folder.
std::wstring ResolveJobPath(std::wstring_view path);

// Why an install folder is refused, or kAccepted. Each has its own text for the person.
enum class FolderVerdict {
  kAccepted,
  kNotFullyQualified,  // relative, or relative to a drive's current folder ("C:x", "\\x")
  kBadCharacter,       // " < > | ? * ':' past the drive, or a control character
  kTooLong,            // the full path has more than 259 characters
  kDriveRoot,          // "C:\" or "\\server\share"
  kWindowsFolder,      // the Windows folder or anything below it
  kSystemFolder,       // Program Files, Users, ProgramData and the like themselves
};

// The string-table key of a refusal's text; empty for kAccepted.
std::wstring_view FolderVerdictKey(FolderVerdict verdict);

// Judges `typed` as the person wrote it, and `full`, what GetFullPathNameW made of it.
// `windowsFolder` and `systemFolders` are compared without regard to letter case.
FolderVerdict JudgeInstallFolder(std::wstring_view typed, std::wstring_view full, std::wstring_view windowsFolder,
                                 const std::vector<std::wstring>& systemFolders);

struct FolderCheck {
  FolderVerdict verdict;
  std::wstring folder;  // the full path, without a trailing backslash, when accepted
};

// The same with the full path and the folders of this system.
FolderCheck CheckInstallFolder(std::wstring_view typed);

}  // namespace tarvendo
