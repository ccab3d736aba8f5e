#pragma once
// The install folder: placeholders of the program-files folder and their expansion.
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"
#include "app/install_folder.h"

namespace tarvendo {

constexpr size_t kPathBufferChars = 260;

// Raw folder at start-up: `defaultDir`, or "%PROGRAMFILES%\" + `appName`.
std::wstring RawInstallPath(const InstallerConfig& config);

// Turns {ProgramFiles}, {programfiles}, {autopf} and {pf} into "%PROGRAMFILES%".
std::wstring ReplaceFolderPlaceholders(std::wstring path);

// The folder shown in the path edit box: placeholders replaced and every
// environment reference expanded (at most 259 characters; an expansion that
// does not fit keeps the unexpanded text).
std::wstring resolveInstallPath(std::wstring_view rawPath);

// The folder the install job uses: placeholders replaced and the first
// "%PROGRAMFILES%" substituted by `programFiles`; nothing else is expanded.
std::wstring ResolveJobPathWith(std::wstring_view path, std::wstring_view programFiles);

// Same, asking the shell for the program-files folder.
std::wstring ResolveJobPath(std::wstring_view path);

}  // namespace tarvendo
