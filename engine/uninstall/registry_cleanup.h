#pragma once
// Registry removal that takes away only what an installation wrote: its values, then a
// key only when nothing is left in it. Never a tree: a key that the product's program or
// another product of the same vendor wrote below stays.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarvendo {

// Deletes `valueNames` from HKLM\<base>\<relativeKey>, then that key and each of its
// parents up to (not including) <base> while they are empty. `relativeKey` must pass
// IsRelativeRegistryKey. True when every value is gone (or never was).
bool DeleteValuesThenEmptyKeys(const std::wstring& base, const std::wstring& relativeKey,
                               const std::vector<std::wstring>& valueNames);

}  // namespace tarvendo
