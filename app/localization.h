#pragma once
// Languages of the installer and the localized string table.
#include <windows.h>

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "app/settings_format.h"

namespace tarvendo {

struct LocalizedString {
  const wchar_t* key;
  std::array<const wchar_t*, kLanguageCount> texts;
};

// Display names of the language list, in list order (position = language index).
const std::array<const wchar_t*, kLanguageCount>& LanguageDisplayNames();
std::span<const LocalizedString> StringTable();

// Language index from a `language` setting and a user-interface language id;
// 1..11, never 0.
int DetectLanguageFrom(std::wstring_view languageSetting, LANGID uiLanguage);

// Language index (1..11) of a language code such as "de" or "zh-TW", any letter case;
// 0 for anything else.
int LanguageFromCode(std::wstring_view code);

// Language index from the setting and the system's user-interface language.
int detectLanguage(std::wstring_view languageSetting);

// Text of `key` in language `languageIndex`; the key itself when unknown.
// A `languageIndex` of 0 is first replaced by the detected language.
std::wstring localize(int& languageIndex, std::wstring_view languageSetting, std::wstring_view key);

// Text of `key` in language `languageIndex` (1..11, resolved by the caller); the key
// itself when unknown, the fallback language's text for any other index.
std::wstring LocalizedText(int languageIndex, std::wstring_view key);

}  // namespace tarvendo
