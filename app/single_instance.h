#pragma once
// One installer (or uninstaller) per product at a time: a named mutex per product.
#include <windows.h>

#include <string>

#include "app/config.h"
#include "app/handles.h"

namespace tarvendo {

// "Global\TarvendoInstaller.[stub.]<regKey or appName>", lower-cased, backslashes as '_'
// (a kernel object name allows none after its namespace).
std::wstring InstanceMutexName(const InstallerConfig& config);

struct InstanceGuard {
  UniqueHandle mutex;
  bool first = false;  // false: another Tarvendo installer of this product runs
};

void ClaimInstance(InstanceGuard& guard, const InstallerConfig& config);

}  // namespace tarvendo
