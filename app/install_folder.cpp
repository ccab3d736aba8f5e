/*
 * Decides whether a folder may be the install folder and words the refusal. GatherFolderFacts
 * collects the disk and shell facts for a text: its full path, that path resolved through the
 * nearest existing step's final path, and the Windows and system folders in both their written and
 * resolved forms. JudgeInstallFolder applies the checks to those plain values in a fixed order and
 * returns the first verdict that applies; CheckInstallFolder chains the two. The verdict table
 * maps each refusal to a string-table key and an English reason, used by FolderRefusalText and
 * FolderRefusalLogLine.
 */
#include "app/install_folder.h"

#include <windows.h>
#include <shlobj.h>

#include "app/command_line.h"
#include "app/handles.h"
#include "app/localization.h"
#include "app/text.h"

namespace tarvendo {
namespace {

// Compared against the full path after trailing separators are removed, so "C:\Apps\" counts as 7
// characters.
constexpr size_t kMaxFolderChars = 259;  // MAX_PATH less the terminating zero
// The prefixes GetFinalPathNameByHandleW puts before a drive path and before a share path;
// FinalPathOf removes them so its results compare equal to paths written the usual way.
constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

// Both slash kinds count, since Windows accepts either in paths.
bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Comparisons here ignore letter case by upper-casing both sides in place; the empty test avoids a
// zero-length call.
std::wstring FoldCase(std::wstring_view text) {
  std::wstring folded(text);
  if (!folded.empty()) CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
  return folded;
}

// Strips separators from the end but never below three characters, so the root "C:\" keeps its
// backslash while "C:\Apps\\" becomes "C:\Apps".
std::wstring WithoutTrailingSeparators(std::wstring_view path) {
  std::wstring result(path);
  while (result.size() > 3 && IsSeparator(result.back())) result.pop_back();
  return result;
}

// "C:\" or "\\server\share" (with or without a final separator).
bool IsRoot(std::wstring_view full) {
  // "C:" and "C:\" pass the first test; a path starting with two separators is a root only when
  // PathRootLength covers every one of its characters.
  const std::wstring path = WithoutTrailingSeparators(full);
  if (path.size() <= 3 && path.size() >= 2 && path[1] == L':') return true;
  return path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]) && PathRootLength(path) >= path.size();
}

// True when path equals folder or lies inside it, case aside. The character after the matched
// prefix must be a separator, so "C:\WindowsApps" is not below "C:\Windows" but "C:\Windows\Temp"
// is; a folder that keeps its final separator, such as "C:\", has every path on that drive below
// it. An empty folder matches nothing.
bool IsSameOrBelow(std::wstring_view path, std::wstring_view folder) {
  const std::wstring a = FoldCase(WithoutTrailingSeparators(path));
  const std::wstring b = FoldCase(WithoutTrailingSeparators(folder));
  if (b.empty() || a.size() < b.size() || a.compare(0, b.size(), b) != 0) return false;
  return a.size() == b.size() || IsSeparator(a[b.size()]) || IsSeparator(b.back());
}

// Exact equality after folding and trimming; an empty second path never matches, so an unresolved
// path equals nothing.
bool IsSame(std::wstring_view a, std::wstring_view b) {
  return !b.empty() && FoldCase(WithoutTrailingSeparators(a)) == FoldCase(WithoutTrailingSeparators(b));
}

// The system's final path of an existing file or folder, in the usual "C:\..." or "\\server\..." form.
std::wstring FinalPathOf(const std::wstring& existing) {
  // No access asked: the path is only looked at, and a folder of another user still opens.
  UniqueHandle handle(CreateFileW(existing.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // A path that cannot be opened yields empty, and ResolveFolder then falls back to the written
  // form.
  if (!handle) return {};
  std::wstring path(MAX_PATH, L'\0');
  // Flags 0 ask for the normalized name with a drive-letter volume.
  DWORD length = GetFinalPathNameByHandleW(handle.get(), path.data(), static_cast<DWORD>(path.size()), 0);
  // When the buffer is too small the call returns the size needed, terminator included, so the
  // buffer is grown once and the call repeated.
  if (length >= path.size()) {
    path.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle.get(), path.data(), static_cast<DWORD>(path.size()), 0);
  }
  // Zero is a failure, and a length that still does not fit is treated as one too; both give
  // empty.
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  // "\\?\UNC\server\share\App" becomes "\\server\share\App" and "\\?\C:\App" becomes "C:\App"; the
  // UNC prefix is tested first because it begins with the shorter one.
  if (path.compare(0, kLongUncPrefix.size(), kLongUncPrefix) == 0) return L"\\\\" + path.substr(kLongUncPrefix.size());
  if (path.compare(0, kLongPrefix.size(), kLongPrefix) == 0) return path.substr(kLongPrefix.size());
  return path;
}

// Empty when the call fails, which AddBothForms then skips.
std::wstring ShellFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)) ? buffer : L"";
}

std::wstring TempFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  // GetTempPathW returns the length without the terminator, or the size needed when the buffer was
  // too small, so only 1 to MAX_PATH means the text fits; the backslash it ends with is stripped
  // for comparison.
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  return length > 0 && length <= MAX_PATH ? WithoutTrailingSeparators(buffer) : L"";
}

std::wstring FullPathOf(std::wstring_view text) {
  const std::wstring input(text);
  std::wstring full;
  // The first call with no buffer returns the size needed including the terminator; the second
  // returns the characters written without it.
  const DWORD needed = GetFullPathNameW(input.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  full.resize(needed);
  const DWORD written = GetFullPathNameW(input.c_str(), needed, full.data(), nullptr);
  // A second answer not smaller than the first size means the text did not fit; the path is then
  // left empty rather than cut.
  full.resize(written < needed ? written : 0);
  return full;
}

// Each folder as the shell names it and as the system resolves it.
void AddBothForms(std::vector<std::wstring>& list, const std::wstring& folder) {
  // The resolved form is added only when it differs beyond letter case, so a folder reached
  // through a link or a short name is matched by either spelling.
  if (folder.empty()) return;
  list.push_back(folder);
  const std::wstring resolved = ResolveFolder(folder).finalPath;
  if (!resolved.empty() && !IsSame(resolved, folder)) list.push_back(resolved);
}

// One row per refusal verdict; kAccepted has none, so lookups for it find nothing.
struct VerdictText {
  FolderVerdict verdict;
  std::wstring_view key;      // the person's text in the string table
  std::wstring_view check;    // the check's name in the log
  std::wstring_view english;  // the log's reason; {part} is filled in
};

// kWindowsFolder and kSystemFolder share the key "FolderSystem": the person sees one text, while
// the log tells the two apart.
constexpr VerdictText kVerdictTexts[] = {
    {FolderVerdict::kNotFullyQualified, L"FolderNotFull", L"full path", L"it is not a full path such as C:\\Apps\\Product"},
    {FolderVerdict::kBadCharacter, L"FolderBadCharacter", L"characters",
     L"it holds '{part}', a character folder names cannot have (\" < > | ? * or a control character)"},
    {FolderVerdict::kQuoteAtEnd, L"FolderQuoteAtEnd", L"closing quote",
     L"it ends in a quotation mark: in /DIR=\"...\\\" the backslash keeps the closing quote in the text; leave out "
     L"the last backslash"},
    {FolderVerdict::kStream, L"FolderStream", L"colon",
     L"it holds ':' after the drive letter, which names a data stream, not a folder"},
    {FolderVerdict::kDevicePath, L"FolderDevicePath", L"device path",
     L"it starts with '{part}', a form that passes the system's own path checks by"},
    {FolderVerdict::kDeviceName, L"FolderDeviceName", L"device name",
     L"its part '{part}' is a name Windows keeps for a device"},
    {FolderVerdict::kDotOrSpaceAtEnd, L"FolderDotOrSpace", L"dot or space at the end",
     L"its part '{part}' ends in a dot or a space, which Windows drops from names"},
    {FolderVerdict::kUnresolved, L"FolderUnresolved", L"placeholder",
     L"defaultDir holds '{part}', which names no known folder or environment variable"},
    {FolderVerdict::kTooLong, L"FolderTooLong", L"length", L"the full path has more than 259 characters"},
    {FolderVerdict::kDriveRoot, L"FolderDriveRoot", L"drive root", L"it is the root of a drive or a share"},
    {FolderVerdict::kWindowsFolder, L"FolderSystem", L"Windows folder", L"it is the Windows folder or inside it"},
    {FolderVerdict::kSystemFolder, L"FolderSystem", L"system folder",
     L"it is itself a folder of the system or of every user (Program Files, ProgramData, Users, a profile, the "
     L"temporary folder)"},
    {FolderVerdict::kThroughFile, L"FolderThroughFile", L"file in the way",
     L"a file stands where the folder or one of its parents must be"},
    {FolderVerdict::kMissingDrive, L"FolderMissingDrive", L"drive", L"neither its drive nor its network share exists"},
};

// Linear search returning the first row for the verdict, or null when none exists.
const VerdictText* FindVerdictText(FolderVerdict verdict) {
  for (const VerdictText& row : kVerdictTexts) {
    if (row.verdict == verdict) return &row;
  }
  return nullptr;
}

// A value outside the four cases gives an empty name in the log line.
std::wstring_view OriginName(FolderOrigin origin) {
  switch (origin) {
    case FolderOrigin::kSettings: return L"the settings' defaultDir";
    case FolderOrigin::kTyped: return L"typed in the window";
    case FolderOrigin::kCommandLine: return L"/DIR=";
    case FolderOrigin::kInstalled: return L"the earlier installation";
  }
  return L"";
}

}  // namespace

ResolvedFolder ResolveFolder(std::wstring_view full) {
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  // The callback stores each step's attributes as it is tested; the set saved last decides whether
  // the nearest step counts as a folder or a file.
  const AncestorSplit split = FindExistingAncestor(full, [&](const std::wstring& step) {
    attributes = GetFileAttributesW(step.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES;
  });
  // With no existing step the result stays empty with kNone, which JudgeInstallFolder reports as a
  // missing drive.
  if (!split.found) return {};
  ResolvedFolder resolved;
  resolved.nearest = attributes & FILE_ATTRIBUTE_DIRECTORY ? NearestKind::kFolder : NearestKind::kFile;
  // A step that exists but cannot be opened keeps its written form.
  std::wstring base = FinalPathOf(split.existing);
  if (base.empty()) base = split.existing;
  // Trailing separators are dropped first so exactly one separator joins the rest.
  resolved.finalPath = WithoutTrailingSeparators(base);
  if (!split.rest.empty()) {
    // A root such as "C:\" keeps its backslash, so none is added. For example "C:\PROGRA~1"
    // resolving to "C:\Program Files" with rest "Tarv\App" gives "C:\Program Files\Tarv\App".
    if (!IsSeparator(resolved.finalPath.back())) resolved.finalPath.push_back(L'\\');
    resolved.finalPath += split.rest;
  }
  return resolved;
}

// The textual comparison of the full paths comes first; only when it fails are both resolved on
// disk. If either full path cannot be made, or A resolves to nothing, the answer is false.
bool IsSameFolder(std::wstring_view a, std::wstring_view b) {
  const std::wstring fullA = FullPathOf(a);
  const std::wstring fullB = FullPathOf(b);
  if (fullA.empty() || fullB.empty()) return false;
  if (IsSame(fullA, fullB)) return true;
  const std::wstring finalA = ResolveFolder(fullA).finalPath;
  return !finalA.empty() && IsSame(finalA, ResolveFolder(fullB).finalPath);
}

// The first failing check wins, in this order: the text's own faults, no full path, length, root,
// Windows folder, system folder, a file in the way, a missing drive. Each folder test looks at the
// written full path and, when there is one, the resolved path.
FolderCheck JudgeInstallFolder(std::wstring_view text, FolderOrigin origin, const FolderFacts& facts) {
  const FolderTextVerdict written = JudgeFolderText(text, origin);
  if (written.verdict != FolderVerdict::kAccepted) return {written.verdict, {}, {}, written.part};
  if (facts.full.empty()) return {FolderVerdict::kNotFullyQualified};
  // Length is measured on the written full path without trailing separators, so "C:\Apps\" and
  // "C:\Apps" count alike.
  if (WithoutTrailingSeparators(facts.full).size() > kMaxFolderChars) return {FolderVerdict::kTooLong};
  const std::wstring& resolved = facts.resolved.finalPath;
  if (IsRoot(facts.full) || (!resolved.empty() && IsRoot(resolved))) return {FolderVerdict::kDriveRoot};
  for (const std::wstring& windows : facts.windowsFolders) {
    // Anything inside the Windows folder is refused, such as "C:\Windows\App", under either
    // spelling.
    if (IsSameOrBelow(facts.full, windows) || (!resolved.empty() && IsSameOrBelow(resolved, windows))) {
      return {FolderVerdict::kWindowsFolder};
    }
  }
  // System folders are refused only as themselves: "C:\Program Files" is refused, while
  // "C:\Program Files\App" passes this test.
  for (const std::wstring& folder : facts.systemFolders) {
    if (IsSame(facts.full, folder) || (!resolved.empty() && IsSame(resolved, folder))) {
      return {FolderVerdict::kSystemFolder};
    }
  }
  // A file as the nearest existing step means a folder cannot be made beneath it.
  if (facts.resolved.nearest == NearestKind::kFile) return {FolderVerdict::kThroughFile};
  if (facts.resolved.nearest == NearestKind::kNone) return {FolderVerdict::kMissingDrive};
  // An accepted check carries the trimmed full path and the resolved path.
  return {FolderVerdict::kAccepted, WithoutTrailingSeparators(facts.full), resolved};
}

FolderFacts GatherFolderFacts(std::wstring_view text) {
  FolderFacts facts;
  facts.full = FullPathOf(text);
  // Without a full path the resolved form stays empty with kNone.
  if (!facts.full.empty()) facts.resolved = ResolveFolder(facts.full);
  AddBothForms(facts.windowsFolders, ShellFolder(CSIDL_WINDOWS));
  // The folders a program must never be installed into as they are.
  const std::wstring profile = ShellFolder(CSIDL_PROFILE);
  for (int csidl : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON,
                    CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_COMMON_APPDATA, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA,
                    CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_DOCUMENTS}) {
    // Each shell folder is added as named and as resolved; folders the shell does not return add
    // nothing.
    AddBothForms(facts.systemFolders, ShellFolder(csidl));
  }
  AddBothForms(facts.systemFolders, profile);
  AddBothForms(facts.systemFolders, TempFolder());
  // The folder holding every profile ("C:\Users"), and the shared profile beside them.
  const size_t slash = profile.find_last_of(L'\\');
  if (slash != std::wstring::npos && slash > 2) {
    AddBothForms(facts.systemFolders, profile.substr(0, slash));
    AddBothForms(facts.systemFolders, profile.substr(0, slash) + L"\\Public");
  }
  return facts;
}

FolderCheck CheckInstallFolder(std::wstring_view text, FolderOrigin origin) {
  // The text's own faults need no look at the disk.
  const FolderTextVerdict written = JudgeFolderText(text, origin);
  if (written.verdict != FolderVerdict::kAccepted) return {written.verdict, {}, {}, written.part};
  // JudgeInstallFolder judges the text again before it uses the facts.
  return JudgeInstallFolder(text, origin, GatherFolderFacts(text));
}

std::wstring_view FolderVerdictKey(FolderVerdict verdict) {
  const VerdictText* row = FindVerdictText(verdict);
  return row ? row->key : std::wstring_view();
}

std::wstring FolderRefusalText(int languageIndex, std::wstring_view languageSetting, const FolderCheck& check) {
  // localize takes its index by reference and may replace 0 with the detected language; the local
  // copy gives it something to write to.
  int language = languageIndex;
  return ReplaceAll(localize(language, languageSetting, FolderVerdictKey(check.verdict)), L"{part}", check.part);
}

std::wstring FolderRefusalLogLine(std::wstring_view folder, FolderOrigin origin, const FolderCheck& check) {
  const VerdictText* row = FindVerdictText(check.verdict);
  if (!row) return {};
  // For kWindowsFolder from /DIR= this gives: Install folder "C:\Windows\App" (/DIR=) refused by
  // the Windows folder check: it is the Windows folder or inside it.
  std::wstring line = L"Install folder \"" + std::wstring(folder) + L"\" (" + std::wstring(OriginName(origin)) +
                      L") refused by the " + std::wstring(row->check) + L" check: " +
                      ReplaceAll(std::wstring(row->english), L"{part}", check.part);
  // A folder from the earlier installation cannot be changed in this run, so the line adds what
  // the person can do.
  if (origin == FolderOrigin::kInstalled) line += L"; uninstall the product first, then install again";
  return line;
}

int FolderRefusalExitCode(FolderOrigin origin) {
  // kExitFailed for every other origin, typed folders included.
  return origin == FolderOrigin::kCommandLine ? kExitBadCommandLine : kExitFailed;
}

}  // namespace tarvendo
