/*
 * Deletes named values from a key under HKLM, then climbs from that key toward its base and
 * deletes each key only while it has no subkeys and no values. IsEmptyKey decides every key
 * deletion.
 */
#include "engine/uninstall/registry_cleanup.h"

#include "app/handles.h"
#include "engine/system/system_integration.h"

namespace tarvendo {
namespace {

bool IsEmptyKey(const std::wstring& path) {
  UniqueRegKey key;
  // A key that cannot be opened or queried counts as not empty, so it and all its parents stay.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
  DWORD subkeys = 0;
  DWORD values = 0;
  return RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                          nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
         subkeys == 0 && values == 0;
}

}  // namespace

bool DeleteValuesThenEmptyKeys(const std::wstring& base, const std::wstring& relativeKey,
                               const std::vector<std::wstring>& valueNames) {
  if (base.empty() || !IsRelativeRegistryKey(relativeKey)) return false;
  const std::wstring full = base + L"\\" + relativeKey;
  bool allGone = true;
  {
    // Scoped so the value handle is closed before the keys themselves are deleted below.
    UniqueRegKey key;
    const LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, full.c_str(), 0, KEY_SET_VALUE, key.put());
    // No key means there are no values to delete and no key to climb from, which is success.
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    if (opened != ERROR_SUCCESS) return false;
    for (const std::wstring& name : valueNames) {
      const LSTATUS status = RegDeleteValueW(key.get(), name.c_str());
      // A value that was never there counts as gone.
      allGone = allGone && (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND);
    }
  }
  // Deepest first; the first key that still holds something keeps its parents too.
  std::wstring relative = relativeKey;
  // For relativeKey "A\B" this tries base\A\B and then base\A, and never base itself.
  while (!relative.empty()) {
    const std::wstring path = base + L"\\" + relative;
    if (!IsEmptyKey(path) || RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str()) != ERROR_SUCCESS) break;
    const size_t slash = relative.rfind(L'\\');
    relative = slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash);
  }
  return allGone;
}

}  // namespace tarvendo
