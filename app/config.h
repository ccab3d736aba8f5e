#pragma once
// The installer's settings, read from the configuration resource (RCDATA 201).
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvendo {

constexpr int kConfigResourceId = 201;
constexpr int kLogoResourceId = 202;
constexpr int kLogoIconGroupId = 203;
constexpr int kPayloadResourceId = 204;
constexpr int kExtractorResourceId = 205;
// The extractor's codec library, written beside it when the extractor needs one.
constexpr int kExtractorDllResourceId = 206;
constexpr int kFirstBackgroundId = 211;
constexpr int kMaxBackgrounds = 8;

struct InstallerConfig {
  std::wstring appName;
  std::wstring appVersion;
  std::wstring publisher;
  std::wstring url;
  std::wstring licenseUrl;
  std::wstring defaultDir;
  std::wstring exeName;
  std::wstring regKey;
  std::wstring accentColor;
  std::wstring buttonTextColor = L"#FFFFFF";
  std::wstring appNameColor = L"#FFFFFF";
  std::wstring welcomeText;
  std::wstring finishText;
  std::wstring installSuccessUrl;
  bool createShortcut = true;
  bool addToPath = false;
  bool createUninstaller = true;
  bool stubMode = false;
  std::wstring downloadUrl;
  std::wstring downloadArgs;
  std::wstring language = L"auto";
  std::wstring statsUrl;
  std::wstring statsToken;
  std::wstring statsProduct;
  std::vector<int32_t> backgroundResourceIds;
  int32_t logoResourceId = 0;
  bool hasPayload = false;
  bool hasExtractor = false;
};

// Applies the key=value lines of the configuration text to `config`.
void ParseConfigText(std::string_view text, InstallerConfig& config);

// Reads RCDATA 201 of `module` and notes which optional resources it carries.
// A missing resource gives the defaults.
InstallerConfig LoadConfig(HMODULE module);

// True when `module` has an RCDATA resource with this id.
bool HasRcData(HMODULE module, int id);

// The bytes of an RCDATA resource, in place in the module (never modified).
struct ResourceBytes {
  const void* data = nullptr;
  DWORD size = 0;
  bool found = false;
};
ResourceBytes FindRcData(HMODULE module, int id);

// "#RRGGBB" to COLORREF, or `fallback`.
COLORREF parseColor(std::wstring_view text, COLORREF fallback);

// True when the accent setting asks for a colour taken from the background picture.
bool isAutomaticAccent(std::wstring_view text);

constexpr COLORREF kDefaultAccent = 0xEB6325;  // #2563EB
constexpr COLORREF kWhite = 0xFFFFFF;

COLORREF AccentColor(const InstallerConfig& config);
COLORREF ButtonTextColor(const InstallerConfig& config);
COLORREF AppNameColor(const InstallerConfig& config);

}  // namespace tarvendo
