/*
 * Judges install-folder paths from their text alone and finds the nearest existing folder through
 * a caller-supplied test. JudgeFolderText runs its checks in a fixed order and returns the first
 * refusal, so a path with several problems reports only the earliest. The helpers fold case for
 * ASCII letters only, and split paths on either '\' or '/'. FindExistingAncestor uses
 * PathRootLength and SplitParts to build candidates from the full path up to the root, calling
 * `exists` once per candidate.
 */
#include "app/folder_rules.h"

#include <vector>

namespace tarvendo {
namespace {

// Control characters below 0x20 are refused separately, next to these.
constexpr std::wstring_view kForbiddenFolderChars = L"\"<>|?*";

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// "\\?\", "\\.\" and "\??\" hand the rest of the path to the system unchecked.
bool HasDevicePrefix(std::wstring_view text) {
  // Either separator counts, so "//./x" is caught as well as "\\.\x".
  if (text.size() < 4 || !IsSeparator(text[3])) return false;
  if (IsSeparator(text[0]) && IsSeparator(text[1])) return text[2] == L'?' || text[2] == L'.';
  return IsSeparator(text[0]) && text[1] == L'?' && text[2] == L'?';
}

std::vector<std::wstring_view> SplitParts(std::wstring_view text) {
  std::vector<std::wstring_view> parts;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    // Doubled separators give no empty part: "a\\b\" splits into "a" and "b".
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::wstring Join(const std::vector<std::wstring_view>& parts, size_t from, size_t to) {
  std::wstring joined;
  for (size_t i = from; i < to; ++i) {
    if (i > from) joined.push_back(L'\\');
    joined.append(parts[i]);
  }
  return joined;
}

// The first "{name}" or "%name%" of a text, or empty. A '%' of an ordinary name ("100% done")
// has no partner before the next separator.
std::wstring FirstReference(std::wstring_view text) {
  // For example, "C:\{app}\x" gives "{app}". "{}" is skipped, and "%a\b%" is not a reference
  // because the separator ends the search.
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t open = text[i];
    if (open != L'{' && open != L'%') continue;
    const wchar_t close = open == L'{' ? L'}' : L'%';
    for (size_t j = i + 1; j < text.size() && !IsSeparator(text[j]); ++j) {
      if (text[j] == close) {
        if (j > i + 1) return std::wstring(text.substr(i, j - i + 1));
        break;
      }
    }
  }
  return {};
}

}  // namespace

bool IsDeviceName(std::wstring_view part) {
  // Only the text before the first dot counts, and trailing blanks are dropped: "con .txt" is
  // checked as "con".
  std::wstring_view base = part.substr(0, part.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
  for (std::wstring_view name : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
    if (EqualsNoCase(base, name)) return true;
  }
  // Port names are exactly four characters, so "COM10" is not a device name.
  if (base.size() != 4) return false;
  if (!EqualsNoCase(base.substr(0, 3), L"COM") && !EqualsNoCase(base.substr(0, 3), L"LPT")) return false;
  const wchar_t digit = base[3];
  // The system also takes the superscript digits one to three as port numbers.
  return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

bool IsFullyQualifiedPath(std::wstring_view path) {
  if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == L':' && IsSeparator(path[2])) return true;
  return path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
}

size_t PathRootLength(std::wstring_view path) {
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == L':') {
    // "C:" alone is drive-relative, so the root ends before any third character.
    return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // "\\server\share\": the server, then the share, each up to the next separator.
    size_t at = 2;
    for (int piece = 0; piece < 2; ++piece) {
      while (at < path.size() && !IsSeparator(path[at])) ++at;
      // "\\server" or "\\server\share" without a final separator makes the whole text the root.
      if (at >= path.size()) return path.size();
      ++at;
    }
    return at;
  }
  return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

AncestorSplit FindExistingAncestor(std::wstring_view path, const std::function<bool(const std::wstring&)>& exists) {
  std::wstring root(path.substr(0, PathRootLength(path)));
  // A share is asked about without its final separator; a drive's root keeps it.
  if (root.size() > 3 && IsSeparator(root.back())) root.pop_back();
  const std::vector<std::wstring_view> parts = SplitParts(path.substr(PathRootLength(path)));
  // `kept` counts down from all parts to 0, and kept == 0 tries the root alone. For example, with
  // only C:\A existing, "C:\A\B" tries C:\A\B and then C:\A, giving existing "C:\A" and rest "B".
  for (size_t kept = parts.size() + 1; kept-- > 0;) {
    std::wstring candidate = root;
    if (kept > 0 && !candidate.empty() && !IsSeparator(candidate.back())) candidate.push_back(L'\\');
    candidate += Join(parts, 0, kept);
    // A relative path has an empty root, so the walk stops there without asking about "".
    if (candidate.empty()) break;
    if (exists(candidate)) return {true, candidate, Join(parts, kept, parts.size())};
  }
  // found stays false when nothing up to the root exists.
  return {};
}

FolderTextVerdict JudgeFolderText(std::wstring_view text, FolderOrigin origin) {
  if (text.empty()) return {FolderVerdict::kNotFullyQualified, {}};
  // The verdict's part is the four-character prefix itself.
  if (HasDevicePrefix(text)) return {FolderVerdict::kDevicePath, std::wstring(text.substr(0, 4))};
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c >= 0x20 && kForbiddenFolderChars.find(c) == std::wstring_view::npos) continue;
    // `/DIR="C:\App\"`: the C runtime's rules turn \" into a quote that stays in the text.
    if (c == L'"' && origin == FolderOrigin::kCommandLine && i + 1 == text.size() && i > 0 &&
        IsSeparator(text[i - 1])) {
      return {FolderVerdict::kQuoteAtEnd, std::wstring(text)};
    }
    return {FolderVerdict::kBadCharacter, std::wstring(1, c)};
  }
  for (size_t i = 0; i < text.size(); ++i) {
    // Only index 1, a drive letter's colon, is allowed. "C:\a:b" and "\\srv\a:b" both name a
    // stream.
    if (text[i] == L':' && i != 1) return {FolderVerdict::kStream, std::wstring(text)};
  }
  // Braces and '%' are ordinary in typed and command-line folders.
  if (origin == FolderOrigin::kSettings) {
    if (std::wstring reference = FirstReference(text); !reference.empty()) {
      return {FolderVerdict::kUnresolved, reference};
    }
  }
  const size_t root = PathRootLength(text);
  for (std::wstring_view part : SplitParts(text.substr(root))) {
    // "." and ".." are skipped here, so they cannot trip the dot-at-end rule below.
    if (part == L"." || part == L"..") continue;
    if (IsDeviceName(part)) return {FolderVerdict::kDeviceName, std::wstring(part)};
    // back() is safe because SplitParts never yields an empty part.
    if (part.back() == L'.' || part.back() == L' ') return {FolderVerdict::kDotOrSpaceAtEnd, std::wstring(part)};
  }
  // Checked last, so a relative path with a bad part reports that part instead.
  if (!IsFullyQualifiedPath(text)) return {FolderVerdict::kNotFullyQualified, {}};
  return {};
}

}  // namespace tarvendo
