// WM_DPICHANGED: the manifest declares per-monitor awareness, so the window itself
// rescales when it lands on a monitor of another DPI.
#include "ui/window/dpi_change.h"

#include <algorithm>
#include <cmath>

#include "ui/window/frame.h"
#include "ui/window/installer_app.h"
#include "ui/window/main_window.h"
#include "ui/draw/picture_preparation.h"
#include "ui/pages/popup.h"
#include "ui/pages/widgets.h"

namespace tarvendo {
namespace {

// 96 DPI is a scale of 1, so the scale never drops below 1.
constexpr int kMinimumDpi = 96;

}  // namespace

// The low word holds the X DPI; zero or anything smaller is raised to 96.
int DpiFromChangeMessage(WPARAM wParam) { return std::max(static_cast<int>(LOWORD(wParam)), kMinimumDpi); }

// Only the suggested top-left is kept: 580 x 470 DIPs at scale 1.5 gives 870 x 705 pixels from
// that corner.
RECT ScaledWindowRect(const RECT& suggested, int widthDips, int heightDips, double scale) {
  const int w = static_cast<int>(std::lround(widthDips * scale));
  const int h = static_cast<int>(std::lround(heightDips * scale));
  return {suggested.left, suggested.top, suggested.left + w, suggested.top + h};
}

// Scale first, then fonts and pictures, since ApplyControlFonts and LayoutControls read both; the
// window is resized before its shape is recut, and the popup last.
void ApplyDpiChange(InstallerApp& app, int dpi, const RECT& suggested) {
  app.window.dpi = std::max(dpi, kMinimumDpi);
  app.window.scale = app.window.dpi / 96.0;
  CreateFonts(app, app.window.dpi);
  RescalePictures(app);

  ApplyControlFonts(app);
  LayoutControls(app);

  // The width is the fixed window width; the height is the current page's, kept in
  // app.window.height.
  const RECT target = ScaledWindowRect(suggested, kWindowWidthDips, app.window.height, app.window.scale);
  if (app.window.handle) {
    SetWindowPos(app.window.handle, nullptr, target.left, target.top, target.right - target.left,
                 target.bottom - target.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ApplyWindowShape(app, app.window.height);
  RescaleConfirm(app);
  if (app.window.handle) {
    // One invalidation without erasing, covering every child, so each control repaints with its
    // new font and place.
    RedrawWindow(app.window.handle, nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_ALLCHILDREN);
  }
}

}  // namespace tarvendo
