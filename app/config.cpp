#include "app/config.h"

#include <climits>
#include <cwchar>
#include <cwctype>

#include "app/text.h"

namespace tarvendo {
namespace {

enum class KeyKind { Text, Boolean, Language, BgCount, ByteCount };

struct KeyEntry {
  std::string_view key;
  KeyKind kind;
  std::wstring InstallerConfig::*text;
  bool InstallerConfig::*flag;
};

constexpr KeyEntry kKeys[] = {
    {"appName", KeyKind::Text, &InstallerConfig::appName, nullptr},
    {"appVersion", KeyKind::Text, &InstallerConfig::appVersion, nullptr},
    {"publisher", KeyKind::Text, &InstallerConfig::publisher, nullptr},
    {"url", KeyKind::Text, &InstallerConfig::url, nullptr},
    {"licenseUrl", KeyKind::Text, &InstallerConfig::licenseUrl, nullptr},
    {"defaultDir", KeyKind::Text, &InstallerConfig::defaultDir, nullptr},
    {"exeName", KeyKind::Text, &InstallerConfig::exeName, nullptr},
    {"regKey", KeyKind::Text, &InstallerConfig::regKey, nullptr},
    {"accentColor", KeyKind::Text, &InstallerConfig::accentColor, nullptr},
    {"buttonTextColor", KeyKind::Text, &InstallerConfig::buttonTextColor, nullptr},
    {"appNameColor", KeyKind::Text, &InstallerConfig::appNameColor, nullptr},
    {"welcomeText", KeyKind::Text, &InstallerConfig::welcomeText, nullptr},
    {"finishText", KeyKind::Text, &InstallerConfig::finishText, nullptr},
    {"installSuccessUrl", KeyKind::Text, &InstallerConfig::installSuccessUrl, nullptr},
    {"createShortcut", KeyKind::Boolean, nullptr, &InstallerConfig::createShortcut},
    {"addToPath", KeyKind::Boolean, nullptr, &InstallerConfig::addToPath},
    {"createUninstaller", KeyKind::Boolean, nullptr, &InstallerConfig::createUninstaller},
    {"stubMode", KeyKind::Boolean, nullptr, &InstallerConfig::stubMode},
    {"uninstaller", KeyKind::Boolean, nullptr, &InstallerConfig::uninstaller},
    {"downloadUrl", KeyKind::Text, &InstallerConfig::downloadUrl, nullptr},
    {"downloadArgs", KeyKind::Text, &InstallerConfig::downloadArgs, nullptr},
    {"statsUrl", KeyKind::Text, &InstallerConfig::statsUrl, nullptr},
    {"statsToken", KeyKind::Text, &InstallerConfig::statsToken, nullptr},
    {"statsProduct", KeyKind::Text, &InstallerConfig::statsProduct, nullptr},
    {"language", KeyKind::Language, nullptr, nullptr},
    {"stubLanguage", KeyKind::Language, nullptr, nullptr},
    {"bgCount", KeyKind::BgCount, nullptr, nullptr},
    {"payloadBytes", KeyKind::ByteCount, nullptr, nullptr},
};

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
  if (line.empty() || line.front() == ';') return;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  std::string_view key = line.substr(0, eq);
  std::string_view raw = line.substr(eq + 1);
  for (const KeyEntry& entry : kKeys) {
    if (entry.key != key) continue;
    if (entry.kind == KeyKind::BgCount) {
      long long count = 0;
      if (!ParseInt32Prefix(raw, count)) return;
      for (long long i = 0; i < count && i < kMaxBackgrounds; ++i) {
        config.backgroundResourceIds.push_back(kFirstBackgroundId + static_cast<int32_t>(i));
      }
      return;
    }
    if (entry.kind == KeyKind::ByteCount) {
      // Digits only; anything else leaves the size unknown rather than wrong.
      uint64_t bytes = 0;
      size_t i = 0;
      while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9' && bytes < (UINT64_MAX - 9) / 10) {
        bytes = bytes * 10 + static_cast<uint64_t>(raw[i++] - '0');
      }
      const bool clean = i > 0 && (i == raw.size() || (i + 1 == raw.size() && raw[i] == '\r'));
      config.payloadBytes = clean ? bytes : 0;
      return;
    }
    std::wstring value = Utf8ToWide(raw);
    if (!value.empty() && value.back() == L'\r') value.pop_back();
    switch (entry.kind) {
      case KeyKind::Text:
        config.*(entry.text) = std::move(value);
        break;
      case KeyKind::Boolean:
        config.*(entry.flag) = value == L"1";
        break;
      case KeyKind::Language:
        config.language = value.empty() ? std::wstring(L"auto") : std::move(value);
        break;
      case KeyKind::BgCount:
      case KeyKind::ByteCount:
        break;
    }
    return;
  }
}

}  // namespace

void ParseConfigText(std::string_view text, InstallerConfig& config) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ApplyLine(text.substr(start, end - start), config);
    start = end + 1;
  }
}

bool HasRcData(HMODULE module, int id) {
  return FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA) != nullptr;
}

ResourceBytes FindRcData(HMODULE module, int id) {
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
  if (!info) return {};
  HGLOBAL loaded = LoadResource(module, info);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return {};
  return {data, SizeofResource(module, info), true};
}

InstallerConfig LoadConfig(HMODULE module) {
  InstallerConfig config;
  const ResourceBytes text = FindRcData(module, kConfigResourceId);
  if (text.found && text.size > 0) {
    ParseConfigText(std::string_view(static_cast<const char*>(text.data), text.size), config);
  }
  config.logoResourceId = HasRcData(module, kLogoResourceId) ? kLogoResourceId : 0;
  config.hasPayload = HasRcData(module, kPayloadResourceId);
  config.hasExtractor = HasRcData(module, kExtractorResourceId);
  return config;
}

COLORREF parseColor(std::wstring_view text, COLORREF fallback) {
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
  return (parts[0] % 256) | ((parts[1] % 256) << 8) | ((parts[2] % 256) << 16);
}

bool isAutomaticAccent(std::wstring_view text) {
  std::wstring compact;
  for (wchar_t c : text) {
    if (!std::iswspace(c)) compact.push_back(c);
  }
  if (!compact.empty() && compact.front() == L'#') compact.erase(0, 1);
  for (wchar_t& c : compact) c = static_cast<wchar_t>(std::towupper(c));
  return compact.empty() || compact == L"FFFFFF" || compact == L"2563EB";
}

COLORREF AccentColor(const InstallerConfig& config) { return parseColor(config.accentColor, kDefaultAccent); }
COLORREF ButtonTextColor(const InstallerConfig& config) { return parseColor(config.buttonTextColor, kWhite); }
COLORREF AppNameColor(const InstallerConfig& config) { return parseColor(config.appNameColor, kWhite); }

}  // namespace tarvendo
