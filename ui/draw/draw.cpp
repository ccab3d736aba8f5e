// Shapes, pictures, the backdrop, the logo and GDI/GDI+ text on the main frame.
#include "ui/draw/draw.h"

#include <algorithm>
#include <cmath>

#include "ui/draw/colors.h"
#include "ui/draw/crossfade.h"
#include "ui/draw/gdiplus_scoped.h"
#include "ui/window/installer_app.h"

namespace tarvendo {
namespace {

using Gdiplus::ARGB;
using Gdiplus::PointF;

// The picture band height as a float, so it can be compared with the frame height in DrawBackdrop.
constexpr float kPictureBandDips = kPictureBandHeightDips;
constexpr ARGB kFillerArgb = 0xFFFAFCFF;
constexpr ARGB kWhiteArgb = 0xFFFFFFFF;
constexpr ARGB kBorderArgb = 0xFFBED2EC;
constexpr float kBorderRadius = 9;
constexpr int kLogoBoxDips = 64;
constexpr int kLogoTopDips = 54;
// Colours of the first and second letters in DrawAccentedTitle.
constexpr COLORREF kTitleFirstLetter = RGB(0x9A, 0x45, 0xFF);
constexpr COLORREF kTitleSecondLetter = RGB(0x18, 0xD7, 0xFF);

// Light-blue shapes of a window without a picture; x of the right-hand ones counts from W.
struct DecorationEllipse {
  ARGB colour;
  // Left edge; when `fromRight` is set it is drawn at W − x, so at W = 580 an x of 174 lands at
  // 406.
  float x;
  bool fromRight;
  float y, w, h;
  // A width above 0 strokes the ellipse with a pen of that width instead of filling it.
  float penWidth;  // 0 fills
};
constexpr DecorationEllipse kDecoration[] = {
    {0x52E2F1FF, -78, false, 40, 282, 210, 0},  {0x2EE2F1FF, 34, false, 248, 106, 106, 0},
    {0x52E2F1FF, 174, true, -34, 184, 250, 0},  {0x2EE2F1FF, 206, true, 110, 126, 126, 0},
    {0x1EE2F1FF, 118, true, 250, 88, 88, 0},    {0x46E2F1FF, 216, true, 122, 102, 102, 18},
    {0x2DE2F1FF, 104, true, 260, 62, 62, 12},
};
constexpr ARGB kDecorationQuadArgb = 0x1EE2F1FF;
// The quadrilateral is placed from the left edge whatever the width.
const PointF kDecorationQuad[] = {{194, 118}, {158, 76}, {195, 40}, {230, 82}};

// One closed figure of four 90° corner arcs, clockwise from the top-left; GDI+ joins consecutive
// arcs with straight sides.
void AddRoundRectFigure(DrawContext& ctx, Gdiplus::GpPath* path, float x, float y, float w, float h, float r) {
  const float d = 2 * r;
  ctx.Check(gp::GdipAddPathArc(path, x, y, d, d, 180, 90));
  ctx.Check(gp::GdipAddPathArc(path, x + w - d, y, d, d, 270, 90));
  ctx.Check(gp::GdipAddPathArc(path, x + w - d, y + h - d, d, d, 0, 90));
  ctx.Check(gp::GdipAddPathArc(path, x, y + h - d, d, d, 90, 90));
  ctx.Check(gp::GdipClosePathFigure(path));
}

// A failed brush is recorded in `ctx` and the fill is skipped.
void FillSolidRect(DrawContext& ctx, ARGB colour, float x, float y, float w, float h) {
  ScopedSolidFill brush;
  ctx.Check(gp::GdipCreateSolidFill(colour, brush.out()));
  if (brush) ctx.Check(gp::GdipFillRectangle(ctx.graphics, brush, x, y, w, h));
}

// Entries with a pen width are outlined and the others filled; every status ends up in `ctx`.
void DrawDecoration(DrawContext& ctx, float w) {
  for (const DecorationEllipse& e : kDecoration) {
    const float x = e.fromRight ? w - e.x : e.x;
    if (e.penWidth > 0) {
      ScopedPen pen;
      ctx.Check(gp::GdipCreatePen1(e.colour, e.penWidth, Gdiplus::UnitWorld, pen.out()));
      if (pen) ctx.Check(gp::GdipDrawEllipse(ctx.graphics, pen, x, e.y, e.w, e.h));
      continue;
    }
    ScopedSolidFill brush;
    ctx.Check(gp::GdipCreateSolidFill(e.colour, brush.out()));
    if (brush) ctx.Check(gp::GdipFillEllipse(ctx.graphics, brush, x, e.y, e.w, e.h));
  }
  ScopedSolidFill brush;
  ctx.Check(gp::GdipCreateSolidFill(kDecorationQuadArgb, brush.out()));
  if (brush) ctx.Check(gp::GdipFillPolygon(ctx.graphics, brush, kDecorationQuad, 4, Gdiplus::FillModeAlternate));
}

}  // namespace

// A null brush, as from a failed creation, draws nothing; the same holds for a null pen in
// DrawRoundRect.
void FillRoundRect(DrawContext& ctx, Gdiplus::GpBrush* brush, float x, float y, float w, float h, float r) {
  if (!brush) return;
  ScopedPath path;
  ctx.Check(gp::GdipCreatePath(Gdiplus::FillModeAlternate, path.out()));
  if (!path) return;
  AddRoundRectFigure(ctx, path, x, y, w, h, r);
  ctx.Check(gp::GdipFillPath(ctx.graphics, brush, path));
}

void DrawRoundRect(DrawContext& ctx, Gdiplus::GpPen* pen, float x, float y, float w, float h, float r) {
  if (!pen) return;
  ScopedPath path;
  ctx.Check(gp::GdipCreatePath(Gdiplus::FillModeAlternate, path.out()));
  if (!path) return;
  AddRoundRectFigure(ctx, path, x, y, w, h, r);
  ctx.Check(gp::GdipDrawPath(ctx.graphics, pen, path));
}

// Crops with CoverSourceRect and stretches the crop over the target. Opacity above 1 counts as 1;
// 0 or less, an empty image, or a target under one unit draws nothing.
void DrawImageCover(DrawContext& ctx, const OwnedImage& image, float x, float y, float w, float h, float opacity) {
  if (!image || w < 1 || h < 1 || opacity <= 0) return;
  UINT iw = 0, ih = 0;
  gp::GdipGetImageWidth(image.native, &iw);
  gp::GdipGetImageHeight(image.native, &ih);
  if (iw == 0 || ih == 0) return;
  const SourceRect src = CoverSourceRect(iw, ih, w, h);
  opacity = std::min(opacity, 1.0f);

  // An identity matrix changes nothing; leaving it out saves a pass over the pixels.
  ScopedAttributes attributes;
  if (opacity < 1) {
    Gdiplus::ColorMatrix matrix = {};
    // An identity colour matrix except for alpha: at 0.4 every pixel's alpha is multiplied by 0.4.
    for (int i = 0; i < 5; ++i) matrix.m[i][i] = 1;
    matrix.m[3][3] = opacity;
    ctx.Check(gp::GdipCreateImageAttributes(attributes.out()));
    if (attributes) {
      ctx.Check(gp::GdipSetImageAttributesColorMatrix(attributes, Gdiplus::ColorAdjustTypeBitmap, TRUE, &matrix,
                                                      nullptr, Gdiplus::ColorMatrixFlagsDefault));
    }
  }
  // `attributes` stays null at full opacity, so the image is drawn without them.
  ctx.Check(gp::GdipDrawImageRectRect(ctx.graphics, image.native, x, y, w, h, static_cast<float>(src.x),
                                      static_cast<float>(src.y), static_cast<float>(src.width),
                                      static_cast<float>(src.height), Gdiplus::UnitPixel, attributes, nullptr,
                                      nullptr));
}

// The picture is drawn over a rectangle larger than (0, 0, w, h), overhanging by half the growth
// on each side.
void DrawImageZoomed(DrawContext& ctx, const OwnedImage& image, float w, float h, float zoom, float opacity) {
  const ZoomRect target = ZoomedTarget(w, h, zoom);
  DrawImageCover(ctx, image, static_cast<float>(target.x), static_cast<float>(target.y),
                 static_cast<float>(target.width), static_cast<float>(target.height), opacity);
}

// A fade needs both indices in range; it tries the in-memory composition first and draws layer by
// layer only when that returns false. A still frame prefers `backgroundImage` over the current
// slide.
void DrawBackground(DrawContext& ctx, const InstallerApp& app, float w, float h) {
  if (app.pictures.backgrounds.empty()) return;
  const bool fading = app.pictures.transitionActive && app.pictures.nextBackground < app.pictures.backgrounds.size() &&
                      app.pictures.currentBackground < app.pictures.backgrounds.size();
  if (fading) {
    const double e = CrossFadeEasing(app.pictures.transitionElapsed);
    const OwnedImage& from = app.pictures.backgrounds[app.pictures.currentBackground];
    const OwnedImage& to = app.pictures.backgrounds[app.pictures.nextBackground];
    if (!ComposeCrossFade(ctx, from, to, w, h, e)) DrawCrossFadeLayers(ctx, from, to, w, h, e);
    return;
  }
  const OwnedImage* current = app.pictures.backgroundImage;
  if (!current && app.pictures.currentBackground < app.pictures.backgrounds.size())
    current = &app.pictures.backgrounds[app.pictures.currentBackground];
  if (current && !ComposeStillPicture(ctx, *current, w, h)) DrawImageCover(ctx, *current, 0, 0, w, h, 1);
}

// With a picture, it fills at most the top band and uses the filler colour below; without one, it
// uses white plus decoration. The border goes on last, half a unit in, so the one-unit line lies
// within the frame.
void DrawBackdrop(DrawContext& ctx, const InstallerApp& app, float w, float h) {
  if (app.pictures.backgroundImage) {
    DrawBackground(ctx, app, w, std::min(h, kPictureBandDips));
    if (h > kPictureBandDips) FillSolidRect(ctx, kFillerArgb, 0, kPictureBandDips, w, h - kPictureBandDips);
  } else {
    FillSolidRect(ctx, kWhiteArgb, 0, 0, w, h);
    DrawDecoration(ctx, w);
  }
  ScopedPen border;
  ctx.Check(gp::GdipCreatePen1(kBorderArgb, 1, Gdiplus::UnitWorld, border.out()));
  DrawRoundRect(ctx, border, 0.5f, 0.5f, w - 1, h - 1, kBorderRadius);
}

// Every measure scales with `size`: at 64 the corner radius is 14.08 and the line width 4.48. The
// gradient runs corner to corner.
void DrawPlaceholderLogo(DrawContext& ctx, int cx, float top, int size) {
  const float s = static_cast<float>(size);
  const float x = static_cast<float>(cx - size / 2);
  const float y = top;

  PointF from{x, y}, to{x + s, y + s};
  ScopedLineBrush face;
  ctx.Check(gp::GdipCreateLineBrush(&from, &to, 0xFF41B3FF, 0xFF1677FF, Gdiplus::WrapModeTile, face.out()));
  FillRoundRect(ctx, face, x, y, s, s, 0.22f * s);

  const float p = 0.07f * s;
  const float mx = x + 0.18f * s;
  const float my = y + 0.18f * s;
  ScopedPen outline;
  ctx.Check(gp::GdipCreatePen1(kWhiteArgb, p, Gdiplus::UnitWorld, outline.out()));
  if (outline) ctx.Check(gp::GdipSetPenLineJoin(outline, Gdiplus::LineJoinRound));
  // Outline 0.64 by 0.5 of the size, inset 0.18 from the top-left corner.
  DrawRoundRect(ctx, outline, mx, my, 0.64f * s, 0.5f * s, 0.09f * s);

  FillSolidRect(ctx, kWhiteArgb, mx + 0.1f * s, my + 0.13f * s, 0.64f * s * 0.65f, p);
  FillSolidRect(ctx, 0xB4FFFFFF, mx + 0.1f * s, my + 0.26f * s, 0.64f * s * 0.45f, p);

  // A triangle hanging below the outline's lower left.
  const PointF tail[] = {{mx, my + 0.46f * s}, {mx - 0.12f * s, my + 0.62f * s}, {mx + 0.14f * s, my + 0.46f * s}};
  ScopedSolidFill white;
  ctx.Check(gp::GdipCreateSolidFill(kWhiteArgb, white.out()));
  if (white) ctx.Check(gp::GdipFillPolygon(ctx.graphics, white, tail, 3, Gdiplus::FillModeAlternate));

  ScopedSolidFill shadow;
  ctx.Check(gp::GdipCreateSolidFill(0x3C1677FF, shadow.out()));
  if (shadow) ctx.Check(gp::GdipFillEllipse(ctx.graphics, shadow, x + 0.1f * s, y + 0.88f * s, 0.8f * s, 0.2f * s));
}

// Priority: icon, then image, then the drawn placeholder. The icon goes through the device
// context, so its DIP position and size are converted with Px.
void DrawLogo(DrawContext& ctx, const InstallerApp& app, int w) {
  const int left = w / 2 - kLogoBoxDips / 2;
  if (app.pictures.logoIcon) {
    // Icons are drawn in device pixels, past the world transform.
    HDC dc = nullptr;
    ctx.Check(gp::GdipGetDC(ctx.graphics, &dc));
    if (!dc) return;
    DrawIconEx(dc, Px(app, left), Px(app, kLogoTopDips), app.pictures.logoIcon.get(), Px(app, kLogoBoxDips),
               Px(app, kLogoBoxDips), 0, nullptr, DI_NORMAL);
    ctx.Check(gp::GdipReleaseDC(ctx.graphics, dc));
    return;
  }
  if (app.pictures.logoImage) {
    ctx.Check(gp::GdipDrawImageRectI(ctx.graphics, app.pictures.logoImage.native, left, kLogoTopDips, kLogoBoxDips,
                                     kLogoBoxDips));
    return;
  }
  DrawPlaceholderLogo(ctx, w / 2, kLogoTopDips, kLogoBoxDips);
}

// A null name goes straight to the generic family; null is returned only when that fails too.
Gdiplus::GpFontFamily* CreateFontFamilyOrFallback(const wchar_t* name) {
  Gdiplus::GpFontFamily* family = nullptr;
  if (name && gp::GdipCreateFontFamilyFromName(name, nullptr, &family) == Gdiplus::Ok && family) return family;
  family = nullptr;
  if (gp::GdipGetGenericFontFamilySansSerif(&family) != Gdiplus::Ok) return nullptr;
  return family;
}

namespace {

// Font, format and brush of a GDI+ text as DrawGdiplusText draws it: shrunk when the text
// must stay on one line and is wider than the box.
struct GdiplusTextTools {
  ScopedFontFamily family;
  ScopedFont font;
  ScopedStringFormat format;
};

bool MakeTextTools(DrawContext& ctx, std::wstring_view text, const Gdiplus::RectF& rect, const TextStyle& style,
                   GdiplusTextTools& tools) {
  tools.family.reset(CreateFontFamilyOrFallback(style.family));
  if (!tools.family) {
    ctx.Check(Gdiplus::FontFamilyNotFound);
    return false;
  }
  // At a given DPI the size is in pixels of that DPI: a point unit would follow the device
  // context's DPI, which is the system's, not the window's monitor.
  const Gdiplus::Unit unit = style.dpi > 0 ? Gdiplus::UnitPixel : Gdiplus::UnitPoint;
  // A size at a given DPI becomes pixels: 9 points at 144 DPI is 18 pixels.
  const float size = style.dpi > 0 ? style.points * style.dpi / 72.0f : style.points;
  ctx.Check(gp::GdipCreateFont(tools.family, size, style.fontStyle, unit, tools.font.out()));
  ctx.Check(gp::GdipCreateStringFormat(0, LANG_NEUTRAL, tools.format.out()));
  if (!tools.font || !tools.format) return false;
  INT flags = 0;
  if (style.rightToLeft) flags |= Gdiplus::StringFormatFlagsDirectionRightToLeft;
  if (style.fitOneLine) flags |= Gdiplus::StringFormatFlagsNoWrap;
  if (flags) ctx.Check(gp::GdipSetStringFormatFlags(tools.format, flags));
  ctx.Check(gp::GdipSetStringFormatAlign(tools.format, static_cast<Gdiplus::StringAlignment>(style.align)));
  ctx.Check(gp::GdipSetStringFormatLineAlign(tools.format, static_cast<Gdiplus::StringAlignment>(style.lineAlign)));
  if (style.trimNone) ctx.Check(gp::GdipSetStringFormatTrimming(tools.format, Gdiplus::StringTrimmingNone));
  if (!style.fitOneLine) return true;
  Gdiplus::RectF bounds;
  // The nearly unbounded width measures the text's natural one-line width.
  const Gdiplus::RectF unbounded(0, 0, 100000, rect.Height);
  if (gp::GdipMeasureString(ctx.graphics, text.data(), static_cast<INT>(text.size()), tools.font, &unbounded,
                            tools.format, &bounds, nullptr, nullptr) != Gdiplus::Ok) {
    return true;
  }
  // Glyphs do not scale exactly with the size: step down from the proportional size until
  // the text fits, never below the smallest share allowed.
  constexpr double kStep = 0.02;
  // The first try uses the proportional scale; each later pass lowers it by 0.02, down to
  // kMinFitScale. The loop stops once the text fits, at the floor, or when a font cannot be made
  // or measured. For 220 units in 200 it tries 0.909, then 0.889.
  for (double scale = FitScale(bounds.Width, rect.Width); bounds.Width > rect.Width;
       scale = std::max(scale - kStep, kMinFitScale)) {
    ScopedFont smaller;
    ctx.Check(gp::GdipCreateFont(tools.family, static_cast<float>(size * scale), style.fontStyle, unit, smaller.out()));
    if (!smaller) break;
    // The old font is released as the smaller one takes its place.
    tools.font.reset(smaller.release());
    if (scale <= kMinFitScale ||
        gp::GdipMeasureString(ctx.graphics, text.data(), static_cast<INT>(text.size()), tools.font, &unbounded,
                              tools.format, &bounds, nullptr, nullptr) != Gdiplus::Ok) {
      break;
    }
  }
  return true;
}

}  // namespace

// The brush and tools are made first; if either fails, nothing is drawn, but each status is kept
// in `ctx`.
void DrawGdiplusText(DrawContext& ctx, std::wstring_view text, const Gdiplus::RectF& rect, const TextStyle& style) {
  if (text.empty()) return;
  GdiplusTextTools tools;
  ScopedSolidFill brush;
  ctx.Check(gp::GdipCreateSolidFill(style.colour, brush.out()));
  if (!MakeTextTools(ctx, text, rect, style, tools) || !brush) return;
  ctx.Check(gp::GdipDrawString(ctx.graphics, text.data(), static_cast<INT>(text.size()), tools.font, &rect,
                               tools.format, brush));
}

// Uses the same tools as drawing, so a one-line text is measured at its shrunk size; on failure
// the rectangle is empty.
Gdiplus::RectF MeasureGdiplusText(DrawContext& ctx, std::wstring_view text, const Gdiplus::RectF& rect,
                                  const TextStyle& style) {
  Gdiplus::RectF bounds;
  GdiplusTextTools tools;
  if (text.empty() || !MakeTextTools(ctx, text, rect, style, tools)) return bounds;
  // As wide as it is drawn, as tall as it needs: one line unbounded, wrapped at the box's width.
  const Gdiplus::RectF layout(0, 0, style.fitOneLine ? 100000.0f : rect.Width, 100000.0f);
  ctx.Check(gp::GdipMeasureString(ctx.graphics, text.data(), static_cast<INT>(text.size()), tools.font, &layout,
                                  tools.format, &bounds, nullptr, nullptr));
  return bounds;
}

// Text that fits, or has no width, keeps scale 1; 250 units in 200 gives 0.8, never below
// kMinFitScale.
double FitScale(double textWidth, double boxWidth) {
  if (textWidth <= boxWidth || textWidth <= 0) return 1.0;
  return std::max(boxWidth / textWidth, kMinFitScale);
}

// Draws from run.x to the limit with an ellipsis, then advances by the text's full width plus the
// gap even when it was cut. Once x reaches the limit, later calls draw nothing.
void DrawTextRun(TextRun& run, std::wstring_view text, COLORREF colour) {
  if (text.empty() || run.x >= run.limit) return;
  {
    ScopedTextState state(run.dc, run.font);
    SetTextColor(run.dc, colour);
    RECT rect = {run.x, run.top, run.limit, run.bottom};
    DrawTextW(run.dc, text.data(), static_cast<int>(text.size()), &rect,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  // The font is selected again for measuring, since the drawing block above has ended.
  ScopedSelect font(run.dc, run.font);
  SIZE extent = {};
  GetTextExtentPoint32W(run.dc, text.data(), static_cast<int>(text.size()), &extent);
  run.x += extent.cx + run.gap;
}

// Matches DrawAccentedTitle's layout: one letter adds no gap, two add one, three or more add two.
int AccentedTitleWidth(HDC dc, HFONT font, std::wstring_view text, int gap) {
  if (!dc || text.empty()) return 0;
  ScopedSelect selected(dc, font);
  SIZE extent = {};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &extent);
  // The first two letters are drawn apart, each followed by the gap.
  return extent.cx + gap * static_cast<int>(std::min<size_t>(text.size() - 1, 2));
}

// The first two letters are drawn separately in fixed colours. The rest is drawn as one ellipsised
// text in `colour`.
void DrawAccentedTitle(HDC dc, HFONT font, std::wstring_view text, const RECT& rect, int gap, COLORREF colour) {
  if (text.empty()) return;
  TextRun run = {rect.left, rect.right, rect.top, rect.bottom, dc, font, gap};
  DrawTextRun(run, text.substr(0, 1), kTitleFirstLetter);
  if (text.size() > 1) DrawTextRun(run, text.substr(1, 1), kTitleSecondLetter);
  // It stops when nothing remains after two letters or the first two used up the width.
  if (text.size() < 3 || run.x >= run.limit) return;
  ScopedTextState state(dc, font);
  SetTextColor(dc, colour);
  RECT rest = {run.x, run.top, run.limit, run.bottom};
  std::wstring_view tail = text.substr(2);
  DrawTextW(dc, tail.data(), static_cast<int>(tail.size()), &rest,
            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}

}  // namespace tarvendo
