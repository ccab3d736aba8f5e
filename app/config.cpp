/*
 * Builds InstallerConfig from the configuration resource. LoadConfig hands its bytes to
 * ParseConfigText, which passes each line to ApplyLine. ApplyLine looks the key up in the settings
 * table and writes through the member pointer that the table holds. ApplySettingRules then clears
 * or trims values that fail their checks and records one note per change. Finally, LoadConfig
 * records which optional resources exist. The colour functions turn "#RRGGBB" settings into
 * COLORREF values, with a fallback.
 */
#include "app/config.h"

#include <climits>
#include <cwchar>
#include <cwctype>

#include "app/setting_rules.h"
#include "app/text.h"

namespace tarvendo {
namespace {

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Decimal integer at the start of `raw` (leading blanks and a sign allowed).
// False when there is no digit or the number leaves the 32-bit range.
bool ParseInt32Prefix(std::string_view raw, long long& out) {
  size_t i = 0;
  while (i < raw.size() && IsCSpace(raw[i])) ++i;
  bool negative = false;
  if (i < raw.size() && (raw[i] == '+' || raw[i] == '-')) {
    negative = raw[i] == '-';
    ++i;
  }
  size_t digitsStart = i;
  long long value = 0;
  while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') {
    value = value * 10 + (raw[i] - '0');
    // The bound is INT_MAX + 1 so that "-2147483648" fits until the sign is applied. "2147483648"
    // passes this check but fails the range check that follows the sign.
    if (value > static_cast<long long>(INT_MAX) + 1) return false;
    ++i;
  }
  if (i == digitsStart) return false;
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return false;
  out = value;
  return true;
}

void ApplyLine(std::string_view line, InstallerConfig& config) {
  SettingLine setting;
  if (!SplitSettingLine(line, setting)) return;
  const SettingKey* key = FindSettingKey(setting.key);
  if (!key) return;
  if (key->kind == SettingKind::BackgroundCount) {
    long long count = 0;
    // A count of zero or less adds no ids. A larger count is capped at kMaxBackgrounds, and ids
    // run on from kFirstBackgroundId. For example, 3 gives first, first+1 and first+2.
    if (!ParseInt32Prefix(setting.value, count)) return;
    for (long long i = 0; i < count && i < kMaxBackgrounds; ++i) {
      config.backgroundResourceIds.push_back(kFirstBackgroundId + static_cast<int32_t>(i));
    }
    return;
  }
  if (key->kind == SettingKind::ByteCount) {
    // Digits only; anything else leaves the size unknown rather than wrong.
    std::string_view raw = setting.value;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    uint64_t bytes = 0;
    size_t i = 0;
    // The bound keeps bytes * 10 + 9 inside uint64_t. Once the value would overflow, the loop
    // stops early, `i` stays short of the end and the size becomes 0.
    while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9' && bytes <= (UINT64_MAX - 9) / 10) {
      bytes = bytes * 10 + static_cast<uint64_t>(raw[i++] - '0');
    }
    // "123" gives 123, while "", "12x" and an overflowing value give 0.
    config.payloadBytes = i > 0 && i == raw.size() ? bytes : 0;
    return;
  }
  if (!key->text && !key->flag) return;  // the packer's own notes
  std::wstring value = Utf8ToWide(setting.value);
  if (!value.empty() && value.back() == L'\r') value.pop_back();
  if (key->flag) {
    // Only the exact text "1" turns a flag on: "true" or "yes" turn it off.
    config.*(key->flag) = value == L"1";
  } else if (key->kind == SettingKind::Language && value.empty()) {
    // An empty language takes the table's default, each of its bytes widened to one character.
    config.*(key->text) = std::wstring(key->defaultValue.begin(), key->defaultValue.end());
  } else {
    config.*(key->text) = std::move(value);
  }
}

}  // namespace

void ParseConfigText(std::string_view text, InstallerConfig& config) {
  ForEachSettingsLine(text, [&](int, std::string_view line) { ApplyLine(line, config); });
}

bool HasRcData(HMODULE module, int id) {
  return FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA) != nullptr;
}

ResourceBytes FindRcData(HMODULE module, int id) {
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
  // An absent or unlockable resource gives found == false and no data.
  if (!info) return {};
  HGLOBAL loaded = LoadResource(module, info);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return {};
  // The data points into the loaded module, so it is valid only as long as the module stays
  // loaded.
  return {data, SizeofResource(module, info), true};
}

void ApplySettingRules(InstallerConfig& config, std::vector<std::wstring>& notes) {
  const RegKeyCheck key = CheckRegKey(config.regKey);
  if (!IsUsableRegKey(key.verdict)) {
    const std::string_view problem = RegKeyProblemText(key.verdict);
    notes.push_back(L"regKey \"" + config.regKey + L"\" " + std::wstring(problem.begin(), problem.end()) +
                    L": no registry record is written");
    config.regKey.clear();
  }
  // Empty links are left alone quietly. A non-empty link that is not a web address is cleared, and
  // the note names which field it was.
  for (std::wstring InstallerConfig::*link : {&InstallerConfig::licenseUrl, &InstallerConfig::url}) {
    std::wstring& value = config.*link;
    if (IsWebLink(ClassifyLink(value)) || value.empty()) continue;
    notes.push_back(std::wstring(link == &InstallerConfig::url ? L"url" : L"licenseUrl") + L" \"" + value +
                    L"\" is not a web address: it is treated as empty");
    value.clear();
  }
  // CleanAppName's result replaces appName only when it differs, so an untouched name adds no
  // note.
  const std::wstring name = CleanAppName(config.appName);
  if (name != config.appName) {
    notes.push_back(L"appName had invisible format characters or more than " + DecimalText(kMaxAppNameUnits) +
                    L" characters: it is \"" + name + L"\" instead");
    config.appName = name;
  }
}

InstallerConfig LoadConfig(HMODULE module, std::vector<std::wstring>* notes) {
  InstallerConfig config;
  const ResourceBytes text = FindRcData(module, kConfigResourceId);
  // A missing or empty resource leaves the defaults, but the rules below still run over them.
  if (text.found && text.size > 0) {
    ParseConfigText(std::string_view(static_cast<const char*>(text.data), text.size), config);
  }
  std::vector<std::wstring> dropped;
  ApplySettingRules(config, dropped);
  // Dropped values are logged only when the caller asked for notes. The config is corrected either
  // way.
  if (notes) *notes = std::move(dropped);
  // 0 means no logo.
  config.logoResourceId = HasRcData(module, kLogoResourceId) ? kLogoResourceId : 0;
  config.hasPayload = HasRcData(module, kPayloadResourceId);
  config.hasExtractor = HasRcData(module, kExtractorResourceId);
  return config;
}

COLORREF parseColor(std::wstring_view text, COLORREF fallback) {
  // The length is checked before '#' is removed. Each pair is then read by wcstoul as a hex
  // prefix, and a pair with no hex digit at its start, or past the end, gives `fallback`.
  if (text.size() < 6) return fallback;
  if (text.front() == L'#') text.remove_prefix(1);
  unsigned long parts[3];
  for (int i = 0; i < 3; ++i) {
    size_t at = static_cast<size_t>(i) * 2;
    std::wstring piece(at < text.size() ? text.substr(at, 2) : std::wstring_view());
    wchar_t* end = nullptr;
    parts[i] = std::wcstoul(piece.c_str(), &end, 16);
    if (end == piece.c_str()) return fallback;
  }
  // The first pair is the low byte, as COLORREF expects. For example, "#2563EB" gives 0x25 | 0x63
  // << 8 | 0xEB << 16 = 0xEB6325, which is kDefaultAccent.
  return (parts[0] % 256) | ((parts[1] % 256) << 8) | ((parts[2] % 256) << 16);
}

bool isAutomaticAccent(std::wstring_view text) {
  std::wstring compact;
  for (wchar_t c : text) {
    if (!std::iswspace(c)) compact.push_back(c);
  }
  if (!compact.empty() && compact.front() == L'#') compact.erase(0, 1);
  for (wchar_t& c : compact) c = static_cast<wchar_t>(std::towupper(c));
  // Blanks, a leading '#' and letter case are ignored. For example, " #2563eb " is automatic, as
  // are an empty setting and white.
  return compact.empty() || compact == L"FFFFFF" || compact == L"2563EB";
}

COLORREF AccentColor(const InstallerConfig& config) { return parseColor(config.accentColor, kDefaultAccent); }
COLORREF ButtonTextColor(const InstallerConfig& config) { return parseColor(config.buttonTextColor, kWhite); }
COLORREF AppNameColor(const InstallerConfig& config) { return parseColor(config.appNameColor, kWhite); }

}  // namespace tarvendo
