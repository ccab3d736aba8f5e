#pragma once
// The keyboard path of the installer window and its popup: Tab order, Enter, Esc.
#include <windows.h>

#include <vector>

namespace tarvendo {

struct InstallerApp;

// The controls that Tab visits, in reading order, for the page (or the open popup).
std::vector<HWND> TabOrder(const InstallerApp& app);

// The control after (or before) `current` among `order`, wrapping; the first (or last)
// when `current` is not among them; null when `order` is empty.
HWND NextInTabOrder(const std::vector<HWND>& order, HWND current, bool backwards);

// Handles a key message bound for the main window, the popup or a child of either.
// True when the key was used and must not be dispatched.
bool HandleNavigationKey(InstallerApp& app, const MSG& msg);

// The installer window or popup that `window` belongs to, or null.
InstallerApp* AppOfWindow(HWND window);

}  // namespace tarvendo
