// The colour of a text over a picture: kept where it reads, else the better of white and
// near-black, from the luminance of the picture under the text's box.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/draw/colors.h"
#include "ui/draw/readable_text.h"

namespace tarvendo {
namespace {

constexpr int kW = 200, kH = 60;
constexpr COLORREF kWhiteText = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kTitleDark = RGB(0x1A, 0x1A, 0x1A);
constexpr COLORREF kSubtitleGrey = RGB(0x72, 0x72, 0x72);
constexpr COLORREF kFailureRed = RGB(0xFF, 0x4D, 0x4F);

using Picture = std::vector<uint32_t>;

uint32_t Grey(int v) { return 0xFF000000u | static_cast<uint32_t>(v) * 0x010101u; }

Picture Uniform(uint32_t argb) { return Picture(kW * kH, argb); }

// Left to right from one grey to another.
Picture Gradient(int from, int to) {
  Picture p(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) p[y * kW + x] = Grey(from + (to - from) * x / (kW - 1));
  }
  return p;
}

// A dark photo-like field: a dim blue with a little noise, and 2 % white specks.
Picture DarkWithSpecks() {
  Picture p(kW * kH);
  uint32_t seed = 12345;
  for (size_t i = 0; i < p.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    const int n = static_cast<int>(seed >> 28);  // 0..15
    p[i] = 0xFF000000u | (0x14 + n) << 16 | (0x1C + n) << 8 | (0x30 + n);
    if (i % 50 == 7) p[i] = Grey(255);
  }
  return p;
}

LuminanceSpread Under(const Picture& p) { return LuminanceUnder(p.data(), kW, kH, kW, {0, 0, kW, kH}); }

TEST(ReadableTextColour, KeepsWhatReadsAndOtherwiseTakesTheBetterOfWhiteAndNearBlack) {
  struct Case {
    const char* name;
    Picture picture;
    COLORREF wanted;
    double needed;
    TextFallback fallback;
    COLORREF expected;
  } cases[] = {
      // Dark picture: the dark title and the grey line drown; white and the red title read.
      {"dark, done title", Uniform(Grey(0x18)), kTitleDark, kBoldTitleContrast, TextFallback::WhiteOrDark, kWhiteText},
      {"dark, grey line", Uniform(Grey(0x18)), kSubtitleGrey, kTextContrast, TextFallback::WhiteOrDark, kWhiteText},
      {"dark, failure title", Uniform(Grey(0x18)), kFailureRed, kBoldTitleContrast, TextFallback::WhiteFirst,
       kFailureRed},
      {"dark, white legal line", Uniform(Grey(0x18)), kWhiteText, kTextContrast, TextFallback::WhiteOrDark,
       kWhiteText},
      // The sample picture's blue: the red title reads about 1.5:1 there and turns white.
      {"sample blue, failure title", Uniform(0xFF2F6FD8), kFailureRed, kBoldTitleContrast, TextFallback::WhiteFirst,
       kWhiteText},
      // Light picture: dark texts stay, white turns near-black, the grey line (4.2:1) too.
      {"light, done title", Uniform(0xFFF0F0EC), kTitleDark, kBoldTitleContrast, TextFallback::WhiteOrDark,
       kTitleDark},
      {"light, white legal line", Uniform(0xFFF0F0EC), kWhiteText, kTextContrast, TextFallback::WhiteOrDark,
       kReadableDark},
      {"light, grey line", Uniform(0xFFF0F0EC), kSubtitleGrey, kTextContrast, TextFallback::WhiteOrDark,
       kReadableDark},
      // White would not read on it at all: the failure title takes near-black there.
      {"light, failure title", Uniform(0xFFF0F0EC), kFailureRed, kBoldTitleContrast, TextFallback::WhiteFirst,
       kReadableDark},
      // Mid-grey: the dark title reaches 3:1 and stays; for the grey line nothing reaches
      // 4.5:1 and white (4.48:1) beats near-black (3.9:1).
      {"mid grey, done title", Uniform(Grey(0x77)), kTitleDark, kBoldTitleContrast, TextFallback::WhiteOrDark,
       kTitleDark},
      {"mid grey, grey line", Uniform(Grey(0x77)), kSubtitleGrey, kTextContrast, TextFallback::WhiteOrDark,
       kWhiteText},
      // Gradients: the text must read against the end it stands out from least.
      {"dark gradient, grey line", Gradient(0x00, 0x60), kSubtitleGrey, kTextContrast, TextFallback::WhiteOrDark,
       kWhiteText},
      {"light gradient, white line", Gradient(0xA0, 0xFF), kWhiteText, kTextContrast, TextFallback::WhiteOrDark,
       kReadableDark},
      {"light gradient, done title", Gradient(0xA0, 0xFF), kTitleDark, kBoldTitleContrast, TextFallback::WhiteOrDark,
       kTitleDark},
      // A few highlights do not turn a white text dark on a dark picture.
      {"dark with specks, white line", DarkWithSpecks(), kWhiteText, kTextContrast, TextFallback::WhiteOrDark,
       kWhiteText},
  };
  for (const Case& c : cases) {
    const LuminanceSpread under = Under(c.picture);
    const COLORREF chosen = ReadableTextColour(under, c.wanted, c.needed, c.fallback);
    EXPECT_EQ(chosen, c.expected) << c.name << ": chose " << std::hex << chosen;
    // Whatever is chosen reads at least as well as what was wanted.
    EXPECT_GE(WorstContrast(chosen, under), WorstContrast(c.wanted, under) - 1e-9) << c.name;
  }
}

TEST(ReadableTextColour, ContrastIsMeasuredAgainstTheWorstPartOfTheBox) {
  // #777 under the grey line's 4.5:1: white 4.48:1, near-black 3.89:1 (the WCAG formula).
  const LuminanceSpread grey = Under(Uniform(Grey(0x77)));
  EXPECT_NEAR(WorstContrast(kWhiteText, grey), 4.48, 0.01);
  EXPECT_NEAR(WorstContrast(kReadableDark, grey), 3.89, 0.01);
  // A text as light as part of the picture under it has nothing to stand out from there.
  const LuminanceSpread gradient = Under(Gradient(0x00, 0xFF));
  EXPECT_DOUBLE_EQ(WorstContrast(kSubtitleGrey, gradient), 1.0);
  EXPECT_LT(gradient.low, 0.01);
  EXPECT_GT(gradient.high, 0.8);
}

TEST(LuminanceUnder, ReadsOnlyTheBoxClippedToThePicture) {
  // Left half black, right half white.
  Picture split(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) split[y * kW + x] = Grey(x < kW / 2 ? 0 : 255);
  }
  struct Case {
    PixelBox box;
    double low, high;
  } cases[] = {
      {{0, 0, kW / 2, kH}, 0, 0},              // black half only
      {{kW / 2, 10, kW / 2, 20}, 1, 1},        // white half only
      {{kW / 2 + 20, -50, 500, 500}, 1, 1},    // reaching past the edges: clipped
      {{kW / 4, 0, kW / 2, kH}, 0, 1},         // across the split
  };
  for (const Case& c : cases) {
    const LuminanceSpread s = LuminanceUnder(split.data(), kW, kH, kW, c.box);
    EXPECT_NEAR(s.low, c.low, 1e-6) << c.box.x << "," << c.box.y;
    EXPECT_NEAR(s.high, c.high, 1e-6) << c.box.x << "," << c.box.y;
  }
  // A row stride wider than the picture: the padding is never read.
  constexpr int kStride = kW + 8;
  Picture padded(kStride * kH, Grey(255));
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) padded[y * kStride + x] = Grey(0);
  }
  EXPECT_NEAR(LuminanceUnder(padded.data(), kW, kH, kStride, {0, 0, kW, kH}).high, 0, 1e-9);
}

}  // namespace
}  // namespace tarvendo
