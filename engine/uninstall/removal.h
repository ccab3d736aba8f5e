#pragma once
// Removal that never leaves the install folder. The uninstaller and an update's obsolete
// files both remove through here, from paths that a list names:
// - every part of a listed path is checked, not only the text;
// - a link (the parent's listing or the entry's own handle says reparse point) is never
//   descended into, and nothing behind it is deleted;
// - every entry is deleted through its own handle, and only once that handle's final
//   path is the entry's place inside the folder's own final path.
#include <windows.h>

#include <string>
#include <string_view>

namespace tarvendo {

// A relative path the routine accepts: parts separated by '\', none empty, "." or "..",
// no ':' (drive or stream), no wildcard or '/', no leading separator.
bool IsListedPathSafe(std::wstring_view relative);

enum class RemovalOutcome {
  kRemoved,
  kMissing,     // not there (already gone)
  kUnsafePath,  // a path the routine does not accept
  kLink,        // the entry, or a folder on its way, is a link: nothing behind it touched
  kOutside,     // its final path is not its place inside the folder
  kNotEmpty,    // a folder that still holds something
  kFailed,      // the system refused (in use, access denied): see `error`
};

struct RemovalResult {
  RemovalOutcome outcome = RemovalOutcome::kFailed;
  DWORD error = 0;
  std::wstring path;  // the full path concerned; for a link on the way, the link
};

// The folder everything is removed from, with its own final path, taken once.
struct RemovalRoot {
  std::wstring folder;     // as named, without a trailing separator
  std::wstring finalPath;  // GetFinalPathNameByHandleW, without the \\?\ prefix
};

// False with `error` when the folder cannot be opened or is itself a link.
bool OpenRemovalRoot(const std::wstring& folder, RemovalRoot& root, std::wstring& error);

// Removes `relative` below the root: a file, a link (where the system lets a link be
// opened as itself), or a folder when it is empty.
RemovalResult RemoveInsideFolder(const RemovalRoot& root, const std::wstring& relative);

// True for outcomes that leave nothing of ours behind (removed, or already gone).
bool IsRemovedOrGone(const RemovalResult& result);

// The log's English line for a result that is not a plain removal.
std::wstring RemovalLogText(const RemovalResult& result);

// The final path of an open handle without the \\?\ (or \\?\UNC\) prefix; empty on failure.
std::wstring FinalPathOfHandle(HANDLE handle);

}  // namespace tarvendo
