/*
 * Holds the compile-time string table and picks a language column for a key. The table is checked
 * at build time for empty texts and repeated keys; lookups scan it linearly, reading column 1 for
 * an out-of-range index and returning the key itself when it is unknown. Language detection tries
 * the setting's code first, then the user-interface language.
 */
#include "app/localization.h"

#include "app/text.h"

namespace tarvendo {
namespace {

constexpr LocalizedString kTable[] = {
#include "app/string_table.inc"
};

// A row with a missing or empty text fails the build here, naming the row.
constexpr int FirstIncompleteRow() {
  for (size_t row = 0; row < std::size(kTable); ++row) {
    for (const wchar_t* text : kTable[row].texts) {
      if (text == nullptr || text[0] == L'\0') return static_cast<int>(row);
    }
  }
  return -1;
}
static_assert(FirstIncompleteRow() == -1, "a row of app/string_table.inc lacks a text in some language");

// Compares two zero-terminated strings inside a constant expression, where wcscmp cannot be
// called.
constexpr bool SameText(const wchar_t* a, const wchar_t* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Every row is compared with all earlier ones; the quadratic cost is paid only by the compiler.
constexpr int FirstRepeatedKey() {
  for (size_t row = 0; row < std::size(kTable); ++row) {
    for (size_t before = 0; before < row; ++before) {
      if (SameText(kTable[row].key, kTable[before].key)) return static_cast<int>(row);
    }
  }
  return -1;
}
static_assert(FirstRepeatedKey() == -1, "a key of app/string_table.inc repeats");

constexpr std::array<const wchar_t*, kLanguageCount> DisplayNames() {
  std::array<const wchar_t*, kLanguageCount> names{};
  // A language without a display name leaves a null at its column.
  for (const LanguageRecord& record : kLanguages) {
    if (record.displayName) names[static_cast<size_t>(record.column)] = record.displayName;
  }
  return names;
}
constexpr std::array<const wchar_t*, kLanguageCount> kDisplayNames = DisplayNames();

// Out-of-range indexes read the first real language's column.
constexpr int kFallbackColumn = 1;

}  // namespace

const std::array<const wchar_t*, kLanguageCount>& LanguageDisplayNames() { return kDisplayNames; }
std::span<const LocalizedString> StringTable() { return kTable; }

int DetectLanguageFrom(std::wstring_view languageSetting, LANGID uiLanguage) {
  // Codes are ASCII: a wider character never matches one.
  std::string code;
  // Each non-ASCII character becomes 0x7F, so it can never match a code.
  for (wchar_t c : languageSetting) code.push_back(c < 0x80 ? static_cast<char>(c) : '\x7F');
  // A code naming column 0 is ignored like an unknown one, and the user-interface language
  // decides.
  if (const LanguageRecord* record = FindLanguageCode(code); record && record->column > 0) return record->column;
  return ColumnForLangId(uiLanguage);
}

int LanguageFromCode(std::wstring_view code) {
  for (const LanguageRecord& record : kLanguages) {
    // Equal lengths turn the prefix test into a whole match, so "ZH-tw" matches "zh-TW" while "zh"
    // does not.
    if (record.column == 0 || record.code.size() != code.size()) continue;
    const std::wstring wide(record.code.begin(), record.code.end());
    if (StartsWithNoCase(code, wide)) return record.column;
  }
  return 0;
}

int detectLanguage(std::wstring_view languageSetting) {
  return DetectLanguageFrom(languageSetting, GetUserDefaultUILanguage());
}

std::wstring localize(int& languageIndex, std::wstring_view languageSetting, std::wstring_view key) {
  // The detected index is written back, so later calls with the same variable skip detection.
  if (languageIndex == 0) languageIndex = detectLanguage(languageSetting);
  return LocalizedText(languageIndex, key);
}

std::wstring LocalizedText(int languageIndex, std::wstring_view key) {
  for (const LocalizedString& row : kTable) {
    if (key == row.key) {
      // An index outside 0 to kLanguageCount - 1 reads column 1.
      int column = languageIndex >= kLanguageCount || languageIndex < 0 ? kFallbackColumn : languageIndex;
      return row.texts[static_cast<size_t>(column)];
    }
  }
  return std::wstring(key);
}

}  // namespace tarvendo
