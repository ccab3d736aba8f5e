// Colour arithmetic and the geometry of cover, zoom and DIP conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/ui_draw/test_support.h"
#include "ui/draw/assets.h"
#include "ui/draw/colors.h"
#include "ui/draw/crossfade.h"
#include "ui/draw/draw.h"
#include "ui/window/frame.h"

namespace tarvendo {
namespace {

// The standard blue that DeriveAccent returns when a picture gives it too little colour to work
// from; the sweep below uses it to recognise that case.
constexpr COLORREF kFallback = RGB(0x16, 0x77, 0xFF);

// Holds only what the tests check: h stays 0 because ToHsl never computes hue.
struct Hsl {
  double h, s, l;
};
// Converts to HSL lightness and saturation; for example RGB(0x5C, 0xE0, 0x96) gives hi 224/255 and
// lo 92/255, so l is about 0.62 and s is 0.518 / 0.761, about 0.68.
Hsl ToHsl(COLORREF c) {
  const double r = GetRValue(c) / 255.0, g = GetGValue(c) / 255.0, b = GetBValue(c) / 255.0;
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  const double l = (hi + lo) / 2;
  // Equal channels mean grey, which has zero saturation; returning here also keeps black (hi + lo
  // = 0) out of the division below.
  if (hi == lo) return {0, 0, l};
  const double s = l > 0.5 ? (hi - lo) / (2 - hi - lo) : (hi - lo) / (hi + lo);
  return {0, s, l};
}

// The cases pin each channel to a + (b - a) * t rounded half up, with t clamped to 0..1; for
// example 0x77 + (0xD2 - 0x77) * 0.8 = 191.8, which becomes 192.
TEST(BlendColor, ClampsTAndRoundsEachChannel) {
  struct Case {
    COLORREF a, b;
    double t;
    COLORREF expected;
  } cases[] = {
      {RGB(0, 0, 0), RGB(255, 255, 255), 0.5, RGB(128, 128, 128)},   // 127.5 rounds away from zero
      {RGB(10, 20, 30), RGB(11, 21, 31), 0.5, RGB(11, 21, 31)},       // every .5 goes up
      {RGB(0x16, 0x77, 0xFF), RGB(0x08, 0xD2, 0xFF), 0.8, RGB(11, 192, 255)},
      {RGB(200, 100, 50), RGB(0, 0, 0), -3.0, RGB(200, 100, 50)},     // t below 0 is 0
      {RGB(200, 100, 50), RGB(1, 2, 3), 7.0, RGB(1, 2, 3)},           // t above 1 is 1
      {RGB(255, 0, 0), RGB(0, 0, 255), 0.25, RGB(191, 0, 64)},        // channels kept apart
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlendColor(c.a, c.b, c.t), c.expected) << "t=" << c.t;
  }
}

// Weights 0.2126, 0.7152 and 0.0722 sum to 1, so a grey's luminance is its linearised channel:
// 128/255 gives ((0.502 + 0.055) / 1.055)^2.4, about 0.2159.
TEST(RelativeLuminance, FollowsTheWcagCurve) {
  EXPECT_DOUBLE_EQ(RelativeLuminance(RGB(0, 0, 0)), 0.0);
  EXPECT_NEAR(RelativeLuminance(RGB(255, 255, 255)), 1.0, 1e-12);
  EXPECT_NEAR(RelativeLuminance(RGB(255, 0, 0)), 0.2126, 1e-12);
  EXPECT_NEAR(RelativeLuminance(RGB(0, 0, 255)), 0.0722, 1e-12);
  // 10/255 lies on the linear part, 128/255 on the power part.
  EXPECT_NEAR(RelativeLuminance(RGB(0, 10, 0)), 0.7152 * (10 / 255.0) / 12.92, 1e-12);
  EXPECT_NEAR(RelativeLuminance(RGB(128, 128, 128)), 0.2158605, 1e-6);
}

// RGB(200, 190, 195) has saturation near 0.083, below the 0.12 bound the sweep below uses, so it
// counts as washed out like the pure greys.
TEST(DeriveAccent, GreyAndWashedOutPicturesGiveTheStandardBlue) {
  for (COLORREF c : {RGB(128, 128, 128), RGB(0, 0, 0), RGB(255, 255, 255), RGB(200, 190, 195)}) {
    EXPECT_EQ(DeriveAccent(c), kFallback);
  }
}

TEST(DeriveAccent, ExactValues) {
  struct Case {
    COLORREF in, out;
  } cases[] = {
      {RGB(0x2E, 0x8B, 0x57), RGB(0x5C, 0xE0, 0x96)},  // dark green: lightness 0.62
      {RGB(0xF0, 0xE0, 0x40), RGB(0xCE, 0xBD, 0x0D)},  // bright yellow: lightness 0.43, saturation capped
      {RGB(0x20, 0x30, 0x60), RGB(0x5C, 0x7D, 0xE0)},  // dark blue
      {RGB(0xC0, 0x30, 0x20), RGB(0xF3, 0x5A, 0x49)},  // red, hue near 0
      {RGB(150, 120, 110), RGB(0xD3, 0x83, 0x69)},     // dull: saturation raised to 0.55
      {RGB(230, 215, 205), RGB(0xAA, 0x62, 0x31)},     // bright and dull
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeriveAccent(c.in), c.out) << std::hex << c.in;
  }
}

// Samples 6 red × 6 green × 16 blue levels, 576 colours in all.
TEST(DeriveAccent, LightnessFollowsBrightnessAndSaturationStaysInRange) {
  for (int r = 0; r < 256; r += 51) {
    for (int g = 0; g < 256; g += 51) {
      for (int b = 0; b < 256; b += 17) {
        const COLORREF in = RGB(r, g, b);
        const COLORREF out = DeriveAccent(in);
        // Skips only inputs the grey rule covers; a fallback returned for a saturated input still
        // goes through the checks and fails them.
        if (out == kFallback && ToHsl(in).s < 0.12) continue;
        const Hsl hsl = ToHsl(out);
        // Bright inputs (luminance above 0.45) get a darker accent at lightness 0.43, and dark
        // ones get a lighter accent at 0.62.
        const double expectedL = RelativeLuminance(in) > 0.45 ? 0.43 : 0.62;
        // One 8-bit step of rounding moves lightness and saturation a little.
        EXPECT_NEAR(hsl.l, expectedL, 0.01) << r << "," << g << "," << b;
        EXPECT_GE(hsl.s, 0.55 - 0.02) << r << "," << g << "," << b;
        EXPECT_LE(hsl.s, 0.88 + 0.02) << r << "," << g << "," << b;
      }
    }
  }
}

// With p and q fixed, hue below 1/6 rises from p to q, up to 1/2 stays at q, up to 2/3 falls back
// to p, and stays at p after that.
TEST(HueToChannel, WrapsAndFollowsTheFourSegments) {
  const double p = 0.2, q = 0.8;
  EXPECT_NEAR(HueToChannel(p, q, 0.1), p + (q - p) * 6 * 0.1, 1e-12);
  EXPECT_DOUBLE_EQ(HueToChannel(p, q, 0.3), q);
  EXPECT_NEAR(HueToChannel(p, q, 0.6), p + (q - p) * (2.0 / 3 - 0.6) * 6, 1e-12);
  EXPECT_DOUBLE_EQ(HueToChannel(p, q, 0.9), p);
  // -0.9 wraps to 0.1 by adding 1, and 1.3 below wraps to 0.3 by subtracting 1.
  EXPECT_NEAR(HueToChannel(p, q, -0.9), HueToChannel(p, q, 0.1), 1e-12);
  EXPECT_DOUBLE_EQ(HueToChannel(p, q, 1.3), HueToChannel(p, q, 0.3));
}

// For the wider case, the 580:360 aspect applied to a height of 1000 gives a width of 1611.1, so x
// is (2000 - 1611.1) / 2, about 194.4.
TEST(CoverSourceRect, CropsEvenlyFromTheLongerSide) {
  struct Case {
    double iw, ih, tw, th;
    SourceRect expected;
  } cases[] = {
      {2000, 1000, 580, 360, {(2000 - 580.0 / 360 * 1000) / 2, 0, 580.0 / 360 * 1000, 1000}},  // wider
      {1000, 2000, 580, 360, {0, (2000 - 1000 * 360.0 / 580) / 2, 1000, 1000 * 360.0 / 580}},  // taller
      {1160, 720, 580, 360, {0, 0, 1160, 720}},                                                // equal
      {1792, 1104, 580, 260, {0, (1104 - 1792 * 260.0 / 580) / 2, 1792, 1792 * 260.0 / 580}},  // progress band
  };
  for (const Case& c : cases) {
    const SourceRect r = CoverSourceRect(c.iw, c.ih, c.tw, c.th);
    EXPECT_NEAR(r.x, c.expected.x, 1e-9);
    EXPECT_NEAR(r.y, c.expected.y, 1e-9);
    EXPECT_NEAR(r.width, c.expected.width, 1e-9);
    EXPECT_NEAR(r.height, c.expected.height, 1e-9);
    // The crop keeps the target's aspect and stays centred inside the picture.
    EXPECT_NEAR(r.width / r.height, c.tw / c.th, 1e-9);
    EXPECT_NEAR(r.x * 2 + r.width, c.iw, 1e-9);
    EXPECT_NEAR(r.y * 2 + r.height, c.ih, 1e-9);
  }
}

// Width is w × zoom rounded up and x is half the growth, negative; 580 × 1.02 = 591.6 becomes 592,
// so x = (580 - 592) / 2 = -6.
TEST(ZoomedTarget, RoundsUpAndCentres) {
  struct Case {
    double w, h, zoom;
    ZoomRect expected;
  } cases[] = {
      {580, 260, 1.0, {0, 0, 580, 260}},
      {580, 260, 1.02, {-6, -3, 592, 266}},          // 591.6 and 265.2 round up
      {580, 360, 1.008, {-2.5, -1.5, 585, 363}},     // 584.64 and 362.88
      {580, 360, 0.5, {0, 0, 580, 360}},             // below 1 counts as 1
      {100, 50, 1.5, {-25, -12.5, 150, 75}},
  };
  for (const Case& c : cases) {
    const ZoomRect r = ZoomedTarget(c.w, c.h, c.zoom);
    EXPECT_DOUBLE_EQ(r.x, c.expected.x) << c.zoom;
    EXPECT_DOUBLE_EQ(r.y, c.expected.y) << c.zoom;
    EXPECT_DOUBLE_EQ(r.width, c.expected.width) << c.zoom;
    EXPECT_DOUBLE_EQ(r.height, c.expected.height) << c.zoom;
  }
}

// Eases as 3t² - 2t³ with t = ms / 850 clamped to 0..1, so times before 0 or past 850 stay at the
// ends.
TEST(CrossFadeEasing, SmoothstepOver850Milliseconds) {
  EXPECT_DOUBLE_EQ(CrossFadeEasing(-30), 0.0);
  EXPECT_DOUBLE_EQ(CrossFadeEasing(0), 0.0);
  EXPECT_DOUBLE_EQ(CrossFadeEasing(425), 0.5);
  EXPECT_NEAR(CrossFadeEasing(85), 0.028, 1e-12);  // t = 0.1: 0.01 * 2.8
  EXPECT_DOUBLE_EQ(CrossFadeEasing(850), 1.0);
  EXPECT_DOUBLE_EQ(CrossFadeEasing(900), 1.0);
}

TEST(Px, RoundsHalfAwayFromZeroAtScaleOneAndAHalf) {
  InstallerConfig config;
  InstallerApp app(GetModuleHandleW(nullptr), config);
  // At 144 DPI one DIP is 1.5 pixels.
  test::SetDpi(app, 144);
  EXPECT_EQ(Px(app, 580), 870);
  EXPECT_EQ(Px(app, 360), 540);
  EXPECT_EQ(Px(app, 14), 21);
  EXPECT_EQ(Px(app, 1), 2);   // 1.5
  EXPECT_EQ(Px(app, 3), 5);   // 4.5
  EXPECT_EQ(Px(app, 7), 11);  // 10.5
  // Half away from zero holds on the negative side too: -1.5 becomes -2, not -1.
  EXPECT_EQ(Px(app, -1), -2);
  // A rectangle's corners convert one by one: 7..8 becomes 11..12, one pixel wide.
  EXPECT_EQ(Px(app, 8) - Px(app, 7), 1);
}

}  // namespace
}  // namespace tarvendo
