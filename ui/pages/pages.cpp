// The three page drawers of the main window. Shapes go through GDI+ in DIPs; text
// goes through GDI on the frame's device context, in pixels of the DIP rectangles.
#include "ui/pages/pages.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/text.h"
#include "ui/draw/colors.h"
#include "ui/draw/draw.h"
#include "ui/draw/gdiplus_scoped.h"
#include "ui/window/installer_app.h"
#include "ui/draw/picture_preparation.h"
#include "ui/draw/readable_text.h"
#include "ui/draw/text_over_picture.h"
#include "ui/pages/welcome_layout.h"
#include "ui/pages/widgets.h"
#include "ui/window/window_rules.h"

namespace tarvendo {
namespace {

using Gdiplus::ARGB;

constexpr int kPictureBandDips = 260;
// Track of the progress bar in DIPs for left-to-right reading. Right to left, DrawProgressBar
// moves its left edge to 580 - 44 - 350 = 186, so the track keeps the same 44 DIP margin from the
// right edge.
constexpr float kTrackLeft = 44, kTrackTop = 280, kTrackWidth = 350, kTrackHeight = 6, kTrackRadius = 3;
constexpr ARGB kFlatBandColour = 0xFF2A6FC2;
constexpr ARGB kTrackColour = 0xFFEAE0FA;
// The gradient runs from kFillFrom at the end where filling starts to kFillTo at the fill's
// leading end, in both reading directions.
constexpr ARGB kFillFrom = 0xFF9747F6;
constexpr ARGB kFillTo = 0xFF7E52EE;
constexpr ARGB kSuccessColour = 0xFF52C41A;
constexpr ARGB kFailureColour = 0xFFFF4D4F;
// Replaces the top byte of the badge colour in DrawBadge: 0x28 of 0xFF, roughly 16% opacity for
// the halo.
constexpr BYTE kHaloAlpha = 0x28;
constexpr COLORREF kPanelLabelText = kPanelText;
constexpr COLORREF kDoneTitleText = RGB(0x1A, 0x1A, 0x1A);
constexpr COLORREF kFailedTitleText = RGB(0xFF, 0x4D, 0x4F);
// Sizes in points; CreateTitleFont turns them into pixel heights at the window's font DPI.
constexpr int kDoneTitlePoints = 18;
constexpr int kFailedTitlePoints = 16;
// Right edge of the brand box when mirrored, 8 DIPs short of the minimise button. The box's left
// is this value minus its 200 DIP width.
constexpr int kBrandRightToLeftRight = kMinimizeLeft - 8;
// The product name is centred in a full-width band from y 122 to 188, 66 DIPs tall.
constexpr int kAppNameTop = 122, kAppNameBottom = 188;
// Bold titles of these sizes are large text: a lower contrast reads.
constexpr double kAppNameContrast = kBoldTitleContrast;
constexpr double kResultTitleContrast = kBoldTitleContrast;

// Zero or negative sizes draw nothing. The welcome panel gets such a height when the window is no
// taller than kPanelTopDips. A failed brush is reported through ctx.Check and the fill is skipped.
void FillSolidRect(DrawContext& ctx, ARGB colour, float x, float y, float w, float h) {
  if (w <= 0 || h <= 0) return;
  ScopedSolidFill brush;
  ctx.Check(gp::GdipCreateSolidFill(colour, brush.out()));
  if (brush) ctx.Check(gp::GdipFillRectangle(ctx.graphics, brush, x, y, w, h));
}

void FillSolidEllipse(DrawContext& ctx, ARGB colour, float x, float y, float w, float h) {
  ScopedSolidFill brush;
  ctx.Check(gp::GdipCreateSolidFill(colour, brush.out()));
  if (brush) ctx.Check(gp::GdipFillEllipse(ctx.graphics, brush, x, y, w, h));
}

// Width is in world units, so the line thickens with the DIP scaling like the page's shapes.
void DrawSolidLine(DrawContext& ctx, ARGB colour, float width, float x1, float y1, float x2, float y2) {
  ScopedPen pen;
  ctx.Check(gp::GdipCreatePen1(colour, width, Gdiplus::UnitWorld, pen.out()));
  if (pen) ctx.Check(gp::GdipDrawLine(ctx.graphics, pen, x1, y1, x2, y2));
}

// One-unit outline in world units; the welcome page draws its rounded frame with it.
void StrokeRoundSolid(DrawContext& ctx, ARGB colour, float x, float y, float w, float h, float r) {
  ScopedPen pen;
  ctx.Check(gp::GdipCreatePen1(colour, 1, Gdiplus::UnitWorld, pen.out()));
  DrawRoundRect(ctx, pen, x, y, w, h, r);
}

// The frame's device context for GDI text; GDI+ calls on the graphics wait until it is released.
class FrameDC {
 public:
  // GdipGetDC locks the graphics until release. On failure dc_ stays null and the text drawers
  // that check for it draw nothing.
  explicit FrameDC(DrawContext& ctx) : ctx_(ctx) { ctx_.Check(gp::GdipGetDC(ctx_.graphics, &dc_)); }
  // Release happens only on scope exit. Every GDI+ call on ctx.graphics must therefore come before
  // the FrameDC is made or after its scope ends.
  ~FrameDC() {
    if (dc_) ctx_.Check(gp::GdipReleaseDC(ctx_.graphics, dc_));
  }
  FrameDC(const FrameDC&) = delete;
  FrameDC& operator=(const FrameDC&) = delete;
  HDC get() const { return dc_; }

 private:
  DrawContext& ctx_;
  HDC dc_ = nullptr;
};

// Each edge is rounded on its own. At scale 1.25 a box from 9 to 32 DIPs becomes 11 to 40 pixels
// (11.25 rounds to 11, 40 stays 40).
RECT PxRect(const InstallerApp& app, double left, double top, double right, double bottom) {
  return {Px(app, left), Px(app, top), Px(app, right), Px(app, bottom)};
}

// A place holds position and size, while a RECT needs the right and bottom edges.
RECT PxBox(const InstallerApp& app, const ControlPlace& place) {
  return PxRect(app, place.x, place.y, place.x + place.w, place.y + place.h);
}

// TextColourOverPicture takes its boxes in DIPs, so the place passes through unscaled.
PixelBox DipBox(const ControlPlace& place) { return {place.x, place.y, place.w, place.h}; }

// The product-name colour as set, or nothing when the settings leave it to the window.
constexpr COLORREF kUnsetColour = 0xFFFFFFFF;  // no COLORREF has a high byte
// A setting counts as set only when parsing it gives something other than the fallback;
// parseColor's fallback marks it unset.
bool AppNameColourIsSet(const InstallerConfig& config) { return parseColor(config.appNameColor, kUnsetColour) != kUnsetColour; }

// Null DC or empty text draws nothing. DT_NOPREFIX keeps an '&' in names and messages from turning
// into an underline.
void DrawGdiText(HDC dc, HFONT font, std::wstring_view text, RECT rect, COLORREF colour, UINT format) {
  if (!dc || text.empty()) return;
  ScopedTextState state(dc, font);
  SetTextColor(dc, colour);
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, format | DT_NOPREFIX);
}

// A configured product-name colour is used as given for both the brand and the product name.
// Otherwise each colour is chosen from the picture under its box. The legal line is always chosen,
// starting from white.
void DrawWelcomeText(DrawContext& ctx, InstallerApp& app, int w) {
  const InstallerConfig& config = *app.config;
  const COLORREF nameColour = AppNameColor(config);
  const bool nameColourSet = AppNameColourIsSet(config);
  // The layout is measured before the frame's DC is taken: choosing a text colour may
  // prepare the picture band through GDI+.
  const WelcomeLayout layout = MeasureWelcomeLayout(app);
  // The brand box is 200 DIPs wide: at x 20, or ending at kBrandRightToLeftRight when mirrored.
  const int brandLeft = app.language.rightToLeft ? kBrandRightToLeftRight - 200 : 20;
  const PixelBox brandDips = {brandLeft, 9, 200, 23};
  const COLORREF brandColour =
      nameColourSet ? nameColour : TextColourOverPicture(app, brandDips, nameColour, kTextContrast);
  const COLORREF appNameColour =
      nameColourSet ? nameColour
                    : TextColourOverPicture(app, {0, kAppNameTop, w, kAppNameBottom - kAppNameTop}, nameColour,
                                            kAppNameContrast);
  const COLORREF legalColour = TextColourOverPicture(app, DipBox(layout.legal), kWhite, kTextContrast);
  // Taken only after every colour is chosen, since the DC locks the graphics that choosing may
  // use.
  FrameDC frame(ctx);
  HDC dc = frame.get();
  // Without a DC no welcome text is drawn at all.
  if (!dc) return;

  const std::wstring brand = BrandLabel(config.publisher, config.appName);
  RECT brandBox = PxRect(app, brandDips.x, brandDips.y, brandDips.x + brandDips.width, brandDips.y + brandDips.height);
  // Mirrored, the box shrinks from its left to the measured width, so the title hugs its right
  // edge. The max keeps a wider title inside the 200 DIP box. Measuring with the same Px(app, 1)
  // argument as the drawing call keeps both widths equal.
  if (app.language.rightToLeft) {
    // In the top corner where reading starts, short of the caption glyphs.
    const int width = AccentedTitleWidth(dc, Font(app, FontRole::Brand), brand, Px(app, 1));
    brandBox.left = std::max(brandBox.left, brandBox.right - width);
  }
  DrawAccentedTitle(dc, Font(app, FontRole::Brand), brand, brandBox, Px(app, 1), brandColour);
  DrawGdiText(dc, Font(app, FontRole::AppName), config.appName, PxRect(app, 0, kAppNameTop, w, kAppNameBottom),
              appNameColour, DT_SINGLELINE | DT_CENTER | DT_VCENTER);

  // The licence link and the toggle were placed by LayoutControls from the same layout.
  DrawTextInBox(app, dc, Font(app, FontRole::Small), Localize(app, L"Legal"), PxBox(app, layout.legal), legalColour,
                app.language.rightToLeft ? DT_RIGHT : DT_LEFT);
}

// Both labels get a colon appended after localisation, and both share one alignment.
void DrawPanelLabels(DrawContext& ctx, InstallerApp& app) {
  FrameDC frame(ctx);
  HDC dc = frame.get();
  const WelcomeLayout layout = MeasureWelcomeLayout(app);
  // Each label leans against its box: to the right, or to the left when mirrored.
  const UINT align = app.language.rightToLeft ? DT_LEFT : DT_RIGHT;
  DrawTextInBox(app, dc, Font(app, FontRole::Panel), Localize(app, L"Language") + L":", PxBox(app, layout.languageLabel),
                kPanelLabelText, align);
  DrawTextInBox(app, dc, Font(app, FontRole::Panel), Localize(app, L"Path") + L":", PxBox(app, layout.pathLabel),
                kPanelLabelText, align);
}

// With N pictures the row has N - 1 dots, numbered from 1 to match ActiveSlideDot, each 16 DIPs
// apart. Four pictures give three dots at left, left + 16 and left + 32.
void DrawSlideDots(DrawContext& ctx, const InstallerApp& app, int w) {
  // Dots for every picture, also those still being prepared: the row does not grow later.
  const size_t count = ExpectedPictureCount(app);
  if (!SlideshowRuns(count)) return;
  const int dots = static_cast<int>(count) - 1;
  const size_t active = ActiveSlideDot(app.pictures.currentBackground, app.pictures.nextBackground,
                                       app.pictures.transitionActive, app.pictures.transitionElapsed);
  const double left = SlideDotsLeft(w, dots);
  for (int k = 1; k <= dots; ++k) {
    const float x = static_cast<float>(left + (k - 1) * 16);
    // A dark copy one DIP lower acts as a shadow. The dot itself is nearly opaque white when
    // active and paler otherwise.
    FillSolidEllipse(ctx, 0x5A000000, x, 233, 7, 7);
    FillSolidEllipse(ctx, static_cast<size_t>(k) == active ? 0xF5FFFFFF : 0x91FFFFFF, x, 232, 7, 7);
  }
}

// The track is always drawn; the fill only when ProgressFillLength gives a positive length. Right
// to left with a length of 175, the fill starts at 186 + 350 - 175 = 361 and ends at the track's
// right end, 536.
void DrawProgressBar(DrawContext& ctx, const InstallerApp& app) {
  // Right to left, the bar fills from its right end.
  const float trackLeft = app.language.rightToLeft ? kWindowWidthDips - kTrackLeft - kTrackWidth : kTrackLeft;
  ScopedSolidFill track;
  ctx.Check(gp::GdipCreateSolidFill(kTrackColour, track.out()));
  FillRoundRect(ctx, track, trackLeft, kTrackTop, kTrackWidth, kTrackHeight, kTrackRadius);

  const float length = static_cast<float>(ProgressFillLength(app.progress.percent));
  if (length <= 0) return;
  const float fillLeft = app.language.rightToLeft ? trackLeft + kTrackWidth - length : trackLeft;
  // The gradient's end points are the fill's own ends, so the whole ramp fits once across the
  // filled part whatever its length.
  Gdiplus::PointF from(app.language.rightToLeft ? fillLeft + length : fillLeft, kTrackTop);
  Gdiplus::PointF to(app.language.rightToLeft ? fillLeft : fillLeft + length, kTrackTop);
  ScopedLineBrush fill;
  ctx.Check(gp::GdipCreateLineBrush(&from, &to, kFillFrom, kFillTo, Gdiplus::WrapModeTileFlipX, fill.out()));
  FillRoundRect(ctx, fill, fillLeft, kTrackTop, length, kTrackHeight, kTrackRadius);
}

// The percentage is clamped before it is shown, and both boxes swap sides when mirrored.
void DrawProgressText(DrawContext& ctx, InstallerApp& app) {
  FrameDC frame(ctx);
  HDC dc = frame.get();
  const bool rtl = app.language.rightToLeft;
  DrawTextInBox(app, dc, Font(app, FontRole::Small), Localize(app, L"WaitHint"),
                PxBox(app, Mirrored(kWaitHintPlace, rtl)), kDarkText, rtl ? DT_RIGHT : DT_LEFT);
  DrawGdiText(dc, Font(app, FontRole::Body), DecimalText(ClampPercent(app.progress.percent)) + L"%",
              PxBox(app, Mirrored(kPercentPlace, rtl)), kDarkText,
              DT_SINGLELINE | DT_VCENTER | (rtl ? DT_LEFT : DT_RIGHT));
}

// c is the left edge of the 64 DIP disc, whose centre is (c + 32, 112). The 80 DIP halo at (c - 8,
// 72) has that same centre. The cross's strokes span c + 10 to c + 54 and 90 to 134, also centred
// there.
void DrawBadge(DrawContext& ctx, bool success, float c) {
  const ARGB colour = success ? kSuccessColour : kFailureColour;
  FillSolidEllipse(ctx, (colour & 0x00FFFFFF) | (static_cast<ARGB>(kHaloAlpha) << 24), c - 8, 72, 80, 80);
  FillSolidEllipse(ctx, colour, c, 80, 64, 64);

  ScopedPen pen;
  ctx.Check(gp::GdipCreatePen1(0xFFFFFFFF, 3.5f, Gdiplus::UnitWorld, pen.out()));
  if (!pen) return;
  // Round caps make the two strokes of the check and of the cross end and meet smoothly.
  ctx.Check(gp::GdipSetPenLineCap197819(pen, Gdiplus::LineCapRound, Gdiplus::LineCapRound, Gdiplus::DashCapRound));
  if (success) {
    ctx.Check(gp::GdipDrawLine(ctx.graphics, pen, c + 10, 112, c + 28, 124));
    ctx.Check(gp::GdipDrawLine(ctx.graphics, pen, c + 28, 124, c + 56, 88));
  } else {
    ctx.Check(gp::GdipDrawLine(ctx.graphics, pen, c + 10, 90, c + 54, 134));
    ctx.Check(gp::GdipDrawLine(ctx.graphics, pen, c + 54, 90, c + 10, 134));
  }
}

}  // namespace

// A negative height asks for the character height rather than the cell height. For 18 points at
// 120 DPI, MulDiv gives 30, so the height is -30. The caller owns the font; DrawResultText wraps
// it in ScopedGdiObject.
HFONT CreateTitleFont(const InstallerApp& app, int points) {
  // The window's DPI, not the screen's: they differ on a second monitor.
  return CreateFontW(-MulDiv(points, app.window.fontDpi, 72), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     UiFontFamily(app.language.rightToLeft));
}

namespace {

void DrawResultText(DrawContext& ctx, InstallerApp& app, int w) {
  // A red title that drowns turns white rather than near-black: the red badge still says "failed".
  const COLORREF titleColour =
      app.result.succeeded
          ? TextColourOverPicture(app, DipBox(kResultTitlePlace), kDoneTitleText, kResultTitleContrast)
          : TextColourOverPicture(app, DipBox(kResultTitlePlace), kFailedTitleText, kResultTitleContrast,
                                  TextFallback::WhiteFirst);
  // All colours are chosen before the FrameDC locks the graphics.
  const COLORREF subtitleColour = TextColourOverPicture(app, DipBox(kResultSubtitlePlace), kSubtitleText, kTextContrast);
  FrameDC frame(ctx);
  HDC dc = frame.get();
  if (!dc) return;
  // The title font is made on each paint in the size for the outcome and deleted when this scope
  // ends.
  ScopedGdiObject<HFONT> titleFont(CreateTitleFont(app, app.result.succeeded ? kDoneTitlePoints : kFailedTitlePoints));
  DrawTextInBox(app, dc, titleFont.get(), Localize(app, app.result.succeeded ? L"Done" : L"Failed"),
                PxBox(app, kResultTitlePlace), titleColour, DT_CENTER);
  DrawTextInBox(app, dc, Font(app, FontRole::Body), ResultSubtitle(app), PxBox(app, kResultSubtitlePlace), subtitleColour,
                DT_CENTER);
}

}  // namespace

// Checks run in order: a successful uninstall first, with {app} replaced by the product name. Next
// comes the configured finish text, then the name followed by the localized "Done". Any failure
// goes to FailureText in the current language.
std::wstring ResultSubtitle(const InstallerApp& app) {
  const InstallerConfig& config = *app.config;
  if (app.result.succeeded && app.run.uninstall) {
    return ReplaceAll(Localize(app, L"UninstallRemoved"), L"{app}", config.appName);
  }
  if (app.result.succeeded) {
    if (!config.finishText.empty()) return config.finishText;
    return config.appName + L" " + Localize(app, L"Done");
  }
  return FailureText(app.result.failure, app.language.index);
}

// Drawing order matters: the backdrop goes first, the text over it, then the panel, and the frame
// last, above everything. The panel's height comes from app.window.height rather than h. The
// labels appear only when the custom panel is expanded and the window is at least 400 DIPs tall.
void DrawWelcomePage(DrawContext& ctx, InstallerApp& app, int w, int h) {
  DrawBackdrop(ctx, app, static_cast<float>(w), static_cast<float>(h));
  DrawLogo(ctx, app, w);
  DrawWelcomeText(ctx, app, w);
  DrawCaptionButtons(ctx, app, w);
  const float wf = static_cast<float>(w);
  DrawSolidLine(ctx, 0xFFE0E8F5, 1, 0, kPanelTopDips, wf, kPanelTopDips);
  FillSolidRect(ctx, ToArgb(kPanelFiller), 0, kPanelTopDips, wf, static_cast<float>(app.window.height - kPanelTopDips));
  if (app.welcome.customExpanded && app.window.height >= 400) DrawPanelLabels(ctx, app);
  StrokeRoundSolid(ctx, 0xFFBED2EC, 0.5f, 0.5f, wf - 1, static_cast<float>(h) - 1, 9);
}

// The band shows the picture when one is loaded, else a flat colour. The dots go over the band,
// the white panel fills from 260 DIPs down to h, and the grey border is stroked last.
void DrawProgressPage(DrawContext& ctx, InstallerApp& app, int w, int h) {
  const float wf = static_cast<float>(w);
  const float hf = static_cast<float>(h);
  if (app.pictures.backgroundImage) {
    DrawBackground(ctx, app, wf, kPictureBandDips);
  } else {
    FillSolidRect(ctx, kFlatBandColour, 0, 0, wf, kPictureBandDips);
  }
  DrawSlideDots(ctx, app, w);
  FillSolidRect(ctx, 0xFFFFFFFF, 0, kPictureBandDips, wf, hf - kPictureBandDips);
  DrawSolidLine(ctx, 0xFFE0E0E0, 1, 0, kPictureBandDips + 0.5f, wf, kPictureBandDips + 0.5f);
  DrawProgressBar(ctx, app);
  DrawProgressText(ctx, app);
  ScopedPen border;
  ctx.Check(gp::GdipCreatePen1(0xFFBEBEBE, 1, Gdiplus::UnitWorld, border.out()));
  if (border) ctx.Check(gp::GdipDrawRectangle(ctx.graphics, border, 0.5f, 0.5f, wf - 1, hf - 1));
}

void DrawResultPage(DrawContext& ctx, InstallerApp& app, int w, int h) {
  DrawBackdrop(ctx, app, static_cast<float>(w), static_cast<float>(h));
  // w / 2 - 32 puts the 64 DIP disc's centre on the window's centre line.
  DrawBadge(ctx, app.result.succeeded, w / 2.0f - 32);
  DrawResultText(ctx, app, w);
}

void DrawCurrentPage(DrawContext& ctx, InstallerApp& app, int w, int h) {
  switch (app.page) {
    case Page::Progress:
      DrawProgressPage(ctx, app, w, h);
      break;
    case Page::Result:
      DrawResultPage(ctx, app, w, h);
      break;
    case Page::Welcome:
      DrawWelcomePage(ctx, app, w, h);
      break;
  }
}

}  // namespace tarvendo
