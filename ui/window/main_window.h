#pragma once
// Creation of the installer window and the process-wide start-up steps.
#include <windows.h>

#include "ui/window/installer_app.h"

namespace tarvendo {

constexpr wchar_t kMainWindowClass[] = L"TarvendoInstaller";
constexpr int kWindowIconId = kWindowIconGroupId;

// Per-monitor-v2 awareness, or system awareness where that is refused.
void ApplyDpiAwareness();

// The DPI the window works with: the system DPI, else the screen's, never below 96.
int EffectiveDpi(int systemDpi, int screenDpi);

// Reads the system DPI and sets app.window.dpi and app.window.scale.
void ReadSystemDpi(InstallerApp& app);

// Asks the desktop window manager for rounded corners; true when it accepted.
bool RequestDwmRoundCorners(HWND window);

// Cuts the rounded window region unless the system already rounds the corners.
void ShapeWindowCorners(const InstallerApp& app, HWND window, int heightDips, bool roundedByDwm);

// The fonts of every FontRole, all "Microsoft YaHei UI", in their fixed sizes.
// At `dpi`, or at the screen's DPI when it is 0 (start-up). Replaces fonts already made.
void CreateFonts(InstallerApp& app, int dpi = 0);

// Reads the DPI and starts decoding picture 0 and deriving the palette from it
// on a thread of its own, so that it runs while the process goes on starting up.
// CreateMainWindow waits for it, or starts it itself when nobody did.
void StartFirstFrameDecoding(InstallerApp& app);

// Registers the class and creates, shapes and shows the window. On failure the
// system's last error is still current.
bool CreateMainWindow(InstallerApp& app);

// Restores and raises the installer window titled `appName` (of another process too);
// false when there is none.
bool BringInstallerWindowForward(const std::wstring& appName);

// Get/translate/dispatch until WM_QUIT; returns its exit code.
int RunMessageLoop();

// The window procedure of the main window.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace tarvendo
