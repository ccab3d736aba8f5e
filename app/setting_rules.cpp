/*
 * Judges setting values for the packer and the installer alike: a registry key is split at
 * backslashes and each part tested in a fixed order, links are sorted into https, http or other,
 * and application names are searched or stripped of Unicode format characters. The text helpers
 * walk wide text one code point at a time through ForEachCodePoint, joining surrogate pairs only
 * where wchar_t is 16 bits wide, so lengths and cuts come out in UTF-16 units whatever the width
 * of wchar_t.
 */
#include "app/setting_rules.h"

#include <cstdint>

namespace tarvendo {
namespace {

// With a 32-bit wchar_t each unit already is a code point, so surrogate joining and splitting
// below are skipped.
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

// Only ASCII letters fold, so non-ASCII letters in a key part or scheme must match exactly.
wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Keys below SOFTWARE that the system or other vendors' software share.
constexpr std::wstring_view kSharedFirstParts[] = {L"Microsoft", L"Classes", L"Policies", L"Wow6432Node",
                                                   L"Clients", L"RegisteredApplications", L"ODBC"};
// Keys whose values the system acts on (starts programs, lists uninstallers), wherever they are.
constexpr std::wstring_view kSharedParts[] = {L"Run", L"RunOnce", L"RunOnceEx", L"Uninstall", L"App Paths"};

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Unicode's format characters (general category Cf).
constexpr CodePointRange kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};
// Both lie inside the 0x200B..0x200F range above; IsRefusedFormatCharacter exempts them before
// scanning the table.
constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;

// Calls visit(codePoint, unitsInText) for each code point of a wide text.
template <typename Visit>
void ForEachCodePoint(std::wstring_view text, Visit&& visit) {
  for (size_t i = 0; i < text.size();) {
    const auto unit = static_cast<char32_t>(text[i]);
    // A high surrogate joins the next unit only when that unit is a low surrogate; a lone or
    // reversed surrogate is visited as itself with a count of 1.
    if (kWideIsUtf16 && unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
      const auto low = static_cast<char32_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        visit(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), size_t{2});
        i += 2;
        continue;
      }
    }
    visit(unit, size_t{1});
    ++i;
  }
}

void AppendCodePoint(std::wstring& out, char32_t c) {
  if (kWideIsUtf16 && c >= 0x10000) {
    // Inverse of the join above: 0x1F600 minus 0x10000 is 0xF600, whose top ten bits 0x3D give
    // D83D and whose low ten bits 0x200 give DE00.
    out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(c));
  }
}

}  // namespace

RegKeyCheck CheckRegKey(std::wstring_view key) {
  if (key.empty()) return {};
  // Tested before the slash check, so "/x" reports a separator at the start rather than a forward
  // slash.
  if (key.front() == L'\\' || key.front() == L'/') return {RegKeyVerdict::kSeparatorAtStart, std::wstring(1, key.front())};
  if (key.find(L'/') != std::wstring_view::npos) return {RegKeyVerdict::kForwardSlash, L"/"};
  size_t count = 0;
  // One pass per part, an empty last one included: for "A\" the second pass starts at key.size(),
  // finds no separator and yields an empty part. count grows in the increment, so after the loop
  // it equals the number of parts.
  for (size_t start = 0; start <= key.size(); ++count) {
    size_t end = key.find(L'\\', start);
    if (end == std::wstring_view::npos) end = key.size();
    const std::wstring_view part = key.substr(start, end - start);
    if (part.empty()) return {RegKeyVerdict::kEmptyPart, {}};
    if (part == L"." || part == L"..") return {RegKeyVerdict::kDotPart, std::wstring(part)};
    if (Utf16Units(part) > kMaxRegKeyPartUnits) return {RegKeyVerdict::kPartTooLong, std::wstring(part)};
    // Only the first part is compared with the shared first parts, so "Vendor\Microsoft" passes,
    // while a part such as Run is refused at any depth.
    if (count == 0) {
      for (std::wstring_view shared : kSharedFirstParts) {
        if (EqualsNoCase(part, shared)) return {RegKeyVerdict::kSharedFirstPart, std::wstring(part)};
      }
    }
    for (std::wstring_view shared : kSharedParts) {
      if (EqualsNoCase(part, shared)) return {RegKeyVerdict::kSharedPart, std::wstring(part)};
    }
    start = end + 1;
  }
  // Checked after every other rule, so a lone "Microsoft" reports the shared first part;
  // "Vendor\Product" has count 2 and is accepted.
  if (count == 1) return {RegKeyVerdict::kSinglePart, std::wstring(key)};
  return {};
}

std::string_view RegKeyProblemText(RegKeyVerdict verdict) {
  switch (verdict) {
    case RegKeyVerdict::kAccepted: return "";
    case RegKeyVerdict::kSinglePart:
      return "is a single key; vendors usually nest their products under their name (Vendor\\Product)";
    case RegKeyVerdict::kSeparatorAtStart: return "starts with a separator; write a path below SOFTWARE such as Vendor\\Product";
    case RegKeyVerdict::kForwardSlash: return "holds '/'; registry paths use '\\'";
    case RegKeyVerdict::kEmptyPart: return "has an empty part (two '\\' in a row, or one at the end)";
    case RegKeyVerdict::kDotPart: return "holds '.' or '..' as a part, which could lead out of SOFTWARE";
    case RegKeyVerdict::kPartTooLong: return "has a part longer than 255 characters, which the registry refuses";
    case RegKeyVerdict::kSharedFirstPart:
      return "starts with a key the system and other software share (Microsoft, Classes, Policies, Wow6432Node, "
             "Clients, RegisteredApplications, ODBC); use the product's own key such as Vendor\\Product";
    case RegKeyVerdict::kSharedPart:
      return "holds a key the system acts on (Run, RunOnce, RunOnceEx, Uninstall, App Paths); use the product's "
             "own key such as Vendor\\Product";
  }
  return "";
}

LinkKind ClassifyLink(std::wstring_view link) {
  if (link.empty()) return LinkKind::kEmpty;
  for (wchar_t c : link) {
    // A blank, control character or DEL anywhere makes the whole link kOther before the scheme is
    // looked at.
    if (c <= 0x20 || c == 0x7F) return LinkKind::kOther;
  }
  constexpr std::wstring_view kHttps = L"https://";
  constexpr std::wstring_view kHttp = L"http://";
  // The address must name a host: "https://" alone or "https:///x" opens nothing useful.
  if (StartsWithNoCase(link, kHttps)) {
    return link.size() > kHttps.size() && link[kHttps.size()] != L'/' ? LinkKind::kHttps : LinkKind::kOther;
  }
  if (StartsWithNoCase(link, kHttp)) {
    return link.size() > kHttp.size() && link[kHttp.size()] != L'/' ? LinkKind::kHttp : LinkKind::kOther;
  }
  return LinkKind::kOther;
}

bool IsRefusedFormatCharacter(char32_t c) {
  if (c == kZeroWidthNonJoiner || c == kZeroWidthJoiner) return false;
  for (const CodePointRange& range : kFormatCharacters) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

char32_t FirstRefusedFormatCharacter(std::wstring_view name) {
  // 0 lies in no refused range, so it marks "none found"; the walk visits every code point but
  // keeps only the first hit.
  char32_t found = 0;
  ForEachCodePoint(name, [&](char32_t c, size_t) {
    if (found == 0 && IsRefusedFormatCharacter(c)) found = c;
  });
  return found;
}

std::wstring CleanAppName(std::wstring_view name) {
  std::wstring clean;
  size_t units = 0;
  bool full = false;
  ForEachCodePoint(name, [&](char32_t c, size_t) {
    // Once one code point does not fit, every later one is dropped, even a shorter one, so the
    // result is a prefix of the cleaned name; refused characters cost no units.
    if (full || IsRefusedFormatCharacter(c)) return;
    const size_t needed = c >= 0x10000 ? 2 : 1;
    // Example: with 127 units taken, a code point at or above 0x10000 needs 2, 129 exceeds 128,
    // and the name ends at 127 units without half a pair.
    if (units + needed > kMaxAppNameUnits) {
      full = true;
      return;
    }
    units += needed;
    AppendCodePoint(clean, c);
  });
  return clean;
}

size_t Utf16Units(std::wstring_view text) {
  size_t units = 0;
  ForEachCodePoint(text, [&](char32_t c, size_t) { units += c >= 0x10000 ? 2 : 1; });
  return units;
}

std::wstring WideFromUtf8(std::string_view utf8) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::wstring wide;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // Sequence length from the lead byte: 0xxxxxxx gives 0, 110xxxxx 1, 1110xxxx 2, 11110xxx 3; a
    // continuation byte or 0xF8 and above gives 4, which marks a bad lead.
    const size_t extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : 4;
    // For extra 0 the right side is size + 1, which i never reaches; otherwise a sequence running
    // past the end is refused, and a refusal skips only one byte.
    if (extra == 4 || i + extra >= utf8.size() + (extra == 0 ? 1 : 0)) {
      AppendCodePoint(wide, kReplacement);
      ++i;
      continue;
    }
    // 0x3F >> extra keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    bool valid = true;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = valid && (next >> 6) == 2;
      c = (c << 6) | (next & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Example of an overlong form: C0 80 decodes to 0, below 0x80, so C0 gives U+FFFD, and the
    // next pass reads 80 as a bad lead and gives a second one.
    if (!valid || c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      AppendCodePoint(wide, kReplacement);
      ++i;
      continue;
    }
    AppendCodePoint(wide, c);
    i += extra + 1;
  }
  return wide;
}

std::string CodePointName(char32_t c) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // Digits are prepended from the lowest nibble until the value is used up and at least four
  // exist: 0x2E gives "002E", 0x1D173 gives "1D173".
  for (uint32_t value = c; value != 0 || hex.size() < 4; value >>= 4) hex.insert(hex.begin(), kDigits[value & 0xF]);
  return "U+" + hex;
}

}  // namespace tarvendo
