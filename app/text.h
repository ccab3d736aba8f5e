#pragma once
// Small text helpers shared by every subsystem.
#include <string>
#include <string_view>

namespace tarvendo {

// UTF-8 to UTF-16 the way the system converter does it: invalid sequences become U+FFFD.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// Replaces every occurrence of `from` by `to`, scanning left to right and never
// rescanning inserted text.
std::wstring ReplaceAll(std::wstring text, std::wstring_view from, std::wstring_view to);

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix);

}  // namespace tarvendo
