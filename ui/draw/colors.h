#pragma once
// Colour arithmetic on theme colours and the geometry of cover crops.
#include <windows.h>

#include "ui/draw/gdiplus_holders.h"

namespace tarvendo {

// Theme colour (COLORREF 0x00BBGGRR) to GDI+ ARGB.
constexpr Gdiplus::ARGB ToArgb(COLORREF c, BYTE alpha = 0xFF) {
  return (static_cast<Gdiplus::ARGB>(alpha) << 24) | (static_cast<Gdiplus::ARGB>(GetRValue(c)) << 16) |
         (static_cast<Gdiplus::ARGB>(GetGValue(c)) << 8) | GetBValue(c);
}

COLORREF BlendColor(COLORREF a, COLORREF b, double t);
double RelativeLuminance(COLORREF c);
double HueToChannel(double p, double q, double t);
COLORREF DeriveAccent(COLORREF sampled);

// Source rectangle of a cover draw: the part of an iw x ih picture that fills a w x h target.
struct SourceRect {
  double x, y, width, height;
};
SourceRect CoverSourceRect(double imageWidth, double imageHeight, double targetWidth, double targetHeight);

// Target of a zoomed cover draw: (0, 0, w, h) enlarged `zoom` times (at least 1),
// each side rounded up to a whole unit, centred on the original.
struct ZoomRect {
  double x, y, width, height;
};
ZoomRect ZoomedTarget(double w, double h, double zoom);

}  // namespace tarvendo
