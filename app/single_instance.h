#pragma once
// One installer (or uninstaller) per product at a time: a named mutex per product.
#include <windows.h>

#include <string>

#include "app/config.h"

namespace tarvendo {

// "Global\TarvendoInstaller.[stub.]<regKey or appName>", lower-cased, backslashes as '_'
// (a kernel object name allows none after its namespace).
std::wstring InstanceMutexName(const InstallerConfig& config);

struct InstanceGuard {
  HANDLE mutex = nullptr;
  bool first = false;  // false: another Tarvendo installer of this product runs

  InstanceGuard() = default;
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
};

void ClaimInstance(InstanceGuard& guard, const InstallerConfig& config);

}  // namespace tarvendo
