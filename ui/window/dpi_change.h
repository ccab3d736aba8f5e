#pragma once
// A change of the window's scale while it is open (moved to a monitor of another DPI).
#include <windows.h>

namespace tarvendo {

struct InstallerApp;

// The DPI to use from the WM_DPICHANGED word: never below 96.
int DpiFromChangeMessage(WPARAM wParam);

// Rectangle (pixels) of a window `widthDips` x `heightDips` at `scale` whose top-left
// corner is the system's suggestion: the suggested size is ignored, ours is exact.
RECT ScaledWindowRect(const RECT& suggested, int widthDips, int heightDips, double scale);

// Takes the new DPI: fonts, every control's place and font, the window's size and shape
// at `suggested`, the picture caches, and the open popup.
void ApplyDpiChange(InstallerApp& app, int dpi, const RECT& suggested);

}  // namespace tarvendo
