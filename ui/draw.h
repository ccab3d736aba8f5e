#pragma once
// Drawing primitives, colour arithmetic, image assets and the frame buffer.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "ui/gdiplus_holders.h"
#include "ui/installer_app.h"

namespace tarvendo {

// A GDI+ graphics plus the first failure status seen while drawing with it.
struct DrawContext {
  Gdiplus::GpGraphics* graphics = nullptr;
  GpStatus status = Gdiplus::Ok;
  void Check(GpStatus s) {
    if (s != Gdiplus::Ok) status = s;
  }
};

// Theme colour (COLORREF 0x00BBGGRR) to GDI+ ARGB.
constexpr Gdiplus::ARGB ToArgb(COLORREF c, BYTE alpha = 0xFF) {
  return (static_cast<Gdiplus::ARGB>(alpha) << 24) | (static_cast<Gdiplus::ARGB>(GetRValue(c)) << 16) |
         (static_cast<Gdiplus::ARGB>(GetGValue(c)) << 8) | GetBValue(c);
}

COLORREF BlendColor(COLORREF a, COLORREF b, double t);
double RelativeLuminance(COLORREF c);
double HueToChannel(double p, double q, double t);
COLORREF DeriveAccent(COLORREF sampled);
COLORREF SampleBackgroundColor(const InstallerApp& app, int x, int y, int w, int h);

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

// One cross-fade lasts this long; the easing is smoothstep of elapsed / kCrossFadeMs.
constexpr int kCrossFadeMs = 850;
double CrossFadeEasing(int elapsedMs);
// Zoom of the outgoing (100 % to 100.8 %) and incoming (102 % to 100 %) picture.
void CrossFadeZooms(double eased, double& outgoingZoom, double& incomingZoom);
// One cross-fade frame over (0, 0, w, h), drawn with GDI+ layer by layer.
void DrawCrossFadeLayers(DrawContext& ctx, const OwnedImage& from, const OwnedImage& to, float w, float h,
                         double eased);
// The same frame composed in memory (bilinear, premultiplied) and copied in one call,
// clipped to the band; false, with nothing drawn, when the pictures are not bitmaps or
// the world transform is more than a scale and a whole-pixel offset.
bool ComposeCrossFade(DrawContext& ctx, const OwnedImage& from, const OwnedImage& to, float w, float h,
                      double eased);

// Face of all GDI and GDI+ text.
inline constexpr wchar_t kUiFontFamily[] = L"Microsoft YaHei UI";

// The GDI+ family `name`, or the generic sans-serif family when `name` cannot be
// created (GDI+ draws no text at all with a missing family). Caller deletes it.
Gdiplus::GpFontFamily* CreateFontFamilyOrFallback(const wchar_t* name);

// GDI+ text in the UI family, sized in points; alignments 0 near, 1 centre, 2 far.
struct TextStyle {
  float points = 9;
  int fontStyle = Gdiplus::FontStyleRegular;
  Gdiplus::ARGB colour = 0xFF000000;
  int align = 1;
  int lineAlign = 1;
  const wchar_t* family = kUiFontFamily;
};
void DrawGdiplusText(DrawContext& ctx, std::wstring_view text, const Gdiplus::RectF& rect, const TextStyle& style);

void FillRoundRect(DrawContext& ctx, Gdiplus::GpBrush* brush, float x, float y, float w, float h, float r);
void DrawRoundRect(DrawContext& ctx, Gdiplus::GpPen* pen, float x, float y, float w, float h, float r);
OwnedImage LoadImageResource(HMODULE module, int id);
void DrawImageCover(DrawContext& ctx, const OwnedImage& image, float x, float y, float w, float h, float opacity);
void DrawImageZoomed(DrawContext& ctx, const OwnedImage& image, float w, float h, float zoom, float opacity);
void DrawBackground(DrawContext& ctx, const InstallerApp& app, float w, float h);
void DrawBackdrop(DrawContext& ctx, const InstallerApp& app, float w, float h);
void DrawPlaceholderLogo(DrawContext& ctx, int cx, float top, int size);
void DrawLogo(DrawContext& ctx, const InstallerApp& app, int w);

// Loads logo, icon and backgrounds and sets the palette (before the window exists).
void LoadAssets(InstallerApp& app);

// Decoded pictures larger than the biggest band they are drawn into at `scale`
// (580 x 360 DIPs, 2 % zoom) are resampled once to that size, keeping their aspect,
// so that each frame resamples far fewer pixels. Returns the new image or a copy.
OwnedImage PrescaleBackground(const OwnedImage& image, double scale);

// Resizes the window to heightDips and re-cuts its rounded region when needed.
void ApplyWindowShape(InstallerApp& app, int heightDips);

// One WM_PAINT of the main window: off-screen white buffer, DIP-scaled graphics,
// `drawPage`(ctx, W, H) in logical units, then one copy to the screen.
using PagePainter = std::function<void(DrawContext& ctx, int w, int h)>;
void PaintFrame(InstallerApp& app, HWND window, const PagePainter& drawPage);

// Same frame composed into a caller's memory DC of cw x ch pixels (tests, benchmarks).
void ComposeFrame(InstallerApp& app, HDC target, int cw, int ch, const PagePainter& drawPage);

// A left-to-right run of single-line GDI texts on one baseline.
struct TextRun {
  int x;
  int limit;
  int top;
  int bottom;
  HDC dc;
  HFONT font;
  int gap;
};
void DrawTextRun(TextRun& run, std::wstring_view text, COLORREF colour);
void DrawAccentedTitle(HDC dc, HFONT font, std::wstring_view text, const RECT& rect, int gap, COLORREF colour);

// Paints the picture under an owner-drawn control so that it looks transparent.
void PaintControlBackdrop(const InstallerApp& app, const DRAWITEMSTRUCT& item);

}  // namespace tarvendo
