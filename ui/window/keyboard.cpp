// Keys of the installer window. The window is a custom-painted popup without a dialog
// manager, so Tab, Enter and Esc are routed here from the message loop.
#include "ui/window/keyboard.h"

#include <algorithm>
#include <cwchar>

#include "ui/window/installer_app.h"
#include "ui/window/main_window.h"
#include "ui/pages/popup.h"
#include "ui/window/window_actions.h"

namespace tarvendo {
namespace {

// A control counts only when it exists, shows and takes input. Hidden or disabled controls, such
// as those of the folded panel, are skipped by both Tab and Enter.
bool Usable(HWND control) { return control && IsWindowVisible(control) && IsWindowEnabled(control); }

// Owner-drawn controls paint their focus cue only once the keyboard has been used.
void ShowFocusCues(HWND anyWindow) {
  HWND root = GetAncestor(anyWindow, GA_ROOT);
  // Sent to the root window so the cleared hide-focus flag reaches every child. Without it,
  // owner-drawn controls go on hiding their focus cue after keyboard use.
  if (root) SendMessageW(root, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

// Sends the owner the same BN_CLICKED command a click would, with no control handle, so the
// owner's WM_COMMAND handling runs unchanged.
void Press(HWND owner, int id) { SendMessageW(owner, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

bool OnEnter(InstallerApp& app, const MSG& msg) {
  // An open language list takes Enter for its own choice.
  if (app.welcome.languageCombo && msg.hwnd == app.welcome.languageCombo &&
      SendMessageW(app.welcome.languageCombo, CB_GETDROPPEDSTATE, 0, 0)) {
    return false;
  }
  // While the popup is open, Enter belongs to it alone and never reaches the page underneath. The
  // key is used even when its install button cannot be pressed.
  if (app.popup.window) {
    if (Usable(app.popup.installButton)) Press(app.popup.window, ID_CONFIRM_INSTALL);
    return true;
  }
  switch (app.page) {
    case Page::Welcome:
      if (Usable(app.welcome.installButton)) Press(app.window.handle, ID_INSTALL);
      return true;
    case Page::Result:
      if (Usable(app.result.launchButton)) Press(app.window.handle, ID_LAUNCH);
      return true;
    case Page::Progress:
      return true;  // nothing starts while a job runs
  }
  // Reached only for a page value that the switch does not name; the key is still swallowed.
  return true;
}

bool OnEscape(InstallerApp& app, const MSG& msg) {
  if (app.welcome.languageCombo && msg.hwnd == app.welcome.languageCombo &&
      SendMessageW(app.welcome.languageCombo, CB_GETDROPPEDSTATE, 0, 0)) {
    // False lets the open list take Esc itself to close.
    return false;
  }
  if (app.popup.window) {
    CloseConfirm(app, false);  // as the popup's close corner
    return true;
  }
  // On the progress and result pages, Esc is used but does nothing.
  if (app.page == Page::Welcome) ShowConfirm(app, PopupMode::ExitPrompt);  // as the close glyph
  return true;
}

}  // namespace

// Rebuilt on each Tab, so controls shown, hidden or disabled since the last Tab are taken into
// account.
std::vector<HWND> TabOrder(const InstallerApp& app) {
  std::vector<HWND> order;
  auto add = [&order](HWND control) {
    if (Usable(control)) order.push_back(control);
  };
  if (app.popup.window) {
    add(app.popup.okButton);
    add(app.popup.installButton);
    return order;
  }
  switch (app.page) {
    case Page::Welcome:
      // Top to bottom, then along the line in the reading direction.
      add(app.welcome.installButton);
      if (app.language.rightToLeft) {
        add(app.welcome.customButton);
        add(app.welcome.licenseLink);
      } else {
        add(app.welcome.licenseLink);
        add(app.welcome.customButton);
      }
      add(app.welcome.languageCombo);
      if (app.language.rightToLeft) {
        add(app.welcome.browseButton);
        add(app.welcome.pathEdit);
      } else {
        add(app.welcome.pathEdit);
        add(app.welcome.browseButton);
      }
      break;
    case Page::Progress:
      add(app.welcome.hideButton);
      break;
    case Page::Result:
      if (app.language.rightToLeft) {
        add(app.result.openFolderButton);
        add(app.result.launchButton);
      } else {
        add(app.result.launchButton);
        add(app.result.openFolderButton);
      }
      add(app.result.closeButton);
      break;
  }
  return order;
}

HWND NextInTabOrder(const std::vector<HWND>& order, HWND current, bool backwards) {
  if (order.empty()) return nullptr;
  const auto at = std::find(order.begin(), order.end(), current);
  // Focus outside the order, for example on the main window itself, starts at the first control
  // going forward and the last going backward.
  if (at == order.end()) return backwards ? order.back() : order.front();
  const size_t i = static_cast<size_t>(at - order.begin());
  const size_t n = order.size();
  // With n = 3, backwards from i = 0 gives (0 + 3 - 1) % 3 = 2, the last; forwards from i = 2
  // gives 0, the first.
  return order[backwards ? (i + n - 1) % n : (i + 1) % n];
}

bool HandleNavigationKey(InstallerApp& app, const MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  switch (msg.wParam) {
    case VK_TAB: {
      // GetKeyState is negative when the high bit is set, that is, while Shift is held.
      const bool backwards = GetKeyState(VK_SHIFT) < 0;
      HWND next = NextInTabOrder(TabOrder(app), GetFocus(), backwards);
      if (next) SetFocus(next);
      ShowFocusCues(msg.hwnd);
      return true;
    }
    case VK_RETURN:
      ShowFocusCues(msg.hwnd);
      return OnEnter(app, msg);
    case VK_ESCAPE:
      return OnEscape(app, msg);
    default:
      return false;
  }
}

InstallerApp* AppOfWindow(HWND window) {
  HWND root = window ? GetAncestor(window, GA_ROOT) : nullptr;
  if (!root) return nullptr;
  wchar_t name[64] = {};
  GetClassNameW(root, name, 64);
  // The class check keeps the user data from being read off any other window's root.
  if (wcscmp(name, kMainWindowClass) != 0 && wcscmp(name, kConfirmWindowClass) != 0) return nullptr;
  return reinterpret_cast<InstallerApp*>(GetWindowLongPtrW(root, GWLP_USERDATA));
}

}  // namespace tarvendo
