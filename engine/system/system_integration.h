#pragma once
// Registry record, desktop shortcut and discovery of the installed program.
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"

namespace tarvendo {

// HKLM\SOFTWARE\<regKey>: InstallDir, DisplayName, Publisher, Version (REG_SZ). Always true.
bool WriteInstallRecord(const std::wstring& installFolder, const std::wstring& appName,
                        const std::wstring& appVersion, const std::wstring& publisher, const std::wstring& regKey);

// Saves a shell link at `linkPath` pointing to `targetPath`. COM must be initialised.
bool CreateShellShortcut(const std::wstring& targetPath, const std::wstring& linkPath);

// True for a registry path that stays below the key it is joined to: not empty, no
// leading separator, no empty part, no "." or "..", no '/'.
bool IsRelativeRegistryKey(std::wstring_view key);

// True for an exeName that names a file inside the install folder: not empty, no
// leading separator, no ':' (drive or stream), no ".." part.
bool IsNameInsideFolder(std::wstring_view name);

// True when the file name contains one of the excluded words (unins, setup, ...).
bool IsExcludedExecutable(std::wstring_view path);

// First acceptable .exe in `folder` (files before subfolders), searching `depth` levels down.
std::wstring FindMainExecutable(const std::wstring& folder, int depth);

// What "Launch Now" opens: installFolder\exeName when exeName stays inside the folder
// and the file exists, else discovery (depth 2). It walks folders: the worker calls it,
// never the window.
std::wstring ResolveLaunchTarget(const InstallerConfig& config, const std::wstring& installFolder);

}  // namespace tarvendo

namespace tarvendo {

// Desktop\<appName>.lnk, or empty when appName is no plain file name or there is no desktop.
std::wstring DesktopShortcutPath(const InstallerConfig& config);

// The target a shell link points to, or empty when it cannot be read. COM is initialised here.
std::wstring ShortcutTarget(const std::wstring& linkPath);

// The values of HKLM\SOFTWARE\<regKey> that the record holds, in the order written.
inline constexpr const wchar_t* kInstallRecordValueNames[] = {L"InstallDir", L"DisplayName", L"Publisher",
                                                              L"Version"};

// Deletes the record's values (and `moreValues`) from HKLM\SOFTWARE\<regKey>, then each
// key on that path that is left empty; never a tree. True when the values are gone.
bool DeleteInstallRecord(const std::wstring& regKey, const std::vector<std::wstring>& moreValues = {});

// True when HKLM\SOFTWARE\<regKey> records `folder` as this product's install folder.
bool IsRecordedInstallFolder(const std::wstring& regKey, const std::wstring& folder);

// The closing steps of both install modes: the registry record when `regKey` is
// set, and the desktop shortcut (installDir\exeName, Desktop\appName.lnk) when
// `createShortcut` is set, with COM initialised on the calling thread around it.
void WriteRecordAndShortcut(const InstallerConfig& config, const std::wstring& installDir);

}  // namespace tarvendo
