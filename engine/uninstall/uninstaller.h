#pragma once
// The uninstaller: written at install time beside the installed files, and the worker
// that removes exactly what the installation created.
#include <string>
#include <vector>

#include "app/config.h"
#include "engine/install/install_job.h"
#include "engine/uninstall/uninstall_record.h"

namespace tarvendo {

// Writes the uninstaller program to `path`: a copy of the running installer without its
// payload and extractor. The entry point provides it: it knows which program is running.
using UninstallerWriter = bool (*)(const std::wstring& path, std::wstring& error);
void SetUninstallerWriter(UninstallerWriter writer);

// After the copy: uninstall.exe (through a temporary name), the list of what `created`
// holds plus the uninstaller and the shortcut, and the Apps & features entry.
bool InstallUninstaller(const InstallerConfig& config, const std::wstring& installDir,
                        std::vector<InstalledEntry> created, Failure& failure);

// The first listed file that another program holds open, or empty. uninstall.exe is
// not checked: the uninstaller itself is running from it.
std::wstring FindFileInUse(const std::wstring& installDir, const std::vector<InstalledEntry>& entries);

// True when `path` lies inside `folder` (not the folder itself), letter case ignored.
bool IsInsideFolder(const std::wstring& path, const std::wstring& folder);

// The uninstall worker (job.uninstall): checks that nothing is in use, then removes the
// listed files, the shortcut when it still points into the folder, the empty listed
// folders, the installation record, the Apps & features entry and the list. uninstall.exe
// and the install folder itself are left for the copy in the temporary folder.
void RunUninstall(InstallJob& job);

}  // namespace tarvendo
