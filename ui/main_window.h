#pragma once
// Creation of the installer window and the process-wide start-up steps.
#include <windows.h>

#include "ui/installer_app.h"

namespace tarvendo {

constexpr wchar_t kMainWindowClass[] = L"TarvendoInstaller";
constexpr int kWindowWidthDips = 580;
constexpr int kWindowHeightDips = 360;
constexpr int kCornerDips = 14;
constexpr int kWindowIconId = kWindowIconGroupId;

// Per-monitor-v2 awareness, or system awareness where that is refused.
void ApplyDpiAwareness();

// The DPI the window works with: the system DPI, else the screen's, never below 96.
int EffectiveDpi(int systemDpi, int screenDpi);

// Reads the system DPI and sets app.dpi and app.scale.
void ReadSystemDpi(InstallerApp& app);

// Asks the desktop window manager for rounded corners; true when it accepted.
bool RequestDwmRoundCorners(HWND window);

// Cuts the rounded window region unless the system already rounds the corners.
void ShapeWindowCorners(const InstallerApp& app, HWND window, int heightDips, bool roundedByDwm);

// Seven fonts of the window, all "Microsoft YaHei UI", in their fixed sizes.
void CreateFonts(InstallerApp& app);

// Registers the class and creates, shapes and shows the window. On failure the
// system's last error is still current.
bool CreateMainWindow(InstallerApp& app);

// Get/translate/dispatch until WM_QUIT; returns its exit code.
int RunMessageLoop();

// The window procedure of the main window.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace tarvendo
