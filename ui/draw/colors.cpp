// Colour arithmetic on theme colours (COLORREF) and cover-crop geometry.
#include <algorithm>
#include <cmath>

#include "ui/draw/colors.h"
#include "ui/draw/crossfade.h"
#include "ui/theme.h"

namespace tarvendo {
namespace {

// DeriveAccent's limits: colours below 0.12 saturation count as hueless. Otherwise saturation is
// raised by 0.18 and kept within 0.55..0.88, and lightness is 0.43 on bright samples and 0.62 on
// dark ones.
constexpr double kWashedOutSaturation = 0.12;
constexpr double kSaturationBoost = 0.18;
constexpr double kMinSaturation = 0.55;
constexpr double kMaxSaturation = 0.88;
constexpr double kBrightLuminance = 0.45;
constexpr double kLightnessOnBright = 0.43;
constexpr double kLightnessOnDark = 0.62;

// The value is rounded before clamping: 255.6 becomes 256, then 255.
BYTE ClampChannel(double v) { return static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L)); }

// sRGB channel to linear light, the step before the weighted sum in RelativeLuminance.
double Linearise(BYTE channel) {
  double v = channel / 255.0;
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

}  // namespace

// `t` is clamped to 0..1; 0 gives `a` and 1 gives `b`. Channels 0 and 255 at 0.5 give 127.5, which
// rounds to 128.
COLORREF BlendColor(COLORREF a, COLORREF b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto mix = [t](BYTE x, BYTE y) { return ClampChannel(x * (1.0 - t) + y * t); };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

double RelativeLuminance(COLORREF c) {
  return 0.2126 * Linearise(GetRValue(c)) + 0.7152 * Linearise(GetGValue(c)) + 0.0722 * Linearise(GetBValue(c));
}

// HSL-to-RGB helper: `t` is wrapped once into 0..1, then the channel rises, holds at `q`, falls,
// or stays at `p` by sixth of the hue circle.
double HueToChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 1.0 / 2) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

// Keeps the sample's hue and replaces its saturation and lightness. RGB(200, 100, 50) has hue
// 0.056, saturation 0.6 → 0.78, and luminance 0.22 → lightness 0.62.
COLORREF DeriveAccent(COLORREF sampled) {
  const double r = GetRValue(sampled) / 255.0;
  const double g = GetGValue(sampled) / 255.0;
  const double b = GetBValue(sampled) / 255.0;
  const double hi = std::max({r, g, b});
  const double lo = std::min({r, g, b});
  if (hi == lo) return kBrandBlue;  // grey

  const double range = hi - lo;
  const double lightness = (hi + lo) / 2;
  // `hi` > `lo` ≥ 0 here, so neither denominator is zero.
  const double saturation = lightness > 0.5 ? range / (2 - hi - lo) : range / (hi + lo);
  double sixths;
  if (r == hi) {
    // Adding 6 wraps a negative red-sector hue into 5..6.
    sixths = (g - b) / range + (g < b ? 6 : 0);
  } else if (g == hi) {
    sixths = (b - r) / range + 2;
  } else {
    sixths = (r - g) / range + 4;
  }
  const double hue = sixths / 6;
  if (saturation < kWashedOutSaturation) return kBrandBlue;

  const double s = std::min(std::max(saturation + kSaturationBoost, kMinSaturation), kMaxSaturation);
  const double l = RelativeLuminance(sampled) > kBrightLuminance ? kLightnessOnBright : kLightnessOnDark;
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const double p = 2 * l - q;
  return RGB(ClampChannel(HueToChannel(p, q, hue + 1.0 / 3) * 255), ClampChannel(HueToChannel(p, q, hue) * 255),
             ClampChannel(HueToChannel(p, q, hue - 1.0 / 3) * 255));
}

// Crops the picture's longer side to the target's aspect, centred. A 1600 x 900 picture into 580 x
// 360 (ratio 1.611) keeps 1450 x 900 from x = 75.
SourceRect CoverSourceRect(double imageWidth, double imageHeight, double targetWidth, double targetHeight) {
  const double target = targetWidth / targetHeight;
  const double picture = imageWidth / imageHeight;
  if (picture > target) {
    const double width = target * imageHeight;
    return {(imageWidth - width) / 2, 0, width, imageHeight};
  }
  if (picture < target) {
    const double height = imageWidth / target;
    return {0, (imageHeight - height) / 2, imageWidth, height};
  }
  return {0, 0, imageWidth, imageHeight};
}

// 580 x 360 at zoom 1.02 becomes 591.6 → 592 by 367.2 → 368, placed at (-6, -4) so it overhangs
// evenly.
ZoomRect ZoomedTarget(double w, double h, double zoom) {
  zoom = std::max(zoom, 1.0);
  const double zw = std::ceil(w * zoom);
  const double zh = std::ceil(h * zoom);
  return {(w - zw) / 2, (h - zh) / 2, zw, zh};
}

// Smoothstep: 425 ms gives t = 0.5 and 0.5; the result is 0 before the start and 1 after 850 ms.
double CrossFadeEasing(int elapsedMs) {
  const double t = std::clamp(elapsedMs / static_cast<double>(kCrossFadeMs), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

}  // namespace tarvendo
