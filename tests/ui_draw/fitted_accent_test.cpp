// The packer's fitted picture gives the window the accent the original gives it: both go
// through the window's own decode, prescale and strip sample, and the two accents are
// compared by their CIEDE2000 distance.
#include <gtest/gtest.h>

#include <shlwapi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "picture_fit.h"
#include "stb_codecs.h"
#include "tests/ui_draw/test_support.h"
#include "ui/draw/assets.h"
#include "ui/window/installer_app.h"

namespace tarvendo {
namespace {

using pack::Pixels;

constexpr double kPi = 3.14159265358979323846;
// Largest accent difference a person is not expected to notice side by side.
constexpr double kMaxAccentDistance = 2.0;

// CIELAB: l is lightness from 0 to 100, and a and b are the opponent-colour axes.
struct Lab {
  double l, a, b;
};

// Undoes the sRGB transfer curve: linear below 0.04045, a 2.4 power above.
double Linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// x and z are divided by the D65 white point's X and Z, so white maps to x = y = z = 1 and then to
// L = 100, a = b = 0.
Lab ToLab(COLORREF c) {
  const double r = Linear(GetRValue(c)), g = Linear(GetGValue(c)), b = Linear(GetBValue(c));
  // sRGB to XYZ (D65), then to Lab against the D65 white.
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  // Cube root above the (6/29)³ threshold, and the straight-line segment of the Lab function below
  // it, so very dark colours do not get an infinitely steep slope.
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double Degrees(double radians) { return radians * 180 / kPi; }
double Radians(double degrees) { return degrees * kPi / 180; }

// Computes the CIEDE2000 colour difference: a* is stretched for low-chroma pairs by g, differences
// in lightness, chroma and hue are each divided by weights that depend on the pair's means, and rt
// couples chroma and hue in the blue region.
double Ciede2000(Lab p, Lab q) {
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  const double cMean7 = std::pow((c1 + c2) / 2, 7);
  const double g = 0.5 * (1 - std::sqrt(cMean7 / (cMean7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double cp1 = std::hypot(a1, p.b), cp2 = std::hypot(a2, q.b);
  auto hue = [](double b, double a) {
    // A colour with no chroma has no hue; it is given 0 here.
    if (a == 0 && b == 0) return 0.0;
    const double h = Degrees(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dL = q.l - p.l, dC = cp2 - cp1;
  // The hue difference is wrapped into -180..180 and stays 0 when either colour has no chroma.
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(Radians(dh / 2));
  const double lMean = (p.l + q.l) / 2, cpMean = (cp1 + cp2) / 2;
  // When either chroma is zero the formula uses the plain sum; otherwise the mean is taken the
  // short way round the circle.
  double hMean = h1 + h2;
  if (cp1 * cp2 != 0) {
    if (std::fabs(h1 - h2) <= 180) hMean = (h1 + h2) / 2;
    else hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
  }
  const double t = 1 - 0.17 * std::cos(Radians(hMean - 30)) + 0.24 * std::cos(Radians(2 * hMean)) +
                   0.32 * std::cos(Radians(3 * hMean + 6)) - 0.20 * std::cos(Radians(4 * hMean - 63));
  const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
  const double cpMean7 = std::pow(cpMean, 7);
  const double rc = 2 * std::sqrt(cpMean7 / (cpMean7 + std::pow(25.0, 7)));
  const double sl = 1 + 0.015 * std::pow(lMean - 50, 2) / std::sqrt(20 + std::pow(lMean - 50, 2));
  const double sc = 1 + 0.045 * cpMean, sh = 1 + 0.015 * cpMean * t;
  const double rt = -std::sin(Radians(2 * dTheta)) * rc;
  return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) +
                   rt * (dC / sc) * (dH / sh));
}

TEST(Ciede2000, MatchesPublishedPairs) {
  // Pairs from the CIEDE2000 test data of Sharma, Wu and Dalal (2005).
  struct Case {
    Lab p, q;
    double distance;
  } cases[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, 0, 0}, {50, -1, 2}, 2.3669},
      {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
  };
  // Tolerance 1e-4 matches the four decimals of the expected distances.
  for (const Case& c : cases) EXPECT_NEAR(Ciede2000(c.p, c.q), c.distance, 1e-4);
}

// Pictures of the size marketing teams hand over.
constexpr int kW = 3840, kH = 2160;

// Clamps to 0..255, then adds 0.5 before truncation so values round to nearest.
uint8_t Channel(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0) + 0.5); }

// Zero-filled 3840 × 2160 RGB, 24,883,200 bytes, with no row padding.
Pixels Blank() {
  Pixels p;
  p.width = kW;
  p.height = kH;
  p.channels = 3;
  p.data.resize(static_cast<size_t>(kW) * kH * 3);
  return p;
}

// Indexes with kW, not p.width, so it suits only pictures made by Blank.
void Put(Pixels& p, int x, int y, double r, double g, double b) {
  uint8_t* px = &p.data[(static_cast<size_t>(y) * kW + x) * 3];
  px[0] = Channel(r);
  px[1] = Channel(g);
  px[2] = Channel(b);
}

// Diagonal from a warm orange to a deep teal.
Pixels DiagonalGradient() {
  // t runs from 0 at the top-left to just under 1 at the bottom-right, from (240, 140, 40) towards
  // (20, 100, 120).
  Pixels p = Blank();
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double t = (static_cast<double>(x) / kW + static_cast<double>(y) / kH) / 2;
      Put(p, x, y, 240 - 220 * t, 140 - 40 * t, 40 + 80 * t);
    }
  }
  return p;
}

// Smooth random field of several octaves, 0..1: the texture of foliage, clouds, water.
struct ValueNoise {
  std::vector<double> lattice;
  static constexpr int kSize = 256;
  // A fixed seed and a linear congruential step give the same lattice on every run, so the
  // pictures and accents are reproducible; the top 24 bits of each step give a value in [0, 1).
  ValueNoise() : lattice(kSize * kSize) {
    uint32_t seed = 2026;
    for (double& v : lattice) {
      seed = seed * 1664525u + 1013904223u;
      v = (seed >> 8) / static_cast<double>(1u << 24);
    }
  }
  // Blends the four surrounding lattice values with smoothstep weights; & (kSize - 1) wraps
  // coordinates, since kSize is a power of two.
  double At(double x, double y) const {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    auto l = [&](int i, int j) { return lattice[((j & (kSize - 1)) * kSize) + (i & (kSize - 1))]; };
    const double top = l(x0, y0) + (l(x0 + 1, y0) - l(x0, y0)) * sx;
    const double bottom = l(x0, y0 + 1) + (l(x0 + 1, y0 + 1) - l(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
  }
  // Six octaves, each at 2.03 times the frequency and half the weight of the last, divided by the
  // total weight (0.984375) so the result stays in [0, 1).
  double Octaves(double x, double y) const {
    double sum = 0, weight = 0.5, total = 0;
    for (int octave = 0; octave < 6; ++octave) {
      sum += weight * At(x, y);
      total += weight;
      x *= 2.03;
      y *= 2.03;
      weight *= 0.5;
    }
    return sum / total;
  }
};

// A landscape: a sky that pales towards the horizon, a sun's glow, textured green hills and
// a lake with fine ripples, at photo detail down to single pixels.
Pixels PhotoLike() {
  const ValueNoise noise;
  Pixels p = Blank();
  uint32_t grain = 77;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double u = static_cast<double>(x) / kW, v = static_cast<double>(y) / kH;
      const double n = noise.Octaves(u * 24, v * 14);
      // The horizon between sky and hills varies with u, from about 0.29 to 0.61 of the height.
      const double ridge = 0.45 + 0.12 * std::sin(u * 7.0) + 0.08 * (noise.At(u * 6, 3.5) - 0.5);
      double r, g, b;
      if (v < ridge) {  // sky and clouds
        const double cloud = std::max(0.0, n - 0.55) * 2.2;
        const double glow = std::exp(-(std::pow(u - 0.7, 2) + std::pow(v - 0.25, 2)) * 30);
        r = 70 + 120 * v + 160 * cloud + 150 * glow;
        g = 120 + 90 * v + 150 * cloud + 110 * glow;
        b = 200 + 30 * v + 120 * cloud + 30 * glow;
      } else if (v < 0.8) {  // hills
        r = 40 + 70 * n;
        g = 80 + 100 * n;
        b = 30 + 40 * n;
      } else {  // lake
        const double ripple = 0.5 + 0.5 * std::sin(y * 0.9 + n * 12);
        r = 30 + 40 * ripple;
        g = 60 + 50 * ripple;
        b = 100 + 60 * ripple;
      }
      grain = grain * 1664525u + 1013904223u;
      // grain >> 28 gives 0..15, so speck runs from -7.5 to 7.5; the same offset goes to all three
      // channels, changing brightness but not hue.
      const double speck = static_cast<double>(grain >> 28) - 7.5;  // sensor noise, +-8
      Put(p, x, y, r + speck, g + speck, b + speck);
    }
  }
  return p;
}

// Returns an empty OwnedImage when the stream or the decode fails, disposing of any image GDI+
// handed back with a failure.
OwnedImage DecodeWithGdiplus(const std::vector<uint8_t>& bytes) {
  IStream* stream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
  if (!stream) return {};
  Gdiplus::GpImage* image = nullptr;
  const GpStatus status = gp::GdipLoadImageFromStream(stream, &image);
  stream->Release();
  if (status != Gdiplus::Ok) {
    if (image) gp::GdipDisposeImage(image);
    return {};
  }
  return OwnedImage(image);
}

struct FittedAccentTest : ::testing::Test {
  InstallerConfig config;  // accent unset: taken from the picture
  InstallerApp app{GetModuleHandleW(nullptr), config};

  // Replaces the backgrounds with the one decoded picture, takes backgroundImage from the vector
  // again after the push, and clears backdropBand so no band cut from an earlier picture is reused
  // before SetPalette derives the accent; CLR_INVALID marks a failed decode.
  COLORREF AccentAt(const std::vector<uint8_t>& bytes, double scale) {
    OwnedImage decoded = DecodeWithGdiplus(bytes);
    if (!decoded) return CLR_INVALID;
    app.pictures.backgrounds.clear();
    app.pictures.backgrounds.push_back(PrescaleBackground(decoded, scale));
    app.pictures.backgroundImage = &app.pictures.backgrounds.front();
    app.pictures.backdropBand = {};
    SetPalette(app);
    return app.window.accent;
  }
};

TEST_F(FittedAccentTest, FittedPictureGivesTheOriginalsAccent) {
  struct Case {
    const char* name;
    Pixels pixels;
  } cases[] = {{"gradient", DiagonalGradient()}, {"photo-like", PhotoLike()}};
  for (const Case& c : cases) {
    std::vector<uint8_t> original;
    // Quality 92 gives an original that FitPicture must shrink; the checks that follow confirm it
    // fitted to the needed height with fewer bytes.
    ASSERT_TRUE(pack::EncodeJpeg(c.pixels, 92, original)) << c.name;
    const pack::FittedPicture fitted = pack::FitPicture(original, kLargestPictureNeed);
    ASSERT_EQ(fitted.outcome, pack::FitOutcome::Fitted) << c.name;
    EXPECT_EQ(fitted.fitted.height, kLargestPictureNeed.height) << c.name;
    EXPECT_LT(fitted.bytes.size(), original.size()) << c.name;
    // The accent is compared at each display scale because the prescale, and so the sampled strip,
    // differ with scale.
    for (double scale : {1.0, 1.5, 2.0, 3.0}) {
      const COLORREF before = AccentAt(original, scale);
      const COLORREF after = AccentAt(fitted.bytes, scale);
      ASSERT_NE(before, CLR_INVALID) << c.name;
      ASSERT_NE(after, CLR_INVALID) << c.name;
      // A grey strip would give the standard blue to both and prove nothing.
      EXPECT_NE(before, RGB(0x16, 0x77, 0xFF)) << c.name;
      EXPECT_LT(Ciede2000(ToLab(before), ToLab(after)), kMaxAccentDistance)
          << c.name << " at " << scale << ": " << std::hex << before << " vs " << after;
    }
  }
}

}  // namespace
}  // namespace tarvendo
