#pragma once
// The installer's version resource (RT_VERSION 1): what Explorer's Details tab and
// deployment tools show about the file. Built here, in one place, from the settings.
#include <array>
#include <cstdint>
#include <string>

#include "bytes.h"

namespace tarvendo::pack {

constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kVersionInfoId = 1;

// "1.2" -> {1, 2, 0, 0}. Missing parts are 0; a part is read up to its first non-digit,
// so "2.0.1-beta" gives {2, 0, 1, 0}. `readable` is false when some part had no digits
// at all, had more than four parts, or did not fit in 16 bits (those parts become 0).
struct ParsedVersion {
  std::array<uint16_t, 4> parts = {0, 0, 0, 0};
  bool readable = true;
};
ParsedVersion ParseVersion(const std::string& text);

struct VersionStrings {
  std::string productName;     // appName
  std::string productVersion;  // appVersion as written
  std::string companyName;     // publisher
  std::string fileDescription; // "<appName> Setup"
};

// The VS_VERSIONINFO block: fixed part with `numbers` as file and product version,
// and one US-English/Unicode string table. Texts are UTF-8 and stored as UTF-16.
Bytes BuildVersionInfo(const std::array<uint16_t, 4>& numbers, const VersionStrings& strings);

// UTF-8 to UTF-16 (invalid bytes become U+FFFD).
std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace tarvendo::pack
