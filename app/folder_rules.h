#pragma once
// What the text of a folder alone says about it, before the system is asked anything:
// the rules every install folder meets, and the walk up to its nearest existing folder.
// Standard C++ only: the packer compiles this unit natively on Linux.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tarvendo {

// Where a folder came from: it decides which rules apply and how a refusal ends a run
// without a window (exit 1 for /DIR=, 4 for the rest).
enum class FolderOrigin {
  kSettings,     // defaultDir, after its placeholders and variables were resolved
  kTyped,        // the path edit box or the folder browser
  kCommandLine,  // /DIR=
  kInstalled,    // the folder an earlier install of the product recorded
};

// Why an install folder is refused, or kAccepted. Each has its own text for the person.
enum class FolderVerdict {
  kAccepted,
  kNotFullyQualified,  // relative, or relative to a drive's current folder ("C:x", "\x")
  kBadCharacter,       // " < > | ? * or a control character
  kQuoteAtEnd,         // /DIR="C:\App\": the backslash made the closing quote part of the text
  kStream,             // ':' anywhere but after the drive letter: it names a data stream
  kDevicePath,         // "\\?\", "\\.\" or "\??\": paths the system does not check
  kDeviceName,         // CON, NUL, COM1 ... as a part, with or without an extension
  kDotOrSpaceAtEnd,    // a part ending in '.' or ' ': the system drops them
  kUnresolved,         // a {placeholder} or %VARIABLE% of defaultDir that nothing replaced
  kTooLong,            // the full path has more than 259 characters
  kDriveRoot,          // "C:\" or "\\server\share"
  kWindowsFolder,      // the Windows folder or anything below it
  kSystemFolder,       // Program Files, Users, ProgramData, the temporary folder and the like themselves
  kThroughFile,        // an existing file stands where the folder or one above it must be
  kMissingDrive,       // neither the drive (or share) nor anything of the path exists
};

// A verdict and the part of the text it is about (a device name, the unresolved reference).
struct FolderTextVerdict {
  FolderVerdict verdict = FolderVerdict::kAccepted;
  std::wstring part;
};

// The rules on the text as written. Braces and '%' are ordinary characters except in
// defaultDir, where they are references that should have been replaced.
FolderTextVerdict JudgeFolderText(std::wstring_view text, FolderOrigin origin);

// True for the names the system keeps for devices in every folder: CON, PRN, AUX, NUL,
// COM0-9, LPT0-9 (and their superscript forms), CONIN$, CONOUT$; any letter case, with or
// without an extension ("con.txt"), blanks before the extension ignored.
bool IsDeviceName(std::wstring_view part);

// "X:\..." or "\\server\share...": a path that depends on no current folder or drive.
bool IsFullyQualifiedPath(std::wstring_view path);

// The length of the root of a path: 3 for "C:\", the whole "\\server\share\" of a UNC path,
// 2 for "C:" alone, 1 for "\x", 0 for a relative path.
size_t PathRootLength(std::wstring_view path);

// The nearest existing folder (or file) of a path and the parts below it.
struct AncestorSplit {
  bool found = false;
  std::wstring existing;  // the path itself when it exists; otherwise its closest existing parent
  std::wstring rest;      // the parts below `existing`, joined by '\', empty when the path exists
};

// Walks from the path up to its root, asking `exists` about each step: at most one question
// per part of the path plus one for the root, whatever the text holds.
AncestorSplit FindExistingAncestor(std::wstring_view path, const std::function<bool(const std::wstring&)>& exists);

}  // namespace tarvendo
