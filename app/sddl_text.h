#pragma once
// Reading an access list given as SDDL text, where systems disagree.
#include <string_view>

namespace tarvendo {

// True when the DACL part of `sddl` is NO_ACCESS_CONTROL: no list at all, which lets
// everyone in. Windows turns it into a null DACL; Wine into an empty one, which would
// read as "nobody": so it is looked for in the text, before any parsing.
inline bool SddlHasNoAccessList(std::wstring_view sddl) {
  const size_t dacl = sddl.find(L"D:");
  if (dacl == std::wstring_view::npos) return false;
  const std::wstring_view flags = sddl.substr(dacl + 2, sddl.find(L'(', dacl) - (dacl + 2));
  return flags.find(L"NO_ACCESS_CONTROL") != std::wstring_view::npos;
}

}  // namespace tarvendo
