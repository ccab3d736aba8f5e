// The progress page's slideshow, driven by timer messages.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui_window/frame_probe.h"
#include "tests/ui_window/harness.h"

namespace tarvendo::test {
namespace {

constexpr int kTicksPerFade = 29;  // 29 x 30 ms = 870 ms >= 850 ms

// Runs one slideshow tick and the cross-fade to its end; returns the picture shown after it.
size_t NextPicture(TestWindow& t) {
  t.Timer(TIMER_SLIDESHOW);
  for (int i = 0; i < kTicksPerFade && t.app->pictures.transitionActive; ++i) t.Timer(TIMER_CROSSFADE);
  return t.app->pictures.currentBackground;
}

struct SlideCase {
  int pictures;
  size_t shownOnEntry;
  bool timerRuns;
  std::vector<size_t> order;  // pictures after successive slideshow ticks
};
// Test names carry the case; ctest shows no raw bytes.
void PrintTo(const SlideCase&, std::ostream* os) { *os << "see name"; }

class Slideshow : public ::testing::TestWithParam<SlideCase> {};

TEST_P(Slideshow, PictureTimerAndOrder) {
  const SlideCase& c = GetParam();
  TestWindow t;
  ASSERT_TRUE(t.Create(c.pictures));
  InstallerApp& app = *t.app;
  ASSERT_EQ(app.pictures.backgrounds.size(), static_cast<size_t>(c.pictures));
  EXPECT_EQ(RenderFrame(app).AtDips(100, 100), kPictureColours[0]) << "the welcome page shows picture 0";

  t.Command(ID_INSTALL);
  t.HoldWorker();
  EXPECT_EQ(app.pictures.currentBackground, c.shownOnEntry);
  EXPECT_EQ(app.pictures.backgroundImage, &app.pictures.backgrounds[c.shownOnEntry]);
  EXPECT_EQ(RenderFrame(app).AtDips(100, 100), kPictureColours[c.shownOnEntry]);
  EXPECT_EQ(TimerRunning(app.window.handle, TIMER_SLIDESHOW, 4500), c.timerRuns);

  std::vector<size_t> order;
  for (size_t i = 0; i < c.order.size(); ++i) order.push_back(NextPicture(t));
  EXPECT_EQ(order, c.order);
  EXPECT_EQ(RenderFrame(app).AtDips(100, 100), kPictureColours[app.pictures.currentBackground]);
  EXPECT_FALSE(TimerRunning(app.window.handle, TIMER_CROSSFADE, 30)) << "the fade timer stops with the fade";
}

INSTANTIATE_TEST_SUITE_P(Pictures, Slideshow,
                         ::testing::Values(SlideCase{1, 0, false, {0, 0}}, SlideCase{2, 1, false, {1, 1}},
                                           SlideCase{3, 1, true, {2, 1, 2, 1}},
                                           SlideCase{5, 1, true, {2, 3, 4, 1, 2}}),
                         [](const auto& info) { return std::to_string(info.param.pictures) + "_pictures"; });

TEST(Slideshow, TickDuringAFadeIsIgnored) {
  TestWindow t;
  ASSERT_TRUE(t.Create(5));
  InstallerApp& app = *t.app;
  t.Command(ID_INSTALL);
  t.HoldWorker();
  t.Timer(TIMER_SLIDESHOW);
  ASSERT_TRUE(app.pictures.transitionActive);
  EXPECT_EQ(app.pictures.nextBackground, 2u);
  EXPECT_TRUE(TimerRunning(app.window.handle, TIMER_CROSSFADE, 30));
  for (int i = 0; i < 10; ++i) t.Timer(TIMER_CROSSFADE);
  EXPECT_EQ(app.pictures.transitionElapsed, 300);
  t.Timer(TIMER_SLIDESHOW);  // ignored: the fade goes on undisturbed
  EXPECT_EQ(app.pictures.nextBackground, 2u);
  EXPECT_EQ(app.pictures.transitionElapsed, 300);
  // Mid-fade the frame mixes the two pictures.
  const COLORREF mixed = RenderFrame(app).AtDips(100, 100);
  EXPECT_NE(mixed, kPictureColours[1]);
  EXPECT_NE(mixed, kPictureColours[2]);
  for (int i = 0; i < 18; ++i) t.Timer(TIMER_CROSSFADE);  // 840 ms: not yet
  EXPECT_TRUE(app.pictures.transitionActive);
  t.Timer(TIMER_CROSSFADE);  // 870 ms
  EXPECT_FALSE(app.pictures.transitionActive);
  EXPECT_EQ(app.pictures.currentBackground, 2u);
  EXPECT_EQ(app.pictures.transitionElapsed, 0);
  // A stray fade tick with no fade only stops its timer.
  SetTimer(app.window.handle, TIMER_CROSSFADE, 30, nullptr);
  t.Timer(TIMER_CROSSFADE);
  EXPECT_EQ(app.pictures.currentBackground, 2u);
  EXPECT_FALSE(TimerRunning(app.window.handle, TIMER_CROSSFADE, 30));
}

TEST(Slideshow, LeavingTheProgressPageStopsEverything) {
  TestWindow t;
  ASSERT_TRUE(t.Create(3));
  InstallerApp& app = *t.app;
  t.Command(ID_INSTALL);
  t.HoldWorker();
  t.Timer(TIMER_SLIDESHOW);
  ASSERT_TRUE(app.pictures.transitionActive);
  t.Finish(false, FailureReason::kExtractionFailed);
  EXPECT_FALSE(app.pictures.transitionActive);
  EXPECT_EQ(app.pictures.transitionElapsed, 0);
  EXPECT_EQ(RunningTimers(app.window.handle), std::vector<UINT_PTR>{});
  t.Timer(TIMER_SLIDESHOW);  // a late tick on the result page starts nothing
  EXPECT_FALSE(app.pictures.transitionActive);
}

}  // namespace
}  // namespace tarvendo::test
