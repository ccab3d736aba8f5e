#pragma once
// Drawing primitives of the main frame: shapes, pictures, the backdrop, the logo and text.
#include <windows.h>

#include <string_view>

#include "ui/draw/draw_context.h"
#include "ui/draw/gdiplus_holders.h"
#include "ui/theme.h"

namespace tarvendo {

struct InstallerApp;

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
  // Right-to-left reading order (Arabic).
  bool rightToLeft = false;
  // One line only: a text wider than the box is drawn smaller, down to kMinFitScale of its size.
  bool fitOneLine = false;
  // Lines are broken at words only, never trimmed with an ellipsis.
  bool trimNone = false;
  // When set, `points` are at this DPI whatever the device's (see DrawGdiplusText).
  float dpi = 0;
};

// Scale (kMinFitScale..1) that brings a text `textWidth` wide into `boxWidth`.
double FitScale(double textWidth, double boxWidth);
void DrawGdiplusText(DrawContext& ctx, std::wstring_view text, const Gdiplus::RectF& rect, const TextStyle& style);
// The bounds `text` takes as DrawGdiplusText draws it into `rect` (after any shrink), with
// no limit of height: a box fits when these are no larger than it.
Gdiplus::RectF MeasureGdiplusText(DrawContext& ctx, std::wstring_view text, const Gdiplus::RectF& rect,
                                  const TextStyle& style);

void FillRoundRect(DrawContext& ctx, Gdiplus::GpBrush* brush, float x, float y, float w, float h, float r);
void DrawRoundRect(DrawContext& ctx, Gdiplus::GpPen* pen, float x, float y, float w, float h, float r);
void DrawImageCover(DrawContext& ctx, const UniqueGpImage& image, float x, float y, float w, float h, float opacity);
void DrawImageZoomed(DrawContext& ctx, const UniqueGpImage& image, float w, float h, float zoom, float opacity);
void DrawBackground(DrawContext& ctx, const InstallerApp& app, float w, float h);
void DrawBackdrop(DrawContext& ctx, const InstallerApp& app, float w, float h);
void DrawPlaceholderLogo(DrawContext& ctx, int cx, float top, int size);
void DrawLogo(DrawContext& ctx, const InstallerApp& app, int w);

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
// Width in pixels DrawAccentedTitle takes for `text`.
int AccentedTitleWidth(HDC dc, HFONT font, std::wstring_view text, int gap);

}  // namespace tarvendo
