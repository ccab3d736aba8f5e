#pragma once
// Small text helpers shared by every subsystem.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace tarvendo {

// UTF-8 to UTF-16 the way the system converter does it: invalid sequences become U+FFFD.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// Replaces every occurrence of `from` by `to`, scanning left to right and never
// rescanning inserted text.
std::wstring ReplaceAll(std::wstring text, std::wstring_view from, std::wstring_view to);

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix);

// Decimal digits of a number, zero-padded to at least `width` digits. The installer formats
// its numbers itself: the C library's printf engine would add tens of kilobytes to it.
std::wstring DecimalDigits(unsigned long long magnitude, bool negative, size_t width);
template <typename T>
  requires std::is_integral_v<T>
std::wstring DecimalText(T value, size_t width = 0) {
  if constexpr (std::is_signed_v<T>) {
    const bool negative = value < 0;
    const auto magnitude = static_cast<unsigned long long>(value);
    return DecimalDigits(negative ? 0ull - magnitude : magnitude, negative, width);
  } else {
    return DecimalDigits(value, false, width);
  }
}

// "1.5 GB", "320.0 MB", "12.0 KB", "512 bytes": one decimal, binary units.
std::wstring FormatBytes(uint64_t bytes);

}  // namespace tarvendo
