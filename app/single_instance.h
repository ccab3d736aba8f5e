#pragma once
// One installer (or uninstaller) per product at a time: a named mutex per product that
// only SYSTEM and Administrators may open. One that someone else made first (another
// owner, another access list) is not trusted to mean "an installer runs".
#include <windows.h>

#include <string>

#include "app/config.h"
#include "app/handles.h"

namespace tarvendo {

// "Global\TarvendoInstaller.[stub.]<regKey or appName>", lower-cased, backslashes as '_'
// (a kernel object name allows none after its namespace).
std::wstring InstanceMutexName(const InstallerConfig& config);

// The mutex's descriptor: SYSTEM and Administrators only, owner Administrators.
inline constexpr wchar_t kInstanceObjectSddl[] = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";

// Pure: true when an existing object's owner is SYSTEM or Administrators and its access
// list grants nothing to anyone else. `sddl` holds at least its DACL.
bool IsTrustedInstanceObject(const std::wstring& ownerSid, const std::wstring& sddl);

struct InstanceGuard {
  UniqueHandle mutex;
  bool first = false;     // false: another Tarvendo installer of this product runs
  bool squatted = false;  // the name was taken by an object we cannot trust: no guarantee
};

void ClaimInstance(InstanceGuard& guard, const InstallerConfig& config);

}  // namespace tarvendo
