// WM_DPICHANGED: a window started at 96 DPI moved to a 144-DPI monitor and back. Wine never
// sends the message, so the test sends it as the system would, with its suggested rectangle.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/ui_window/frame_probe.h"
#include "tests/ui_window/harness.h"
#include "ui/window/dpi_change.h"
#include "ui/window/installer_app.h"
#include "ui/theme.h"

namespace tarvendo::test {
namespace {

RECT ClientRectOf(HWND control, HWND parent) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

int FontHeight(HWND control) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  LOGFONTW lf = {};
  if (!font || !GetObjectW(font, sizeof(lf), &lf)) return 0;
  return lf.lfHeight;
}

void ChangeDpi(TestWindow& t, int dpi) {
  RECT now;
  GetWindowRect(t.window(), &now);
  // The system suggests a rectangle at the same place; its size is scaled by the ratio.
  const double ratio = dpi / static_cast<double>(t.app->window.dpi);
  RECT suggested = {now.left + 10, now.top + 10, now.left + 10 + static_cast<LONG>((now.right - now.left) * ratio),
                    now.top + 10 + static_cast<LONG>((now.bottom - now.top) * ratio)};
  t.Send(WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  Pump();
  GetWindowRect(t.window(), &now);
  EXPECT_EQ(now.left, suggested.left);
  EXPECT_EQ(now.top, suggested.top);
}

void ExpectLaidOutAt(TestWindow& t, int dpi) {
  InstallerApp& app = *t.app;
  SCOPED_TRACE(dpi);
  ASSERT_EQ(app.window.dpi, dpi);
  ASSERT_DOUBLE_EQ(app.window.scale, dpi / 96.0);
  RECT window;
  GetWindowRect(app.window.handle, &window);
  EXPECT_EQ(window.right - window.left, Px(app, kWindowWidthDips));
  EXPECT_EQ(window.bottom - window.top, Px(app, app.window.height));

  struct Placed {
    HWND control;
    ControlPlace place;
  };
  for (const Placed& p :
       {Placed{app.welcome.installButton, kInstallPlace}, Placed{app.welcome.customButton, kCustomPlace},
        Placed{app.welcome.pathEdit, kPathPlace}, Placed{app.welcome.browseButton, kBrowsePlace}}) {
    const RECT r = ClientRectOf(p.control, app.window.handle);
    EXPECT_EQ(r.left, Px(app, p.place.x)) << GetDlgCtrlID(p.control);
    EXPECT_EQ(r.top, Px(app, p.place.y)) << GetDlgCtrlID(p.control);
    EXPECT_EQ(r.right - r.left, Px(app, p.place.w)) << GetDlgCtrlID(p.control);
    EXPECT_EQ(r.bottom - r.top, Px(app, p.place.h)) << GetDlgCtrlID(p.control);
  }
  EXPECT_EQ(ClientRectOf(app.welcome.licenseLink, app.window.handle).top, Px(app, kLegalTopDips));
  EXPECT_EQ(FontHeight(app.welcome.installButton), -MulDiv(14, dpi, 72));
  EXPECT_EQ(FontHeight(app.welcome.customButton), -MulDiv(9, dpi, 72));

  // Hit testing in the new pixels: the drag band, and the close glyph at the corner.
  auto hit = [&](double x, double y) {
    POINT p = {Px(app, x), Px(app, y)};
    ClientToScreen(app.window.handle, &p);
    return t.Send(WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  };
  EXPECT_EQ(hit(300, 20), HTCAPTION);
  EXPECT_EQ(hit(562, 15), HTCLIENT);

  const Frame frame = RenderFrame(app);
  EXPECT_EQ(frame.width, Px(app, kWindowWidthDips));
  EXPECT_EQ(frame.AtDips(300, 300), kPictureColours[0]) << "the picture fills the rescaled band";
}

TEST(DpiChange, To144AndBackRescalesWindowControlsFontsAndPopup) {
  TestWindow t;
  ASSERT_TRUE(t.Create(1, 96));
  InstallerApp& app = *t.app;
  t.Command(ID_CUSTOM);  // the panel open: its controls move too
  ASSERT_EQ(app.window.height, kExpandedHeightDips);

  ChangeDpi(t, 144);
  ExpectLaidOutAt(t, 144);

  // The close glyph, clicked at its 144-DPI place, opens the prompt at the new size.
  t.Click(562, 15);
  ASSERT_NE(app.popup.window, nullptr);
  RECT popup;
  GetWindowRect(app.popup.window, &popup);
  EXPECT_EQ(popup.right - popup.left, 675);
  EXPECT_EQ(popup.bottom - popup.top, 285);

  ChangeDpi(t, 96);
  ExpectLaidOutAt(t, 96);
  ASSERT_NE(app.popup.window, nullptr) << "the open prompt follows";
  GetWindowRect(app.popup.window, &popup);
  EXPECT_EQ(popup.right - popup.left, 450);
  EXPECT_EQ(popup.bottom - popup.top, 190);
  RECT ok;
  GetWindowRect(app.popup.okButton, &ok);
  EXPECT_EQ(ok.right - ok.left, 100);
  EXPECT_EQ(ok.left - popup.left, 200);
}

// The message's DPI word: at least 96; the window keeps its own size, at the suggested place.
TEST(DpiChange, PureRules) {
  struct Case {
    WPARAM wParam;
    int dpi;
  };
  for (const Case& c : {Case{MAKEWPARAM(144, 144), 144}, Case{MAKEWPARAM(120, 120), 120},
                        Case{MAKEWPARAM(192, 192), 192}, Case{MAKEWPARAM(0, 0), 96}, Case{MAKEWPARAM(72, 72), 96}}) {
    EXPECT_EQ(DpiFromChangeMessage(c.wParam), c.dpi) << c.wParam;
  }
  const RECT suggested = {100, 50, 960, 600};
  const RECT at150 = ScaledWindowRect(suggested, 580, 360, 1.5);
  EXPECT_EQ(at150.left, 100);
  EXPECT_EQ(at150.top, 50);
  EXPECT_EQ(at150.right, 100 + 870);
  EXPECT_EQ(at150.bottom, 50 + 540);
  const RECT at125 = ScaledWindowRect(suggested, 580, 345, 1.25);
  EXPECT_EQ(at125.right - at125.left, 725);
  EXPECT_EQ(at125.bottom - at125.top, 431);
}

}  // namespace
}  // namespace tarvendo::test
