// Pictures prepared after the first paint: the first frame is whole, slides arrive in order,
// a slide whose turn comes before it is ready is waited for, never shown half-made, and a
// new scale prepares every picture again while the band goes on showing the old ones.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/ui_window/frame_probe.h"
#include "tests/ui_window/harness.h"
#include "ui/window/frame.h"
#include "ui/window/main_window.h"
#include "ui/pages/pages.h"
#include "ui/pages/widgets.h"
#include "ui/draw/picture_preparation.h"
#include "ui/window/window_rules.h"

namespace tarvendo::test {
namespace {

constexpr int kTicksPerFade = 29;  // 29 x 30 ms = 870 ms >= 850 ms
constexpr int32_t kMissingPicture = 299;

COLORREF ColourOf(int32_t resourceId) { return kPictureColours[resourceId - kFirstBackgroundId]; }

TEST(SlideTurn, WaitsForPicturesStillBeingPrepared) {
  struct Case {
    size_t wanted, ready, expected;
    SlideTurn turn;
  } cases[] = {
      {1, 1, 5, {1, false}},  // the progress page's first slide, nothing prepared yet
      {1, 2, 5, {1, true}},
      {3, 3, 5, {3, false}},  // its turn came one step early
      {4, 5, 5, {4, true}},
      {5, 5, 5, {1, true}},   // past the end: back to picture 1
      {5, 3, 5, {1, true}},   // wrapping lands on a picture that is there
      {2, 2, 2, {1, true}},   // a failed picture shrank the list under the turn
      {1, 1, 1, {0, true}},   // one picture: nothing to move to
      {0, 0, 0, {0, false}},  // no picture at all is never "ready"
  };
  for (const Case& c : cases) {
    const SlideTurn turn = ResolveSlideTurn(c.wanted, c.ready, c.expected);
    EXPECT_EQ(turn.picture, c.turn.picture) << c.wanted << " " << c.ready << "/" << c.expected;
    EXPECT_EQ(turn.ready, c.turn.ready) << c.wanted << " " << c.ready << "/" << c.expected;
  }
}

// Steps of a script: 'P' prepares the next picture and delivers its message, 'T' is one
// slideshow tick; each step then lets a fade that started run to its end.
struct PendingCase {
  const char* name;
  std::vector<int32_t> pictures;
  int preparedBeforeInstall;
  int32_t shownOnEntry;
  std::string steps;
  std::vector<int32_t> shownAfterEachStep;
};
void PrintTo(const PendingCase& c, std::ostream* os) { *os << c.name; }

class PendingSlides : public ::testing::TestWithParam<PendingCase> {};

int32_t PictureShown(InstallerApp& app, const std::vector<int32_t>& candidates) {
  const COLORREF colour = RenderFrame(app).AtDips(100, 100);
  for (int32_t candidate : candidates) {
    if (candidate != kMissingPicture && ColourOf(candidate) == colour) return candidate;
  }
  return 0;
}

TEST_P(PendingSlides, ShownOnlyWhenReadyAndInTurn) {
  const PendingCase& c = GetParam();
  TestWindow t;
  t.config.backgroundResourceIds = c.pictures;
  ASSERT_TRUE(t.CreateAsConfigured(96));
  InstallerApp& app = *t.app;
  // Back to the state right after the first paint, with the preparation driven by hand.
  PlanPicturePreparation(app);
  ASSERT_EQ(app.pictures.backgrounds.size(), 1u);
  for (int i = 0; i < c.preparedBeforeInstall; ++i) ASSERT_TRUE(PrepareNextPicture(app));
  Pump();

  const auto fadeToEnd = [&] {
    for (int i = 0; i < kTicksPerFade && app.pictures.transitionActive; ++i) t.Timer(TIMER_CROSSFADE);
  };
  t.Command(ID_INSTALL);
  t.HoldWorker();
  EXPECT_EQ(RenderFrame(app).AtDips(100, 100), ColourOf(c.shownOnEntry));
  EXPECT_FALSE(app.pictures.transitionActive);

  std::vector<int32_t> shown;
  for (char step : c.steps) {
    if (step == 'P') {
      ASSERT_TRUE(PrepareNextPicture(app));
      Pump();
    } else {
      t.Timer(TIMER_SLIDESHOW);
    }
    fadeToEnd();
    const int32_t id = PictureShown(app, c.pictures);
    EXPECT_NE(id, 0) << "step " << shown.size() << ": the band shows no whole picture";
    shown.push_back(id);
    ASSERT_LT(app.pictures.currentBackground, app.pictures.backgrounds.size());
    EXPECT_EQ(app.pictures.backgroundImage, &app.pictures.backgrounds[app.pictures.currentBackground]);
  }
  EXPECT_EQ(shown, c.shownAfterEachStep);
  EXPECT_EQ(app.pictures.waitingSlide, kNoSlide) << "every picture came in the end";
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, PendingSlides,
    ::testing::Values(
        // Nothing prepared yet: picture 0 stays, each slide comes as soon as it is ready.
        PendingCase{"three_none_ready", {211, 212, 213}, 0, 211, "TPTPT", {211, 212, 212, 213, 212}},
        // Prepared ahead of their turn: a ready slide still waits for its turn.
        PendingCase{"five_two_ready", {211, 212, 213, 214, 215}, 2, 212, "TTPPTT", {213, 213, 214, 214, 215, 212}},
        // Two pictures run no slideshow; the second replaces the first once it is ready.
        PendingCase{"two_none_ready", {211, 212}, 0, 211, "TPT", {211, 212, 212}},
        // A picture that does not decode drops out; the next one takes its turn.
        PendingCase{"missing_one", {211, kMissingPicture, 212, 213}, 0, 211, "PPTPT", {211, 212, 212, 213, 212}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PendingSlides, DotsCountPicturesStillBeingPrepared) {
  TestWindow t;
  t.config.backgroundResourceIds = {211, 212, 213, 214, 215};
  ASSERT_TRUE(t.CreateAsConfigured(96));
  InstallerApp& app = *t.app;
  PlanPicturePreparation(app);
  EXPECT_EQ(ExpectedPictureCount(app), 5u);
  t.Command(ID_INSTALL);
  t.HoldWorker();
  EXPECT_TRUE(TimerRunning(app.window.handle, TIMER_SLIDESHOW, 4500)) << "the slideshow counts pending slides";
  // Four dots (slides 1..4) from the start: the last dot's spot is white-ish, not picture.
  const double left = SlideDotsLeft(580, 4);
  const COLORREF lastDot = RenderFrame(app).AtDips(left + 3 * 16 + 3.5, 235.5);
  EXPECT_GT(GetRValue(lastDot), 0x80) << std::hex << lastDot;
}

// A new scale while the slideshow runs and slides are still on their way: every picture
// is made again, the band never leaves the slide it shows, and the slides still to come
// arrive once, made for the new scale.
TEST(PendingSlides, NewScalePreparesEveryPictureAgainWithoutLeavingTheSlideShown) {
  TestWindow t;
  t.config.backgroundResourceIds = {211, 212, 213, 214, 215};
  ASSERT_TRUE(t.CreateAsConfigured(96));
  InstallerApp& app = *t.app;
  PlanPicturePreparation(app);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(PrepareNextPicture(app));  // 212 and 213; 214, 215 to come
  Pump();
  t.Command(ID_INSTALL);
  t.HoldWorker();
  t.Timer(TIMER_SLIDESHOW);
  for (int i = 0; i < kTicksPerFade && app.pictures.transitionActive; ++i) t.Timer(TIMER_CROSSFADE);
  ASSERT_EQ(app.pictures.currentBackground, 2u);
  std::vector<Gdiplus::GpImage*> before;
  for (const OwnedImage& picture : app.pictures.backgrounds) before.push_back(picture.native);

  app.window.scale = 1.5;
  RescalePictures(app);
  EXPECT_EQ(PictureShown(app, t.config.backgroundResourceIds), 213) << "the old copy stays on show";
  EXPECT_EQ(ExpectedPictureCount(app), 5u) << "the slides still to come are still counted";
  ASSERT_TRUE(PumpUntil([&] {
    return app.pictures.backgrounds.size() == 5 && app.pictures.preparation &&
           app.pictures.preparation->adopted == app.pictures.preparation->count;
  }));
  EXPECT_EQ(app.pictures.currentBackground, 2u);
  EXPECT_EQ(app.pictures.backgroundImage, &app.pictures.backgrounds[2]);
  EXPECT_EQ(PictureShown(app, t.config.backgroundResourceIds), 213);
  ASSERT_EQ(app.pictures.backgroundIds, t.config.backgroundResourceIds) << "each slide once, in order";
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_NE(app.pictures.backgrounds[i].native, before[i]) << "made again: " << i;
  for (size_t i = 0; i < app.pictures.backgrounds.size(); ++i) {
    Gdiplus::ARGB pixel = 0;
    ASSERT_EQ(gp::GdipBitmapGetPixel(static_cast<Gdiplus::GpBitmap*>(app.pictures.backgrounds[i].native), 1, 1, &pixel),
              Gdiplus::Ok);
    EXPECT_EQ(RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF), kPictureColours[i]) << "picture " << i;
  }
  // The show goes on from where it was.
  t.Timer(TIMER_SLIDESHOW);
  for (int i = 0; i < kTicksPerFade && app.pictures.transitionActive; ++i) t.Timer(TIMER_CROSSFADE);
  EXPECT_EQ(PictureShown(app, t.config.backgroundResourceIds), 214);
}

// Pixels of a window's current surface (what was last painted), on a grid.
std::vector<COLORREF> Surface(HWND window, int stepPx) {
  RECT rc;
  GetClientRect(window, &rc);
  std::vector<COLORREF> pixels;
  HDC dc = GetDC(window);
  for (int y = stepPx / 2; y < rc.bottom; y += stepPx) {
    for (int x = stepPx / 2; x < rc.right; x += stepPx) pixels.push_back(GetPixel(dc, x, y));
  }
  ReleaseDC(window, dc);
  return pixels;
}

// Index of the first pixel where two surfaces differ, for the failure message.
size_t FirstDifference(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

TEST(FirstFrame, IsWholeBeforeTheSlidesAreReadyAndSlidesArriveInOrder) {
  // The pointer away from the window: a hovered glyph or button would change the later frame.
  ASSERT_TRUE(SetCursorPos(0, 0));
  TestWindow t;
  t.config.backgroundResourceIds = {211, 212, 213, 214, 215};
  t.app = std::make_unique<InstallerApp>(GetModuleHandleW(nullptr), t.config);
  t.app->window.forcedDpi = 96;
  t.app->run.elevated = false;
  ASSERT_TRUE(CreateMainWindow(*t.app));
  InstallerApp& app = *t.app;
  // Nothing pumped yet: this is what the first paint left in the window and its controls.
  EXPECT_EQ(ExpectedPictureCount(app), 5u);
  const std::vector<COLORREF> page = Surface(app.window.handle, 16);
  const std::vector<COLORREF> button = Surface(app.welcome.installButton, 4);
  {
    HDC dc = GetDC(app.window.handle);
    EXPECT_EQ(GetPixel(dc, 100, 100), ColourOf(211)) << "picture 0 is in the first frame";
    ReleaseDC(app.window.handle, dc);
  }
  RECT buttonRect;
  GetClientRect(app.welcome.installButton, &buttonRect);
  HDC buttonDc = GetDC(app.welcome.installButton);
  const COLORREF face = GetPixel(buttonDc, buttonRect.right / 2, buttonRect.bottom / 2);
  ReleaseDC(app.welcome.installButton, buttonDc);
  EXPECT_NE(face, ColourOf(211)) << "the Install button is painted in the first frame";

  ASSERT_TRUE(PumpUntil([&] { return app.pictures.backgrounds.size() == 5; })) << app.pictures.backgrounds.size();
  for (size_t i = 0; i < app.pictures.backgrounds.size(); ++i) {
    Gdiplus::ARGB pixel = 0;
    ASSERT_EQ(gp::GdipBitmapGetPixel(static_cast<Gdiplus::GpBitmap*>(app.pictures.backgrounds[i].native), 1, 1, &pixel),
              Gdiplus::Ok);
    EXPECT_EQ(RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF), kPictureColours[i]) << "picture " << i;
  }
  EXPECT_EQ(app.pictures.backgroundImage, &app.pictures.backgrounds.front());
  // Once everything is prepared and painted again, the welcome page is what the first frame was.
  RedrawWindow(app.window.handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const std::vector<COLORREF> pageLater = Surface(app.window.handle, 16);
  const std::vector<COLORREF> buttonLater = Surface(app.welcome.installButton, 4);
  EXPECT_TRUE(pageLater == page) << "first difference at grid point " << FirstDifference(pageLater, page);
  EXPECT_TRUE(buttonLater == button) << "first difference at grid point " << FirstDifference(buttonLater, button);
}

// The first frame goes on screen in one copy composed before the window shows; the window
// and its controls then paint themselves as always. The two must be the same picture to
// the pixel, or the window would change under the person's eyes right after it appears.
TEST(FirstFrame, ComposedWholeIsWhatTheWindowPaints) {
  ASSERT_TRUE(SetCursorPos(0, 0));
  const struct {
    const wchar_t* setting;
    const char* name;
  } languages[] = {{L"en", "en"}, {L"ar", "ar"}, {L"ru", "ru"}};
  for (const auto& language : languages) {
    for (int dpi : {96, 144}) {
      SCOPED_TRACE(testing::Message() << language.name << " " << dpi << " DPI");
      TestWindow t;
      t.config.language = language.setting;
      ASSERT_TRUE(t.Create(1, dpi));
      InstallerApp& app = *t.app;
      // Composed while the window is hidden, as at start-up.
      ShowWindow(app.window.handle, SW_HIDE);
      WholeWindowFrame frame;
      ASSERT_TRUE(ComposeWholeWindow(
          app, app.window.handle, [&app](DrawContext& ctx, int w, int h) { DrawCurrentPage(ctx, app, w, h); },
          [&app](const DRAWITEMSTRUCT& item) { PaintControl(app, item); }, FirstFrameFaces(app), frame));
      ShowWindow(app.window.handle, SW_SHOWNORMAL);
      RedrawWindow(app.window.handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

      RECT client;
      GetClientRect(app.window.handle, &client);
      ASSERT_EQ(frame.width, client.right);
      ASSERT_EQ(frame.height, client.bottom);
      // The window's surface with its controls, and the composed frame, both as 32-bit rows.
      DibCanvas painted(client.right, client.bottom), composed(client.right, client.bottom);
      HDC window = GetDCEx(app.window.handle, nullptr, DCX_CACHE);
      BitBlt(painted.dc(), 0, 0, client.right, client.bottom, window, 0, 0, SRCCOPY);
      ReleaseDC(app.window.handle, window);
      {
        HDC memory = CreateCompatibleDC(composed.dc());
        HGDIOBJ old = SelectObject(memory, frame.bitmap.get());
        BitBlt(composed.dc(), 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
      }
      const DWORD* a = painted.bits();
      const DWORD* b = composed.bits();
      const size_t count = static_cast<size_t>(client.right) * client.bottom;
      size_t differing = 0, first = 0;
      for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i] && differing++ == 0) first = i;
      }
      EXPECT_EQ(differing, 0u) << "first at " << first % client.right << "," << first / client.right << ": painted "
                               << std::hex << a[first] << " composed " << b[first];
    }
  }
}

}  // namespace
}  // namespace tarvendo::test
