/*
 * Measures how light the picture is under a text box and picks a text colour that meets a contrast
 * ratio against it. LuminanceUnder samples the box on a grid and keeps the 5th and 95th
 * percentiles of luminance; WorstContrast rates a colour against that spread, and
 * ReadableTextColour uses it to keep the wanted colour or to switch to white or kReadableDark.
 */
#include "ui/draw/readable_text.h"

#include <algorithm>
#include <vector>

#include "ui/draw/colors.h"

namespace tarvendo {
namespace {

// About 4000 samples whatever the box's size: enough for the percentiles, cheap at any scale.
constexpr int kSampleBudget = 4096;
// Share of the samples left out at each end.
constexpr double kOutlierShare = 0.05;
constexpr double kFlare = 0.05;  // the contrast formula's allowance for viewing flare

// From 1 (equal luminance) to 21 (black on white), whichever argument is the lighter.
double Contrast(double a, double b) { return (std::max(a, b) + kFlare) / (std::min(a, b) + kFlare); }

}  // namespace

LuminanceSpread LuminanceUnder(const uint32_t* pixels, int width, int height, int stride, PixelBox box) {
  const int left = std::clamp(box.x, 0, width), top = std::clamp(box.y, 0, height);
  const int right = std::clamp(box.x + box.width, 0, width), bottom = std::clamp(box.y + box.height, 0, height);
  // A box that is empty or lies off the picture gives the default spread {1, 1}.
  if (!pixels || right <= left || bottom <= top) return {};
  const int64_t area = static_cast<int64_t>(right - left) * (bottom - top);
  int step = 1;
  while (area / (static_cast<int64_t>(step) * step) > kSampleBudget) ++step;
  std::vector<double> samples;
  samples.reserve(static_cast<size_t>(kSampleBudget) + 1);
  for (int y = top; y < bottom; y += step) {
    for (int x = left; x < right; x += step) {
      const uint32_t p = pixels[static_cast<size_t>(y) * stride + x];
      samples.push_back(RelativeLuminance(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF)));
    }
  }
  std::sort(samples.begin(), samples.end());
  // With 2278 samples cut is 113, so low is samples[113] and high is samples[2164].
  const size_t cut = static_cast<size_t>(static_cast<double>(samples.size()) * kOutlierShare);
  return {samples[cut], samples[samples.size() - 1 - cut]};
}

double WorstContrast(COLORREF text, LuminanceSpread under) {
  const double t = RelativeLuminance(text);
  if (t >= under.high) return Contrast(t, under.high);
  if (t <= under.low) return Contrast(t, under.low);
  return 1;  // some of the picture is as light as the text itself
}

COLORREF ReadableTextColour(LuminanceSpread under, COLORREF wanted, double needed, TextFallback fallback) {
  if (WorstContrast(wanted, under) >= needed) return wanted;
  constexpr COLORREF white = RGB(0xFF, 0xFF, 0xFF);
  const double whiteContrast = WorstContrast(white, under);
  if (fallback == TextFallback::WhiteFirst && whiteContrast >= needed) return white;
  // On a tie white wins.
  const COLORREF better = whiteContrast >= WorstContrast(kReadableDark, under) ? white : kReadableDark;
  if (fallback == TextFallback::WhiteFirst && WorstContrast(wanted, under) > WorstContrast(better, under)) return wanted;
  return better;
}

}  // namespace tarvendo
