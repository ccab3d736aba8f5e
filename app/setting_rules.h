#pragma once
// Rules some settings' values must meet: the packer refuses a value that breaks one, and an
// installer packed without these checks drops the value and says so in its log.
// Standard C++ only: the packer compiles this unit natively on Linux.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarvendo {

// --- regKey: the product's own key under HKLM\SOFTWARE -------------------------------------

enum class RegKeyVerdict {
  kAccepted,
  kSinglePart,      // accepted; vendors usually nest their products under their name
  kSeparatorAtStart,
  kForwardSlash,
  kEmptyPart,       // "\\" twice in a row, or one at the end
  kDotPart,         // "." or ".."
  kPartTooLong,     // more than 255 characters: the registry refuses such a key
  kSharedFirstPart,  // Microsoft, Classes, Policies ...: keys the system and other software share
  kSharedPart,      // Run, RunOnce, Uninstall, App Paths ...: keys the system acts on
};

struct RegKeyCheck {
  RegKeyVerdict verdict = RegKeyVerdict::kAccepted;
  std::wstring part;  // the part the verdict is about
};

constexpr size_t kMaxRegKeyPartUnits = 255;

// An empty key is accepted: it means "no record".
RegKeyCheck CheckRegKey(std::wstring_view key);

// What is wrong with the key, in English, for the packer's errors and the installer's log;
// empty for kAccepted.
std::string_view RegKeyProblemText(RegKeyVerdict verdict);

// True when a key of this verdict may be written (a single part only earns a warning).
inline bool IsUsableRegKey(RegKeyVerdict verdict) {
  return verdict == RegKeyVerdict::kAccepted || verdict == RegKeyVerdict::kSinglePart;
}

// --- licenseUrl and url: web pages only ----------------------------------------------------

enum class LinkKind { kEmpty, kHttps, kHttp, kOther };

// https:// or http:// (any letter case) followed by an address without blanks or control
// characters; anything else (a file, javascript:, a UNC path, ms-settings:) is kOther.
LinkKind ClassifyLink(std::wstring_view link);

inline bool IsWebLink(LinkKind kind) { return kind == LinkKind::kHttps || kind == LinkKind::kHttp; }

// --- appName: a name that is what it looks like --------------------------------------------

constexpr size_t kMaxAppNameUnits = 128;  // UTF-16 units; the name becomes a file name

// Format characters (Unicode category Cf) change how a name shows without showing
// themselves: a right-to-left override turns "Acme\u202Eexe.txt" into "Acmetxt.exe".
// The zero-width non-joiner and joiner are allowed: Persian and Indic names need them.
bool IsRefusedFormatCharacter(char32_t c);

// The first refused format character of `name`, or 0.
char32_t FirstRefusedFormatCharacter(std::wstring_view name);

// The name without refused format characters, cut to kMaxAppNameUnits UTF-16 units
// (never in the middle of a surrogate pair).
std::wstring CleanAppName(std::wstring_view name);

// --- text helpers --------------------------------------------------------------------------

// Length in UTF-16 units, whatever the width of wchar_t.
size_t Utf16Units(std::wstring_view text);

// UTF-8 to wide text (UTF-16 or UTF-32 as wchar_t is); invalid bytes become U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);

// "U+202E".
std::string CodePointName(char32_t c);

}  // namespace tarvendo
