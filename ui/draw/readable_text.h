#pragma once
// The colour a text is drawn in over a picture: the design's colour where it reads, else the
// one of white and near-black that reads better. Plain values in, plain values out.
#include <windows.h>

#include <cstdint>

namespace tarvendo {

// Contrast a text needs with what lies under it: body text, and large bold titles.
constexpr double kTextContrast = 4.5;
constexpr double kBoldTitleContrast = 3.0;
constexpr COLORREF kReadableDark = RGB(0x1A, 0x1A, 0x1A);

// Relative luminance of the darker and the lighter part of the picture under a box. A few
// stray pixels (a highlight, a speck) are left out: a text is read against its surroundings.
struct LuminanceSpread {
  double low = 1, high = 1;
};

// What a wanted colour may turn into when it does not read.
enum class TextFallback {
  WhiteOrDark,  // whichever reads better
  // The failure title: near-black would hide that it failed (the red badge still says so),
  // so white; only where white reads worse than the red itself does the better of all win.
  WhiteFirst,
};

struct PixelBox {
  int x = 0, y = 0, width = 0, height = 0;
};

// The spread under `box` of a picture of 0xAARRGGBB pixels (alpha ignored), `stride` pixels a row.
LuminanceSpread LuminanceUnder(const uint32_t* pixels, int width, int height, int stride, PixelBox box);

// WCAG contrast of `text` with the part of the spread it stands out from least.
double WorstContrast(COLORREF text, LuminanceSpread under);

COLORREF ReadableTextColour(LuminanceSpread under, COLORREF wanted, double needed, TextFallback fallback);

}  // namespace tarvendo
