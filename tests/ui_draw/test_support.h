#pragma once
// Shared fixtures of the drawing tests: pixel canvases, generated pictures, a parent window.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "app/config.h"
#include "ui/draw/assets.h"
#include "ui/draw/colors.h"
#include "ui/draw/crossfade.h"
#include "ui/draw/draw.h"
#include "ui/window/frame.h"
#include "ui/window/installer_app.h"
#include "tests/support/dib_canvas.h"

namespace tarvendo::test {

constexpr int kStripPictureId = 214;
constexpr int kNotAPictureId = 215;

using testsupport::DibCanvas;

// A picture of one colour, or split at `splitX` (pixels) into a left and a right colour.
OwnedImage SolidPicture(int width, int height, Gdiplus::ARGB colour);
OwnedImage SplitPicture(int width, int height, int splitX, Gdiplus::ARGB left, Gdiplus::ARGB right);

// Largest per-channel difference.
int ColourDistance(COLORREF a, COLORREF b);

// Sets dpi and scale of an app as window creation would.
void SetDpi(InstallerApp& app, int dpi);

// A top-level window that stands in for the main window: 580 x 360 DIPs, owner-draw
// items routed to PaintControl.
class ParentWindow {
 public:
  explicit ParentWindow(InstallerApp& app);
  ~ParentWindow();
  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

// Mapped position and size of a child in its parent's client area.
RECT ChildRect(HWND child);

// A control named by its page's record, for tables of controls across pages.
using ControlOf = HWND (*)(const InstallerApp& app);
template <HWND WelcomePage::*Control>
HWND OnWelcome(const InstallerApp& app) {
  return app.welcome.*Control;
}
template <HWND ResultPage::*Control>
HWND OnResult(const InstallerApp& app) {
  return app.result.*Control;
}

}  // namespace tarvendo::test
