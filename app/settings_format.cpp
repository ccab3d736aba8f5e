/*
 * Backs the settings format with compile-time checks and lookups: two constexpr checks stop the
 * build when a key row is wired against its kind or language rows leave column order, the
 * constructor applies defaults through each row's member pointer, and linear scans find a key, a
 * language code or a system language's column.
 */
#include "app/settings_format.h"

#include <iterator>

namespace tarvendo {
namespace {

constexpr bool IsTextLike(SettingKind kind) {
  return kind == SettingKind::Text || kind == SettingKind::Colour || kind == SettingKind::Link ||
         kind == SettingKind::SuccessLink || kind == SettingKind::DownloadLink || kind == SettingKind::Language ||
         kind == SettingKind::Sha256;
}

// A key row is wired the way its kind is read: text-like keys to a text field,
// Boolean keys to a flag, the packer's own keys to nothing; names are unique.
constexpr bool KeyTableIsConsistent() {
  for (size_t i = 0; i < std::size(kSettingKeys); ++i) {
    const SettingKey& key = kSettingKeys[i];
    if (key.name.empty()) return false;
    // A text-like kind needs a text field and any other kind none; only Boolean needs a flag, so
    // bgCount and the packer's keys fill nothing.
    if (IsTextLike(key.kind) != (key.text != nullptr)) return false;
    if ((key.kind == SettingKind::Boolean) != (key.flag != nullptr)) return false;
    if (key.kind == SettingKind::Boolean && key.defaultValue != "0" && key.defaultValue != "1") return false;
    // The constructor widens defaults byte by byte, which holds only for ASCII.
    for (char c : key.defaultValue) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    for (size_t j = 0; j < i; ++j) {
      if (kSettingKeys[j].name == key.name) return false;
    }
  }
  return true;
}
static_assert(KeyTableIsConsistent(), "a row of kSettingKeys is wired against its kind, or a name repeats");

// The list entries are the columns in order, every code is unique and points at
// an existing column.
constexpr bool LanguageTableIsConsistent() {
  int nextColumn = 0;
  for (size_t i = 0; i < std::size(kLanguages); ++i) {
    const LanguageRecord& record = kLanguages[i];
    // Only listed rows advance the expected column, so "zh" may share column 1 with zh-CN.
    if (record.displayName && record.column != nextColumn++) return false;
    if (record.column < 0 || record.column >= kLanguageCount) return false;
    for (size_t j = 0; j < i; ++j) {
      if (kLanguages[j].code == record.code) return false;
    }
  }
  // Also proves an "en" row exists (ColumnOfCode gives -1 otherwise) and is not the Auto column.
  return kEnglishColumn > 0;
}
static_assert(LanguageTableIsConsistent(), "kLanguages: list entries out of column order, or a code repeats");

bool Matches(uint16_t recordId, uint16_t uiLanguage, bool exactSubLanguage) {
  if (recordId == 0) return false;
  // Low 10 bits of a LANGID hold the primary language; a record without sub-language bits matches
  // any sub-language of its primary, and 0 matches nothing.
  const bool anySubLanguage = (recordId >> 10) == 0;
  if (exactSubLanguage) return !anySubLanguage && recordId == uiLanguage;
  return anySubLanguage && recordId == (uiLanguage & 0x3FF);
}

}  // namespace

InstallerConfig::InstallerConfig() {
  for (const SettingKey& key : kSettingKeys) {
    if (key.text) this->*(key.text) = std::wstring(key.defaultValue.begin(), key.defaultValue.end());
    if (key.flag) this->*(key.flag) = key.defaultValue == "1";
  }
}

const SettingKey* FindSettingKey(std::string_view name) {
  for (const SettingKey& key : kSettingKeys) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

const LanguageRecord* FindLanguageCode(std::string_view code) {
  for (const LanguageRecord& record : kLanguages) {
    if (record.code == code) return &record;
  }
  return nullptr;
}

int ColumnForLangId(uint16_t uiLanguage) {
  // Exact pass first: 0x0404 hits zh-TW, column 2; 0x0C04 matches no row exactly, then its primary
  // 0x004 hits zh-CN, column 1.
  for (bool exact : {true, false}) {
    for (const LanguageRecord& record : kLanguages) {
      if (Matches(record.langId, uiLanguage, exact)) return record.column;
    }
  }
  return kEnglishColumn;
}

bool SplitSettingLine(std::string_view line, SettingLine& out) {
  if (line.empty() || line.front() == ';') return false;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  // Nothing is trimmed: "a=b=c" gives key "a" and value "b=c".
  out = {line.substr(0, eq), line.substr(eq + 1)};
  return true;
}

}  // namespace tarvendo
