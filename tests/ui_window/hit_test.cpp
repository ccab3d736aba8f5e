// Hit testing, hover and clicks of the title-bar bands, in pixels of DIP bounds.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "tests/ui_window/frame_probe.h"
#include "tests/ui_window/harness.h"

namespace tarvendo::test {
namespace {

// A point given as a DIP boundary plus a pixel offset, so that both sides of every
// edge are probed at each DPI.
struct Probe {
  const char* name;
  double xDips;
  int xOffset;
  double yDips;
  int yOffset;
  LRESULT hit;
  bool minimize;  // hovered on the welcome and result pages
  bool close;
};

const Probe kProbes[] = {
    {"close_band_left_edge", 546, 0, 0, 0, HTCLIENT, false, true},
    {"minimise_band_right_edge", 546, -1, 10, 0, HTCLIENT, true, false},
    {"minimise_band_left_edge", 514, 0, 35, 0, HTCLIENT, true, false},
    {"left_of_minimise_band", 514, -1, 10, 0, HTCAPTION, false, false},
    {"close_band_bottom_edge", 579, 0, 36, -1, HTCLIENT, false, true},
    {"below_glyphs_in_drag_band", 560, 0, 36, 0, HTCAPTION, false, false},
    {"drag_band_bottom_edge", 100, 0, 40, -1, HTCAPTION, false, false},
    {"below_drag_band", 100, 0, 40, 0, HTCLIENT, false, false},
    {"top_left_corner", 0, 0, 0, 0, HTCAPTION, false, false},
};

struct HitCase {
  int dpi;
  Probe probe;
};
// Test names carry the case; ctest shows no raw bytes.
void PrintTo(const HitCase&, std::ostream* os) { *os << "see name"; }

std::vector<HitCase> AllCases() {
  std::vector<HitCase> cases;
  for (int dpi : {96, 144}) {
    for (const Probe& p : kProbes) cases.push_back({dpi, p});
  }
  return cases;
}

class TitleBands : public ::testing::TestWithParam<HitCase> {};

TEST_P(TitleBands, HitHoverAndClick) {
  const HitCase& c = GetParam();
  TestWindow t;
  ASSERT_TRUE(t.Create(0, c.dpi));
  InstallerApp& app = *t.app;
  ASSERT_EQ(app.window.scale, c.dpi / 96.0);
  RECT window;
  GetWindowRect(app.window.handle, &window);
  ASSERT_EQ(window.right - window.left, Px(app, 580));

  const int x = Px(app, c.probe.xDips) + c.probe.xOffset;
  const int y = Px(app, c.probe.yDips) + c.probe.yOffset;
  POINT screen = {x, y};
  ClientToScreen(app.window.handle, &screen);
  EXPECT_EQ(t.Send(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), c.probe.hit);

  HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  t.Send(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  EXPECT_EQ(app.window.hoverMinimize, c.probe.minimize);
  EXPECT_EQ(app.window.hoverClose, c.probe.close);
  EXPECT_EQ(GetCursor() == hand, c.probe.minimize || c.probe.close);
  EXPECT_TRUE(app.window.trackingLeave);
  t.Send(WM_MOUSELEAVE);
  EXPECT_FALSE(app.window.hoverMinimize || app.window.hoverClose || app.window.trackingLeave);

  // On the progress page the glyphs are inactive and the band drags.
  t.Command(ID_INSTALL);
  t.HoldWorker();
  t.Send(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  EXPECT_FALSE(app.window.hoverMinimize || app.window.hoverClose);
  EXPECT_NE(GetCursor(), hand);
  t.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  EXPECT_EQ(t.moves, y < Px(app, 40) ? 1 : 0);
  EXPECT_EQ(app.page, Page::Progress);
  EXPECT_FALSE(IsIconic(app.window.handle));

  // On the result page the undrawn glyphs react again.
  t.Finish(false, FailureReason::kExtractionFailed);
  t.Send(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  EXPECT_EQ(app.window.hoverMinimize, c.probe.minimize);
  EXPECT_EQ(app.window.hoverClose, c.probe.close);
}

INSTANTIATE_TEST_SUITE_P(Dpi, TitleBands, ::testing::ValuesIn(AllCases()), [](const auto& info) {
  return "dpi" + std::to_string(info.param.dpi) + "_" + info.param.probe.name;
});

TEST(TitleBands, HoverIsPaintedOnTheWelcomePageOnly) {
  TestWindow t;
  ASSERT_TRUE(t.Create(1));
  InstallerApp& app = *t.app;
  const POINT glyph = {Px(app, 563), Px(app, 4)};
  // Read from the window's own rendering, not the screen: a window of another test
  // process may lie over this one and keep its pixels from changing.
  const COLORREF before = RenderFrame(app).At(glyph.x, glyph.y);
  ValidateRect(app.window.handle, nullptr);
  t.MouseMove(563, 4);
  RECT update = {};
  ASSERT_TRUE(GetUpdateRect(app.window.handle, &update, FALSE)) << "the hovered band is painted again";
  EXPECT_TRUE(PtInRect(&update, glyph));
  const COLORREF hovered = RenderFrame(app).At(glyph.x, glyph.y);
  // The close band turns red-tinted over the picture.
  EXPECT_GT(GetRValue(hovered), GetRValue(before) + 40) << std::hex << before << " " << hovered;
}

}  // namespace
}  // namespace tarvendo::test
