#pragma once
// The settings format, shared by the installer that reads it and the packer that
// checks and writes it: resource ids, the keys (name, kind, default, the field
// they fill), the languages and the line splitter. Standard C++ only: the packer
// compiles this unit natively on Linux.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/resource_ids.h"

namespace tarvendo {

// Resource ids inside the installer executable, typed for C++ (the numbers live in
// app/resource_ids.h, which the resource script reads too).
constexpr int kWindowIconGroupId = IDI_WINDOW;
constexpr int kConfigResourceId = IDR_SETTINGS;
constexpr int kLogoResourceId = IDR_LOGO;
constexpr int kLogoIconGroupId = IDI_LOGO;
constexpr int kPayloadResourceId = IDR_PAYLOAD;
constexpr int kExtractorResourceId = IDR_EXTRACTOR;
// The extractor's codec library, written beside it when the extractor needs one.
constexpr int kExtractorDllResourceId = IDR_EXTRACTOR_DLL;
// Present only in uninstall.exe: the copy the installer writes of itself, without the
// payload, the extractor and its library.
constexpr int kUninstallerMarkerId = IDR_UNINSTALLER_MARKER;
constexpr int kFirstBackgroundId = IDR_FIRST_BACKGROUND;
constexpr int kMaxBackgrounds = 8;

// The installer's settings. Fields filled from a key get their default from the
// key table below (the constructor applies it); the rest come from resources.
struct InstallerConfig {
  InstallerConfig();

  std::wstring appName;
  std::wstring appVersion;
  std::wstring publisher;
  std::wstring url;
  std::wstring licenseUrl;
  std::wstring defaultDir;
  std::wstring exeName;
  std::wstring regKey;
  std::wstring accentColor;
  std::wstring buttonTextColor;
  std::wstring appNameColor;
  std::wstring welcomeText;
  std::wstring finishText;
  std::wstring installSuccessUrl;
  bool createShortcut = false;
  bool addToPath = false;
  bool createUninstaller = false;
  bool stubMode = false;
  bool uninstaller = false;  // write uninstall.exe, its list and the Apps & features entry
  std::wstring downloadUrl;
  std::wstring downloadArgs;
  std::wstring downloadSha256;  // 64 hex digits; the download must have this SHA-256
  std::wstring language;
  std::wstring statsUrl;
  std::wstring statsToken;
  std::wstring statsProduct;
  std::vector<int32_t> backgroundResourceIds;  // from bgCount
  int32_t logoResourceId = 0;                  // from the resources present
  bool hasPayload = false;
  bool hasExtractor = false;
  // Bytes of the payload once unpacked, recorded by the packer; 0 when unknown.
  uint64_t payloadBytes = 0;
};

// How a key's value is read; the packer checks each kind its own way.
enum class SettingKind {
  Text,
  Boolean,          // exactly "1" is on
  Colour,           // #RRGGBB
  Link,             // a web address
  SuccessLink,      // opened only when https
  DownloadLink,     // stub mode's download
  Sha256,           // 64 hexadecimal digits, any case
  Language,         // a language code; empty means the default
  BackgroundCount,  // number of packed backgrounds, kept by the packer
  Derived,          // written by the packer for information; the installer ignores it
  ByteCount,        // written by the packer (decimal bytes); the installer reads it
};

struct SettingKey {
  std::string_view name;
  SettingKind kind;
  std::string_view defaultValue;  // ASCII
  std::wstring InstallerConfig::*text = nullptr;  // the field of a text-like key
  bool InstallerConfig::*flag = nullptr;          // the field of a Boolean key
};

// Names that code refers to directly; every key is a row of kSettingKeys.
constexpr std::string_view kAppNameKey = "appName";
constexpr std::string_view kExeNameKey = "exeName";
constexpr std::string_view kStubModeKey = "stubMode";
constexpr std::string_view kDownloadUrlKey = "downloadUrl";
constexpr std::string_view kDownloadSha256Key = "downloadSha256";
constexpr std::string_view kBackgroundCountKey = "bgCount";
constexpr std::string_view kHasLogoKey = "hasLogo";
constexpr std::string_view kHasPayloadKey = "hasPayload";
constexpr std::string_view kPayloadBytesKey = "payloadBytes";

// Every key of the settings file, in the order the packer documents them.
// Adding a key: a row here and, when the installer reads it, its field above.
inline constexpr SettingKey kSettingKeys[] = {
    {kAppNameKey, SettingKind::Text, "", &InstallerConfig::appName},
    {"appVersion", SettingKind::Text, "", &InstallerConfig::appVersion},
    {"publisher", SettingKind::Text, "", &InstallerConfig::publisher},
    {"url", SettingKind::Link, "", &InstallerConfig::url},
    {"licenseUrl", SettingKind::Link, "", &InstallerConfig::licenseUrl},
    {"defaultDir", SettingKind::Text, "", &InstallerConfig::defaultDir},
    {kExeNameKey, SettingKind::Text, "", &InstallerConfig::exeName},
    {"regKey", SettingKind::Text, "", &InstallerConfig::regKey},
    {"accentColor", SettingKind::Colour, "", &InstallerConfig::accentColor},
    {"buttonTextColor", SettingKind::Colour, "#FFFFFF", &InstallerConfig::buttonTextColor},
    {"appNameColor", SettingKind::Colour, "#FFFFFF", &InstallerConfig::appNameColor},
    {"welcomeText", SettingKind::Text, "", &InstallerConfig::welcomeText},
    {"finishText", SettingKind::Text, "", &InstallerConfig::finishText},
    {"installSuccessUrl", SettingKind::SuccessLink, "", &InstallerConfig::installSuccessUrl},
    {"createShortcut", SettingKind::Boolean, "1", nullptr, &InstallerConfig::createShortcut},
    {"addToPath", SettingKind::Boolean, "0", nullptr, &InstallerConfig::addToPath},
    {"createUninstaller", SettingKind::Boolean, "1", nullptr, &InstallerConfig::createUninstaller},
    {kStubModeKey, SettingKind::Boolean, "0", nullptr, &InstallerConfig::stubMode},
    {"uninstaller", SettingKind::Boolean, "0", nullptr, &InstallerConfig::uninstaller},
    {kDownloadUrlKey, SettingKind::DownloadLink, "", &InstallerConfig::downloadUrl},
    {"downloadArgs", SettingKind::Text, "", &InstallerConfig::downloadArgs},
    {kDownloadSha256Key, SettingKind::Sha256, "", &InstallerConfig::downloadSha256},
    {"statsUrl", SettingKind::Text, "", &InstallerConfig::statsUrl},
    {"statsToken", SettingKind::Text, "", &InstallerConfig::statsToken},
    {"statsProduct", SettingKind::Text, "", &InstallerConfig::statsProduct},
    // Both language keys fill the same field: the later line wins.
    {"language", SettingKind::Language, "auto", &InstallerConfig::language},
    {"stubLanguage", SettingKind::Language, "auto", &InstallerConfig::language},
    {kBackgroundCountKey, SettingKind::BackgroundCount, "0"},
    {kHasLogoKey, SettingKind::Derived, "0"},
    {kHasPayloadKey, SettingKind::Derived, "0"},
    {kPayloadBytesKey, SettingKind::ByteCount, "0"},
};

// The row of `name` (exact, case-sensitive), or null.
const SettingKey* FindSettingKey(std::string_view name);

// One language of the installer.
struct LanguageRecord {
  std::string_view code;       // value of the `language` setting
  uint16_t langId;             // system UI language that picks it; sub-language 0 matches any; 0: none
  const wchar_t* displayName;  // entry of the language list; null for a second code of a language
  int column;                  // column of the string table; 0 is "detect from the system"
};

// Adding a language: a row here and a column in app/string_table.inc.
// The rows with a display name are the list's entries, in column order.
inline constexpr LanguageRecord kLanguages[] = {
    {"auto", 0x0000, L"Auto", 0},
    {"zh-CN", 0x0004, L"简体中文", 1},
    {"zh", 0x0000, nullptr, 1},
    {"zh-TW", 0x0404, L"繁體中文", 2},  // only Taiwan; Hong Kong and Macao take Simplified
    {"en", 0x0009, L"English", 3},
    {"de", 0x0007, L"Deutsch", 4},
    {"fr", 0x000C, L"Français", 5},
    {"ja", 0x0011, L"日本語", 6},
    {"it", 0x0010, L"Italiano", 7},
    {"ru", 0x0019, L"Русский", 8},
    {"tr", 0x001F, L"Türkçe", 9},
    {"ar", 0x0001, L"العربية", 10},
    {"pl", 0x0015, L"Polski", 11},
};

// Number of columns of the string table (the list's entries, "Auto" included).
constexpr int CountLanguageColumns() {
  int count = 0;
  for (const LanguageRecord& record : kLanguages) count += record.displayName ? 1 : 0;
  return count;
}
constexpr int kLanguageCount = CountLanguageColumns();

constexpr int ColumnOfCode(std::string_view code) {
  for (const LanguageRecord& record : kLanguages) {
    if (record.code == code) return record.column;
  }
  return -1;
}
constexpr int kEnglishColumn = ColumnOfCode("en");

// The language record of a `language` setting, or null when the code is unknown.
const LanguageRecord* FindLanguageCode(std::string_view code);

// Column picked by a system UI language id: an exact sub-language first, then
// the primary language; English when none matches.
int ColumnForLangId(uint16_t uiLanguage);

// Calls visit(lineNumber, line) for every line of a settings text, counting from
// 1. Lines end at '\n' only; a '\r' before it stays part of the line.
template <typename Visit>
void ForEachSettingsLine(std::string_view text, Visit&& visit) {
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    visit(++number, text.substr(start, end - start));
    start = end + 1;
  }
}

struct SettingLine {
  std::string_view key;
  std::string_view value;  // everything after the first '=', as written
};

// The key and value of a line; false for an empty line, a comment (';') or a
// line without '='.
bool SplitSettingLine(std::string_view line, SettingLine& out);

}  // namespace tarvendo
