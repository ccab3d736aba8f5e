/*
 * Converts text between UTF-8 and UTF-16 with the system converter, replaces substrings, matches
 * prefixes without regard to case, and formats integers and byte sizes without printf. FormatBytes
 * builds on DecimalText, which passes each integer's magnitude and sign to DecimalDigits.
 */
#include "app/text.h"

#include <windows.h>

#include <cmath>
#include <cwctype>
#include <iterator>

namespace tarvendo {

std::wstring Utf8ToWide(std::string_view utf8) {
  if (utf8.empty()) return {};
  // Two passes: this call, with no buffer, returns the needed length, and a result of zero or less
  // means the converter failed, giving an empty string.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string WideToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring ReplaceAll(std::wstring text, std::wstring_view from, std::wstring_view to) {
  // An empty pattern would match at every position without advancing, so the text is returned
  // unchanged.
  if (from.empty()) return text;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::wstring::npos) {
    text.replace(pos, from.size(), to);
    // Skipping past the replacement stops inserted text from matching again: replacing "a" by "aa"
    // in "a" gives "aa" and ends.
    pos += to.size();
  }
  return text;
}

std::wstring DecimalDigits(unsigned long long magnitude, bool negative, size_t width) {
  wchar_t digits[24];
  size_t count = 0;
  // A do-while so that zero still yields the single digit "0"; 24 slots exceed the 20 digits of
  // the largest unsigned long long.
  do {
    digits[count++] = static_cast<wchar_t>(L'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  std::wstring text = negative ? L"-" : L"";
  // Width counts digits only and the sign comes first: (7, true, 3) gives "-007".
  if (width > count) text.append(width - count, L'0');
  while (count) text.push_back(digits[--count]);
  return text;
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
  }
  return true;
}

std::wstring FormatBytes(uint64_t bytes) {
  constexpr const wchar_t* kUnits[] = {L"KB", L"MB", L"GB", L"TB"};
  if (bytes < 1024) return DecimalText(bytes) + L" bytes";
  double value = static_cast<double>(bytes) / 1024.0;
  size_t unit = 0;
  // A value of at least 1023.488 moves up a unit so it never prints as 1024.0: 1,048,064 bytes is
  // 1023.5 KB, becomes 0.99951 MB and prints "1.0 MB", while 1,048,000 bytes (1023.4375 KB) stays
  // "1023.4 KB". Growth stops at TB.
  while (value >= 1024.0 * 0.9995 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  // One decimal, rounded as printf's "%.1f" rounds: to nearest, a tie to even. The value
  // is exact (bytes over a power of two), so value * 10 is too.
  const auto tenths = static_cast<unsigned long long>(std::nearbyint(value * 10));
  // Example: 1536 bytes gives 1.5, tenths 15, printed "1.5 KB".
  return DecimalText(tenths / 10) + L"." + DecimalText(tenths % 10) + L" " + kUnits[unit];
}

}  // namespace tarvendo
