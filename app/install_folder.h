#pragma once
// The one check of an install folder, for every folder the installer would use (the
// settings' default, a typed folder, /DIR=, the folder of an earlier install) and in every
// mode. It judges the folder as the system will see it: short names and links resolved
// through the nearest existing folder's final path.
#include <string>
#include <string_view>
#include <vector>

#include "app/folder_rules.h"

namespace tarvendo {

// What the nearest existing step of a path is.
enum class NearestKind { kNone, kFolder, kFile };

struct ResolvedFolder {
  std::wstring finalPath;  // the nearest existing step's final path and the parts below it; empty when none exists
  NearestKind nearest = NearestKind::kNone;
};

// Opens the nearest existing step of `full` (a full path) and takes its final path from the
// system ("\\?\" dropped, "\\?\UNC\" turned into "\\"), then appends the rest as written.
ResolvedFolder ResolveFolder(std::wstring_view full);

// True when two full paths name the same folder once both are resolved (letter case aside).
bool IsSameFolder(std::wstring_view a, std::wstring_view b);

// Everything the decision needs, as plain values.
struct FolderFacts {
  std::wstring full;                        // what GetFullPathNameW made of the text; empty when it failed
  ResolvedFolder resolved;                  // ResolveFolder(full)
  std::vector<std::wstring> windowsFolders;  // the Windows folder, as named and as resolved
  std::vector<std::wstring> systemFolders;   // folders never installed into as they are, both forms
};

struct FolderCheck {
  FolderVerdict verdict = FolderVerdict::kAccepted;
  std::wstring folder;     // the full path without a trailing separator, when accepted
  std::wstring finalPath;  // the same folder as the system sees it, when accepted
  std::wstring part;       // the part of the text a refusal is about, when there is one
};

// The decision alone. Windows and system folders are compared without regard to letter case,
// in both the written and the resolved form, so neither a short name nor a link gets past.
FolderCheck JudgeInstallFolder(std::wstring_view text, FolderOrigin origin, const FolderFacts& facts);

// The facts of this system for `text` (GetFullPathNameW, the shell's folders, final paths).
FolderFacts GatherFolderFacts(std::wstring_view text);

// The check with this system's facts.
FolderCheck CheckInstallFolder(std::wstring_view text, FolderOrigin origin = FolderOrigin::kTyped);

// The string-table key of a refusal's text; empty for kAccepted.
std::wstring_view FolderVerdictKey(FolderVerdict verdict);

// The refusal for the person, in `languageIndex` (0: detected), with the part filled in.
std::wstring FolderRefusalText(int languageIndex, std::wstring_view languageSetting, const FolderCheck& check);

// One English line for the log: which folder, where it came from, which check refused it and why.
std::wstring FolderRefusalLogLine(std::wstring_view folder, FolderOrigin origin, const FolderCheck& check);

// A refused folder ends a run without a window with this code: 1 when /DIR= named it (the
// command line was wrong), 4 when it came from the settings or an earlier install.
int FolderRefusalExitCode(FolderOrigin origin);

}  // namespace tarvendo
