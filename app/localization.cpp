#include "app/localization.h"

#include "app/text.h"

namespace tarvendo {
namespace {

constexpr std::array<const wchar_t*, kLanguageCount> kDisplayNames = {
    L"Auto",   L"简体中文", L"繁體中文", L"English", L"Deutsch", L"Français",
    L"日本語", L"Italiano", L"Русский",  L"Türkçe",  L"العربية", L"Polski",
};

constexpr std::array<LocalizedString, kStringRowCount> kTable = {{
#include "app/string_table.inc"
}};

struct CodeEntry {
  std::wstring_view code;
  int index;
};

constexpr CodeEntry kCodes[] = {
    {L"zh-CN", 1}, {L"zh", 1}, {L"zh-TW", 2}, {L"en", 3},  {L"de", 4},  {L"fr", 5},
    {L"ja", 6},    {L"it", 7}, {L"ru", 8},    {L"tr", 9},  {L"ar", 10}, {L"pl", 11},
};

constexpr int kEnglish = 3;
constexpr int kSimplifiedChinese = 1;
constexpr int kTraditionalChinese = 2;

}  // namespace

const std::array<const wchar_t*, kLanguageCount>& LanguageDisplayNames() { return kDisplayNames; }
const std::array<LocalizedString, kStringRowCount>& StringTable() { return kTable; }

int DetectLanguageFrom(std::wstring_view languageSetting, LANGID uiLanguage) {
  if (!languageSetting.empty() && languageSetting != L"auto") {
    for (const CodeEntry& entry : kCodes) {
      if (entry.code == languageSetting) return entry.index;
    }
  }
  const int primary = uiLanguage & 0x3FF;
  const int sub = uiLanguage >> 10;
  switch (primary) {
    case 0x04: return sub == 1 ? kTraditionalChinese : kSimplifiedChinese;
    case 0x07: return 4;
    case 0x0C: return 5;
    case 0x11: return 6;
    case 0x10: return 7;
    case 0x19: return 8;
    case 0x1F: return 9;
    case 0x01: return 10;
    case 0x15: return 11;
    default: return kEnglish;
  }
}

int LanguageFromCode(std::wstring_view code) {
  for (const CodeEntry& entry : kCodes) {
    if (entry.code.size() == code.size() && StartsWithNoCase(code, entry.code)) return entry.index;
  }
  return 0;
}

int detectLanguage(std::wstring_view languageSetting) {
  return DetectLanguageFrom(languageSetting, GetUserDefaultUILanguage());
}

std::wstring localize(int& languageIndex, std::wstring_view languageSetting, std::wstring_view key) {
  if (languageIndex == 0) languageIndex = detectLanguage(languageSetting);
  for (const LocalizedString& row : kTable) {
    if (key == row.key) {
      int column = languageIndex >= kLanguageCount || languageIndex < 0 ? 1 : languageIndex;
      return row.texts[static_cast<size_t>(column)];
    }
  }
  return std::wstring(key);
}

}  // namespace tarvendo
