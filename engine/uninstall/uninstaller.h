#pragma once
// The uninstaller: written at install time beside the installed files, and the worker
// that removes exactly what the installation created.
#include <string>
#include <vector>

#include "app/config.h"
#include "app/run_log.h"
#include "engine/install/install_job.h"
#include "engine/uninstall/uninstall_record.h"

namespace tarvendo {

// After the copy: uninstall.exe written by `writer` (through a temporary name), the list
// of what `created` holds plus the uninstaller and the shortcut, and the Apps & features
// entry. Fails without a writer.
// Settings whose appName is empty, or whose Uninstall key name is not one plain key,
// get neither: the log says so and the installation goes on (true).
bool InstallUninstaller(const InstallerConfig& config, const std::wstring& installDir, UninstallerWriter writer,
                        std::vector<InstalledEntry> created, Failure& failure, RunLog* log = nullptr);

// Why these settings get no uninstaller and no entry (English, for the log); empty when they do.
std::wstring UninstallerRefusal(const InstallerConfig& config);

// A listed shortcut counts only as <appName>.lnk directly inside one of `shortcutFolders`
// (the desktops and Start menu Programs folders), letter case ignored.
bool IsShortcutLineAccepted(const std::wstring& link, const std::wstring& appName,
                            const std::vector<std::wstring>& shortcutFolders);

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
