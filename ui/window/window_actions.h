#pragma once
// State machine actions of the main window.
#include "ui/window/installer_app.h"

namespace tarvendo {

void HandleCommand(InstallerApp& app, int id, int notification);
void StartInstall(InstallerApp& app);
void SwitchPage(InstallerApp& app, Page page);
void ToggleCustomPanel(InstallerApp& app);
// Opens the installed program; destroys the window and returns true when the shell started it.
bool LaunchInstalledApp(InstallerApp& app);
void RestartIdleReminder(InstallerApp& app);

}  // namespace tarvendo
