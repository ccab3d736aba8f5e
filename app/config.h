#pragma once
// The installer's settings, read from the configuration resource, and its colours.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_format.h"

namespace tarvendo {

// Applies the key=value lines of the configuration text to `config`.
void ParseConfigText(std::string_view text, InstallerConfig& config);

// Reads RCDATA 201 of `module` and notes which optional resources it carries.
// A missing resource gives the defaults. The rules of ApplySettingRules hold for the
// result; what they dropped goes to `notes` when given.
InstallerConfig LoadConfig(HMODULE module, std::vector<std::wstring>* notes = nullptr);

// Drops what an installer packed without the packer's checks would misuse: a regKey that
// is not the product's own key (no record is written then), a licenseUrl or url that is
// not a web address (treated as empty), format characters in appName and any of it past
// 128 units. One English line per change goes to `notes`.
void ApplySettingRules(InstallerConfig& config, std::vector<std::wstring>& notes);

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
