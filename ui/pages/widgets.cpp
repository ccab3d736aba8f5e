// Child controls of the main window: creation, the button subclass and every painter.
#include "ui/pages/widgets.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/localization.h"
#include "ui/draw/colors.h"
#include "ui/draw/draw.h"
#include "ui/window/frame.h"
#include "ui/draw/gdiplus_scoped.h"
#include "ui/pages/welcome_layout.h"
#include "ui/window/window_rules.h"

namespace tarvendo {
namespace {

using Gdiplus::ARGB;
using Gdiplus::PointF;
using Gdiplus::RectF;

constexpr int kComboFieldHeight = 22;
constexpr int kComboItemHeight = 20;

constexpr COLORREF kInstallTopTint = RGB(0x08, 0xD2, 0xFF);
constexpr COLORREF kInstallBottomTint = RGB(0x00, 0x46, 0xFA);
constexpr COLORREF kPressedTint = RGB(0x00, 0x14, 0x64);
constexpr COLORREF kHoverTopTint = RGB(0xDC, 0xFA, 0xFF);
constexpr COLORREF kHoverBottomTint = RGB(0x96, 0xE1, 0xFF);
constexpr COLORREF kLinkHot = RGB(0xE8, 0xF4, 0xFF);
constexpr ARGB kPanelFillerArgb = ToArgb(kPanelFiller);

// Owner-drawn item context: a GDI+ graphics on the item's DC, in device pixels.
struct ItemContext {
  // Declared before ctx, so the language destroys ctx first and the GDI+ graphics it draws through
  // last.
  ScopedGraphics graphics;
  DrawContext ctx;
  float w = 0, h = 0;
  // If GdipCreateFromHDC fails, graphics stays empty and the render settings are skipped. w and h
  // are still filled in, but operator bool reports false and every painter returns before drawing.
  explicit ItemContext(HDC dc, const RECT& rc) {
    gp::GdipCreateFromHDC(dc, graphics.out());
    ctx.graphics = graphics;
    w = static_cast<float>(rc.right - rc.left);
    h = static_cast<float>(rc.bottom - rc.top);
    if (!graphics) return;
    ctx.Check(gp::GdipSetSmoothingMode(graphics, Gdiplus::SmoothingModeAntiAlias));
    ctx.Check(gp::GdipSetTextRenderingHint(graphics, Gdiplus::TextRenderingHintClearTypeGridFit));
    // Painters draw from (0, 0) of the item.
    if (rc.left || rc.top) {
      // Prepending the translation maps each painter's (0, 0) to the item's corner: an item at
      // (10, 5) gets its (0, 0) drawn at (10, 5). PaintControl's off-screen path passes rcItem
      // starting at (0, 0), so only the direct fallback path is translated.
      ctx.Check(gp::GdipTranslateWorldTransform(graphics, static_cast<float>(rc.left), static_cast<float>(rc.top),
                                                Gdiplus::MatrixOrderPrepend));
    }
  }
  explicit operator bool() const { return graphics.get() != nullptr; }
};

// The brush lives only for this call and is released when the scope ends.
void FillRoundSolid(DrawContext& ctx, ARGB colour, float x, float y, float w, float h, float r) {
  ScopedSolidFill brush;
  ctx.Check(gp::GdipCreateSolidFill(colour, brush.out()));
  FillRoundRect(ctx, brush, x, y, w, h, r);
}

void StrokeRoundSolid(DrawContext& ctx, ARGB colour, float width, float x, float y, float w, float h, float r) {
  ScopedPen pen;
  ctx.Check(gp::GdipCreatePen1(colour, width, Gdiplus::UnitPixel, pen.out()));
  DrawRoundRect(ctx, pen, x, y, w, h, r);
}

// When the brush cannot be made, nothing is filled; the failure goes only to ctx.Check.
void FillRectSolid(DrawContext& ctx, ARGB colour, float x, float y, float w, float h) {
  ScopedSolidFill brush;
  ctx.Check(gp::GdipCreateSolidFill(colour, brush.out()));
  if (brush) ctx.Check(gp::GdipFillRectangle(ctx.graphics, brush, x, y, w, h));
}

// A gradient-brushed pen stroking a rounded rectangle.
void StrokeRoundGradient(DrawContext& ctx, PointF from, PointF to, ARGB a, ARGB b, float width, float x, float y,
                         float w, float h, float r) {
  // The pen takes its colour from the line brush, so the stroke's colour changes along from→to. If
  // the brush fails, nothing is stroked.
  ScopedLineBrush brush;
  ctx.Check(gp::GdipCreateLineBrush(&from, &to, a, b, Gdiplus::WrapModeTile, brush.out()));
  if (!brush) return;
  ScopedPen pen;
  ctx.Check(gp::GdipCreatePen2(brush, width, Gdiplus::UnitPixel, pen.out()));
  DrawRoundRect(ctx, pen, x, y, w, h, r);
}

// Layers are painted back to front. First come three translucent rounded fills offset downwards
// below the face. Then the face gets its vertical gradient, a horizontal sheen over it, an outer
// and an inner stroke, and last the caption. The face stops 13 px above the bottom to leave room
// for the shadow: with hf = 60 the face spans 2.5–49.5 and the lowest fill spans 48.5–57.5.
void PaintInstallFace(InstallerApp& app, DrawContext& ctx, float wf, float hf, UINT state) {
  FillRoundSolid(ctx, 0x26001048, 4, 7, wf - 8, hf - 7, 12);
  FillRoundSolid(ctx, 0x3E001B69, 7, 9, wf - 14, hf - 8, 11);
  FillRoundSolid(ctx, 0x5C001852, 13, hf - 11.5f, wf - 26, 9, 7);

  // InstallFace gives pressed (ODS_SELECTED) priority over the hover flag kept by
  // ButtonSubclassProc.
  const InstallFaceColours face = InstallFace(app.window.accent, (state & ODS_SELECTED) != 0, app.welcome.installHover);
  const float fx = 2.5f, fy = 2.5f, fw = wf - 5, fh = hf - 13, fr = 10;
  {
    // The gradient spans exactly the face's height, since fy + fh = 2.5 + hf − 13 = hf − 10.5.
    PointF from{fx, fy}, to{fx, hf - 10.5f};
    ScopedLineBrush brush;
    ctx.Check(gp::GdipCreateLineBrush(&from, &to, ToArgb(face.top), ToArgb(face.bottom), Gdiplus::WrapModeTile,
                                      brush.out()));
    FillRoundRect(ctx, brush, fx, fy, fw, fh, fr);
  }
  {
    // This gradient runs horizontally across the full face width (fx + fw = wf − 2.5).
    PointF from{fx, fy}, to{wf - 2.5f, fy};
    ScopedLineBrush sheen;
    ctx.Check(gp::GdipCreateLineBrush(&from, &to, 0x309BFFFF, 0x2800125C, Gdiplus::WrapModeTile, sheen.out()));
    FillRoundRect(ctx, sheen, fx, fy, fw, fh, fr);
  }
  StrokeRoundGradient(ctx, {fx, fy}, {wf - 2.5f, hf - 10.5f}, 0xF564EBFF, 0xEB1260F8, 2.2f, fx, fy, fw, fh, fr);
  // The inner stroke sits 2 px inside the outer one on every side, with its radius reduced from 10
  // to 8 to stay concentric.
  StrokeRoundGradient(ctx, {4.5f, 4.5f}, {wf - 4.5f, hf - 12.5f}, 0x96FFFFFF, 0x69005BEE, 1, 4.5f, 4.5f, wf - 9,
                      hf - 17, 8);

  // CaptionOf returns a text box inset the same way as the face, so the caption is centred on the
  // face and not on the shadow.
  const ControlCaption caption = CaptionOf(app, ID_INSTALL, wf, hf, state);
  DrawGdiplusText(ctx, caption.text, caption.box, caption.style);
}

// The GDI backdrop goes down first and the GDI+ face is drawn over it. If GDI+ cannot attach to
// the DC, only the backdrop shows.
void PaintInstallButton(InstallerApp& app, const DRAWITEMSTRUCT& item) {
  PaintControlBackdrop(app, item);
  ItemContext ic(item.hDC, item.rcItem);
  if (ic) PaintInstallFace(app, ic.ctx, ic.w, ic.h, item.itemState);
}

// No backdrop here: the full rectangle is filled with the panel colour, then the rounded face is
// drawn. The caption is a fixed "..." and ignores the window text that ApplyControlTexts sets.
void PaintBrowseButton(const DRAWITEMSTRUCT& item) {
  ItemContext ic(item.hDC, item.rcItem);
  if (!ic) return;
  // The corners outside the rounded face show the panel behind the button.
  FillRectSolid(ic.ctx, kPanelFillerArgb, 0, 0, ic.w, ic.h);
  FillRoundSolid(ic.ctx, (item.itemState & ODS_SELECTED) ? 0xFFE8F4FF : 0xFFFFFFFF, 0, 0, ic.w, ic.h, 5);
  StrokeRoundSolid(ic.ctx, 0xFFE0E8F5, 1, 0, 0, ic.w, ic.h, 5);
  TextStyle dots;
  dots.points = 10;
  dots.colour = 0xFF727272;
  DrawGdiplusText(ic.ctx, L"...", RectF(0, 0, ic.w, ic.h), dots);
}

// Drawn with plain GDI. The text is measured while its font is still selected, and that state is
// restored when the inner scope ends, before the pen is selected.
void PaintLicenseLink(InstallerApp& app, const DRAWITEMSTRUCT& item) {
  PaintControlBackdrop(app, item);
  HDC dc = item.hDC;
  const RECT& rc = item.rcItem;
  const COLORREF colour = (item.itemState & ODS_HOTLIGHT) ? kLinkHot : kWhite;
  const std::wstring text = Localize(app, L"License");
  HFONT font = Font(app, FontRole::Small);
  SIZE extent = {};
  {
    ScopedTextState state(dc, font);
    SetTextColor(dc, colour);
    RECT box = rc;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  }
  // Drawn by hand: the underline sits lower than the font's own.
  const int w = rc.right - rc.left;
  const int y = rc.bottom - 4;
  ScopedGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, colour));
  ScopedSelect selected(dc, pen.get());
  MoveToEx(dc, rc.left, y, nullptr);
  // The underline is cut to the control's width: an 80 px text in a 60 px link ends its line at
  // rc.left + 60.
  LineTo(dc, rc.left + std::min<int>(extent.cx, w), y);
}

// The arrow shows the panel state, " ^" when expanded and " v" when collapsed. The text is
// right-aligned left to right and left-aligned right to left, matching the toggle's mirrored place
// at the band's edge. DrawFittedText shrinks it when the box is too narrow.
void PaintCustomToggle(InstallerApp& app, const DRAWITEMSTRUCT& item) {
  PaintControlBackdrop(app, item);
  const std::wstring text = Localize(app, L"Custom") + (app.welcome.customExpanded ? L" ^" : L" v");
  const RECT& box = item.rcItem;
  DrawFittedText(app, item.hDC, Font(app, FontRole::Small), text, box, kWhite,
                 DT_SINGLELINE | DT_VCENTER | (app.language.rightToLeft ? DT_LEFT : DT_RIGHT));
}

// Pressed wins over hot. The half-pixel offsets with a width and height smaller by one keep the 1
// px stroke inside the item's bounds.
void PaintHideButton(InstallerApp& app, const DRAWITEMSTRUCT& item) {
  ItemContext ic(item.hDC, item.rcItem);
  if (!ic) return;
  FillRectSolid(ic.ctx, 0xFFFFFFFF, 0, 0, ic.w, ic.h);
  ARGB fill = 0xFFF6F6F6;
  if (item.itemState & ODS_SELECTED) {
    fill = 0xFFE8E8E8;
  } else if (item.itemState & ODS_HOTLIGHT) {
    fill = 0xFFFAFAFA;
  }
  FillRoundSolid(ic.ctx, fill, 0.5f, 0.5f, ic.w - 1, ic.h - 1, 6);
  StrokeRoundSolid(ic.ctx, 0xFFD8D8D8, 1, 0.5f, 0.5f, ic.w - 1, ic.h - 1, 6);
  const ControlCaption caption = CaptionOf(app, ID_HIDE, ic.w, ic.h, item.itemState);
  DrawGdiplusText(ic.ctx, caption.text, caption.box, caption.style);
}

// Only ID_LAUNCH and ID_OPEN_FOLDER get a face; ID_CLOSE falls to the default case and is drawn as
// text over the backdrop. Its colour comes from CaptionOf and depends on ODS_HOTLIGHT.
void PaintResultButton(InstallerApp& app, const DRAWITEMSTRUCT& item) {
  // The corners (and the whole text button) show the picture behind them.
  PaintControlBackdrop(app, item);
  ItemContext ic(item.hDC, item.rcItem);
  if (!ic) return;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool hot = (item.itemState & ODS_HOTLIGHT) != 0;
  const ControlCaption caption = CaptionOf(app, static_cast<int>(item.CtlID), ic.w, ic.h, item.itemState);
  switch (item.CtlID) {
    case ID_LAUNCH: {
      COLORREF fill = kBrandBlue;
      if (pressed) {
        fill = kAccentPressed;
      } else if (hot) {
        fill = kAccentHot;
      }
      FillRoundSolid(ic.ctx, ToArgb(fill), 0, 0, ic.w, ic.h, 8);
      break;
    }
    case ID_OPEN_FOLDER:
      FillRoundSolid(ic.ctx, hot ? 0xFFE8F4FF : 0xFFF5F8FF, 0, 0, ic.w, ic.h, 8);
      StrokeRoundSolid(ic.ctx, 0xFFE0E8F5, 1, 0, 0, ic.w, ic.h, 8);
      break;
    default:
      break;
  }
  DrawGdiplusText(ic.ctx, caption.text, caption.box, caption.style);
}

// Every owner-drawn button is subclassed with this procedure, and refData carries the InstallerApp
// passed to CreateOwnerDrawButton. Returning 1 for WM_ERASEBKGND reports the background as erased,
// so only the owner-draw painting reaches the screen.
LRESULT CALLBACK ButtonSubclassProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR refData) {
  auto* app = reinterpret_cast<InstallerApp*>(refData);
  if (message == WM_ERASEBKGND) return 1;
  // Hover tracking and the hand cursor apply to the Install button alone.
  if (app && GetDlgCtrlID(button) == ID_INSTALL) {
    switch (message) {
      case WM_MOUSEMOVE:
        // TrackMouseEvent is asked for once per entry: installTracking remembers the request until
        // WM_MOUSELEAVE ends it.
        if (!app->welcome.installTracking) {
          TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, button, 0};
          app->welcome.installTracking = TrackMouseEvent(&track) != FALSE;
        }
        // The button is repainted only when the hover state actually changes, not on every mouse
        // move.
        if (!app->welcome.installHover) {
          app->welcome.installHover = true;
          InvalidateRect(button, nullptr, FALSE);
        }
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        break;  // the button itself follows a press dragged off it
      case WM_MOUSELEAVE:
        // A leave notice ends the tracking, so the next WM_MOUSEMOVE has to request it again.
        app->welcome.installTracking = false;
        if (app->welcome.installHover) {
          app->welcome.installHover = false;
          InvalidateRect(button, nullptr, FALSE);
        }
        break;
      case WM_SETCURSOR:
        // Returning TRUE stops the default handling from putting the arrow cursor back.
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      default:
        break;
    }
  }
  return DefSubclassProc(button, message, wParam, lParam);
}

// Places are given in DIPs and converted with Px at the app's current scale. The control ID goes
// in the HMENU slot, as Win32 requires for child windows.
HWND CreateNativeControl(InstallerApp& app, DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style,
                         int id, const ControlPlace& at) {
  return CreateWindowExW(exStyle, cls, text, style, Px(app, at.x), Px(app, at.y), Px(app, at.w), Px(app, at.h),
                         app.window.handle, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), app.instance, nullptr);
}

HWND CreateButtonAt(InstallerApp& app, int id, const ControlPlace& at, bool visible = true) {
  return CreateOwnerDrawButton(app, id, at.x, at.y, at.w, at.h, visible);
}

// Passing TRUE as lParam makes the control redraw with the new font. A null control or font is
// skipped.
void SetFont(HWND control, HFONT font) {
  if (control && font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// Falls back to the small font when no panel font exists.
HFONT PanelFont(const InstallerApp& app) {
  HFONT font = Font(app, FontRole::Panel);
  return font ? font : Font(app, FontRole::Small);
}

// Only the visibility follows app.welcome.customExpanded; position and size are set elsewhere.
void ShowWithPanel(const InstallerApp& app, HWND control) {
  if (control) ShowWindow(control, app.welcome.customExpanded ? SW_SHOW : SW_HIDE);
}

}  // namespace

namespace {

// The font is selected only for the measurement and restored when selected goes out of scope. A
// failed measurement leaves extent at 0.
int TextWidthPx(HDC dc, HFONT font, std::wstring_view text) {
  ScopedSelect selected(dc, font);
  SIZE extent = {};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &extent);
  return extent.cx;
}

}  // namespace

// An empty result means "use base unchanged". That happens when the text already fits or the font
// cannot be read. Callers test the result and fall back to base.
ScopedGdiObject<HFONT> ShrunkFont(HDC dc, HFONT base, std::wstring_view text, int boxWidth) {
  if (!dc || !base || text.empty()) return ScopedGdiObject<HFONT>();
  const int width = TextWidthPx(dc, base, text);
  if (width <= boxWidth) return ScopedGdiObject<HFONT>();
  LOGFONTW lf = {};
  if (!GetObjectW(base, sizeof(lf), &lf) || lf.lfHeight == 0) return ScopedGdiObject<HFONT>();
  // Fonts come in whole pixels and glyphs do not scale exactly: start from the proportional
  // size and step down until the text fits, never below the smallest share allowed.
  const int sign = lf.lfHeight < 0 ? -1 : 1;
  const int full = std::abs(static_cast<int>(lf.lfHeight));
  const int smallest = static_cast<int>(std::ceil(full * kMinFitScale));
  // The start is the proportional height, kept between the smallest allowed and one less than
  // full. Using max(full − 1, smallest) as the upper end keeps the clamp's bounds ordered even
  // when full − 1 < smallest. A 20 px font therefore starts at most at 19 and never below ceil(20
  // × kMinFitScale).
  int height = std::clamp(static_cast<int>(full * FitScale(width, boxWidth)), smallest, std::max(full - 1, smallest));
  // A zero width lets GDI choose the glyph width for each new height.
  lf.lfWidth = 0;
  for (;; --height) {
    lf.lfHeight = sign * height;
    ScopedGdiObject<HFONT> smaller(CreateFontIndirectW(&lf));
    // Returns the first size that fits. At the smallest height it returns that font even if the
    // text is still too wide. If font creation fails it returns the empty handle. With boxWidth 0
    // nothing ever fits, so the loop always ends at the smallest height.
    if (!smaller || height <= smallest || TextWidthPx(dc, smaller.get(), text) <= boxWidth) return smaller;
  }
}

// Draws on one line in the base font, or in a smaller one when ShrunkFont finds the base too wide
// for the box. Right to left adds DT_RTLREADING.
void DrawFittedText(const InstallerApp& app, HDC dc, HFONT font, std::wstring_view text, RECT box, COLORREF colour,
                    UINT format) {
  if (!dc || text.empty()) return;
  ScopedGdiObject<HFONT> smaller = ShrunkFont(dc, font, text, box.right - box.left);
  ScopedTextState state(dc, smaller ? smaller.get() : font);
  SetTextColor(dc, colour);
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &box,
            format | DT_NOPREFIX | (app.language.rightToLeft ? DT_RTLREADING : 0));
}

// Measures with the font ShrunkFont settles on. Even the smallest allowed size may not fit, and
// that case returns false. Missing input counts as fitting.
bool FitsOneLineShrunk(HDC dc, HFONT font, std::wstring_view text, int boxWidth) {
  if (!dc || !font || text.empty()) return true;
  ScopedGdiObject<HFONT> smaller = ShrunkFont(dc, font, text, boxWidth);
  return TextWidthPx(dc, smaller ? smaller.get() : font, text) <= boxWidth;
}

// Text that fits on one line, shrunk if needed, is drawn fitted and centred. Anything else wraps
// at the full font size.
void DrawTextInBox(const InstallerApp& app, HDC dc, HFONT font, std::wstring_view text, RECT box, COLORREF colour,
                   UINT align) {
  if (!dc || text.empty()) return;
  if (FitsOneLineShrunk(dc, font, text, box.right - box.left)) {
    DrawFittedText(app, dc, font, text, box, colour, DT_SINGLELINE | DT_VCENTER | align);
    return;
  }
  ScopedTextState state(dc, font);
  SetTextColor(dc, colour);
  const UINT format = DT_WORDBREAK | DT_NOPREFIX | align | (app.language.rightToLeft ? DT_RTLREADING : 0);
  RECT measured = box;
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &measured, format | DT_CALCRECT);
  const int textHeight = measured.bottom - measured.top;
  // DT_VCENTER works only on single lines.
  if (textHeight < box.bottom - box.top) box.top += (box.bottom - box.top - textHeight) / 2;
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &box, format);
}

namespace {

// A dotted rectangle inside the control, in the colour that stands out from its face.
void DrawFocusCue(const InstallerApp& app, const DRAWITEMSTRUCT& item) {
  // The cue sits 3 DIPs inside the item and is skipped when the inset leaves no area.
  RECT cue = item.rcItem;
  const int inset = Px(app, 3);
  InflateRect(&cue, -inset, -inset);
  if (cue.right <= cue.left || cue.bottom <= cue.top) return;
  SetTextColor(item.hDC, RGB(0, 0, 0));
  SetBkColor(item.hDC, RGB(0xFF, 0xFF, 0xFF));
  DrawFocusRect(item.hDC, &cue);
}

// Declared ahead so PaintControl can call it; it is defined below PaintControl.
void PaintControlFace(InstallerApp& app, const DRAWITEMSTRUCT& item);

}  // namespace

// The base colours are the accent blended towards two fixed tints. Pressed and hover then each add
// a further small blend, with pressed taking priority.
InstallFaceColours InstallFace(COLORREF accent, bool pressed, bool hover) {
  InstallFaceColours face{BlendColor(accent, kInstallTopTint, 0.8), BlendColor(accent, kInstallBottomTint, 0.7)};
  if (pressed) {
    face.top = BlendColor(face.top, kPressedTint, 0.1);
    face.bottom = BlendColor(face.bottom, kPressedTint, 0.1);
  } else if (hover) {
    face.top = BlendColor(face.top, kHoverTopTint, 0.12);
    face.bottom = BlendColor(face.bottom, kHoverBottomTint, 0.12);
  }
  return face;
}

// Settings common to every caption are set first: font family, direction, one-line fitting and the
// window's DPI. An unknown id returns an empty text in a box the size of the item.
ControlCaption CaptionOf(InstallerApp& app, int id, float w, float h, UINT itemState) {
  ControlCaption caption;
  caption.box = RectF(0, 0, w, h);
  TextStyle& style = caption.style;
  style.family = UiFontFamily(app.language.rightToLeft);
  style.rightToLeft = app.language.rightToLeft;
  style.fitOneLine = true;
  style.dpi = static_cast<float>(app.window.dpi);
  const bool hot = (itemState & ODS_HOTLIGHT) != 0;
  switch (id) {
    case ID_INSTALL:
      caption.text = Localize(app, L"Install");
      // The face leaves room for its shadow below.
      caption.box = RectF(2.5f, 1.5f, w - 5, h - 13);
      style.points = 22;
      style.fontStyle = Gdiplus::FontStyleBold;
      style.colour = ToArgb(app.window.buttonText);
      break;
    case ID_HIDE:
      caption.text = Localize(app, L"Hide");
      style.points = 9;
      style.colour = 0xFF202020;
      break;
    case ID_LAUNCH:
      // The same choice of key as in ApplyControlTexts, so the painted caption and the window text
      // agree.
      caption.text = Localize(app, app.result.succeeded ? L"Launch" : L"Reinstall");
      style.points = 12;
      style.fontStyle = Gdiplus::FontStyleBold;
      style.colour = 0xFFFFFFFF;
      break;
    case ID_OPEN_FOLDER:
      caption.text = Localize(app, L"OpenDir");
      style.points = 11;
      style.colour = 0xFF3A3A3A;
      break;
    case ID_CLOSE:
      caption.text = Localize(app, L"Close");
      style.points = 11;
      style.colour = hot ? ToArgb(kBrandBlue) : ToArgb(kSubtitleText);
      break;
    default:
      break;
  }
  return caption;
}

// The subclass stores &app and reads it on every message, so app must outlive the button.
HWND CreateOwnerDrawButton(InstallerApp& app, int id, int x, int y, int w, int h, bool visible) {
  HWND button = CreateNativeControl(app, 0, L"BUTTON", L"",
                                    WS_CHILD | (visible ? WS_VISIBLE : 0) | WS_TABSTOP | BS_OWNERDRAW, id, {x, y, w, h});
  if (button) SetWindowSubclass(button, ButtonSubclassProc, 0, reinterpret_cast<DWORD_PTR>(&app));
  return button;
}

// The Install button, the toggle and the link are created at their fixed default places;
// LayoutControls later moves controls to the measured layout.
void CreateControls(InstallerApp& app, bool firstVisible) {
  app.welcome.installButton = CreateButtonAt(app, ID_INSTALL, kInstallPlace, firstVisible);
  app.welcome.customButton = CreateButtonAt(app, ID_CUSTOM, kCustomPlace, firstVisible);
  app.welcome.licenseLink = CreateButtonAt(app, ID_LICENSE_LINK, kLicensePlace, firstVisible);
  SetFont(app.welcome.installButton, Font(app, FontRole::ButtonCaption));
  SetFont(app.welcome.customButton, Font(app, FontRole::Small));

  // Made hidden and shown with the panel: a control made visible over a shown window would
  // draw itself there before it is hidden again.
  app.welcome.languageCombo = CreateNativeControl(
      app, 0, L"COMBOBOX", L"", WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, ID_LANGUAGE, kLanguagePlace);
  if (app.welcome.languageCombo) {
    SetFont(app.welcome.languageCombo, PanelFont(app));
    // WPARAM −1 sets the height of the selection field and 0 the height of the list items, both
    // converted from DIPs with Px.
    SendMessageW(app.welcome.languageCombo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Px(app, kComboFieldHeight));
    SendMessageW(app.welcome.languageCombo, CB_SETITEMHEIGHT, 0, Px(app, kComboItemHeight));
    for (const wchar_t* name : LanguageDisplayNames()) {
      SendMessageW(app.welcome.languageCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    // The selection index is app.language.index, so LanguageDisplayNames must list languages in
    // the same order as that index.
    SendMessageW(app.welcome.languageCombo, CB_SETCURSEL, static_cast<WPARAM>(app.language.index), 0);
    ShowWithPanel(app, app.welcome.languageCombo);
  }

  app.welcome.pathEdit = CreateNativeControl(app, WS_EX_CLIENTEDGE, L"EDIT", app.attempt.installPath.c_str(),
                                             WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL, ID_PATH, kPathPlace);
  SetFont(app.welcome.pathEdit, PanelFont(app));
  ShowWithPanel(app, app.welcome.pathEdit);

  // Browse follows the panel's state. Hide is created hidden and is not tied to the panel.
  app.welcome.browseButton = CreateButtonAt(app, ID_BROWSE, kBrowsePlace, false);
  ShowWithPanel(app, app.welcome.browseButton);
  app.welcome.hideButton = CreateButtonAt(app, ID_HIDE, kHidePlace, false);
  SetFont(app.welcome.hideButton, Font(app, FontRole::Small));
}

// Created hidden, and mirrored when right to left. Launch starts at its success place;
// LayoutControls picks the failure place when the run did not succeed.
void CreateResultButtons(InstallerApp& app) {
  const bool rtl = app.language.rightToLeft;
  app.result.launchButton = CreateButtonAt(app, ID_LAUNCH, Mirrored(kLaunchPlace, rtl), false);
  app.result.openFolderButton = CreateButtonAt(app, ID_OPEN_FOLDER, Mirrored(kOpenFolderPlace, rtl), false);
  app.result.closeButton = CreateButtonAt(app, ID_CLOSE, Mirrored(kClosePlace, rtl), false);
  SetFont(app.result.launchButton, Font(app, FontRole::ButtonCaption));
  SetFont(app.result.openFolderButton, Font(app, FontRole::Body));
  SetFont(app.result.closeButton, Font(app, FontRole::Body));
}

int TextWidthDips(const InstallerApp& app, HDC dc, HFONT font, std::wstring_view text) {
  if (!dc || text.empty()) return 0;
  ScopedSelect selected(dc, font);
  SIZE extent = {};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &extent);
  return static_cast<int>(std::lround(extent.cx / app.window.scale));
}

// Measures in a memory DC with the fonts the controls use. If the DC cannot be made, every width
// stays 0 and LayoutWelcome gets only paddings and minimum sizes.
WelcomeLayout MeasureWelcomeLayout(InstallerApp& app) {
  WelcomeTextWidths widths;
  ScopedMemoryDC dc(nullptr);
  if (dc) {
    HFONT small = Font(app, FontRole::Small);
    HFONT panel = PanelFont(app);
    widths.legal = TextWidthDips(app, dc.get(), small, Localize(app, L"Legal"));
    widths.link = TextWidthDips(app, dc.get(), small, Localize(app, L"License"));
    // Only the " ^" variant of the toggle caption is measured; the painter also draws " v".
    widths.toggle = TextWidthDips(app, dc.get(), small, Localize(app, L"Custom") + L" ^");
    // Asked to fit no width at all, the shrink gives its smallest font.
    ScopedGdiObject<HFONT> smallest = ShrunkFont(dc.get(), small, L"x", 0);
    if (smallest) {
      // Rounded up: the layout must not promise a pixel less than the text takes.
      widths.legalSmallest = TextWidthDips(app, dc.get(), smallest.get(), Localize(app, L"Legal")) + 1;
      widths.toggleSmallest = TextWidthDips(app, dc.get(), smallest.get(), Localize(app, L"Custom") + L" ^") + 1;
    }
    widths.languageLabel = TextWidthDips(app, dc.get(), panel, Localize(app, L"Language") + L":");
    widths.pathLabel = TextWidthDips(app, dc.get(), panel, Localize(app, L"Path") + L":");
  }
  // Uninstalling shows neither the licence nor the custom panel's toggle.
  return LayoutWelcome(widths, !app.run.uninstall, app.language.rightToLeft);
}

// Rectangles are in pixels. The Install button is always included, at its fixed mirrored place.
// The toggle and the link use the measured layout and appear only when not uninstalling, and the
// link only when LicenseLinkTarget gives a target.
std::vector<FirstFrameFace> FirstFrameFaces(InstallerApp& app) {
  auto face = [&app](int id, const ControlPlace& at) {
    const int x = Px(app, at.x), y = Px(app, at.y);
    return FirstFrameFace{id, {x, y, x + Px(app, at.w), y + Px(app, at.h)}};
  };
  std::vector<FirstFrameFace> faces = {face(ID_INSTALL, Mirrored(kInstallPlace, app.language.rightToLeft))};
  if (!app.run.uninstall) {
    const WelcomeLayout layout = MeasureWelcomeLayout(app);
    faces.push_back(face(ID_CUSTOM, layout.toggle));
    // No web page to open: the legal line stands alone, as the window shows it.
    if (!LicenseLinkTarget(app.config->licenseUrl, app.config->url).empty()) {
      faces.push_back(face(ID_LICENSE_LINK, layout.link));
    }
  }
  return faces;
}

// The welcome layout is measured again on each call, so a change of language or scale is picked
// up. The place lambda skips controls that were never created.
void LayoutControls(InstallerApp& app) {
  const WelcomeLayout layout = MeasureWelcomeLayout(app);
  auto place = [&app](HWND control, const ControlPlace& at) {
    if (!control) return;
    SetWindowPos(control, nullptr, Px(app, at.x), Px(app, at.y), Px(app, at.w), Px(app, at.h),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  };
  const bool rtl = app.language.rightToLeft;
  place(app.welcome.installButton, Mirrored(kInstallPlace, rtl));
  place(app.welcome.licenseLink, layout.link);
  place(app.welcome.customButton, layout.toggle);
  place(app.welcome.languageCombo, layout.language);
  place(app.welcome.pathEdit, layout.path);
  place(app.welcome.browseButton, layout.browse);
  place(app.welcome.hideButton, Mirrored(kHidePlace, rtl));
  place(app.result.launchButton, Mirrored(app.result.succeeded ? kLaunchPlace : kLaunchFailurePlace, rtl));
  place(app.result.openFolderButton, Mirrored(kOpenFolderPlace, rtl));
  place(app.result.closeButton, Mirrored(kClosePlace, rtl));
}

// Item heights are sent again because Px depends on the current scale. The popup's buttons are
// refreshed here too.
void ApplyControlFonts(InstallerApp& app) {
  SetFont(app.welcome.languageCombo, PanelFont(app));
  if (app.welcome.languageCombo) {
    SendMessageW(app.welcome.languageCombo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Px(app, kComboFieldHeight));
    SendMessageW(app.welcome.languageCombo, CB_SETITEMHEIGHT, 0, Px(app, kComboItemHeight));
  }
  SetFont(app.welcome.pathEdit, PanelFont(app));
  SetFont(app.welcome.hideButton, Font(app, FontRole::Small));
  SetFont(app.welcome.installButton, Font(app, FontRole::ButtonCaption));
  SetFont(app.welcome.customButton, Font(app, FontRole::Small));
  SetFont(app.result.launchButton, Font(app, FontRole::ButtonCaption));
  SetFont(app.result.openFolderButton, Font(app, FontRole::Body));
  SetFont(app.result.closeButton, Font(app, FontRole::Body));
  SetFont(app.popup.okButton, Font(app, FontRole::Body));
  SetFont(app.popup.installButton, Font(app, FontRole::Body));
}

// The window text is set only when it differs, up to 255 characters. A text of 256 or more
// characters never matches the truncated copy, so it is set on every call.
void SetText(HWND control, const std::wstring& text) {
  if (!control) return;
  wchar_t current[256] = {};
  GetWindowTextW(control, current, 256);
  if (text != current) SetWindowTextW(control, text.c_str());
}

// The painters draw their captions from Localize directly; these window texts are kept in step
// with the same keys.
void ApplyControlTexts(InstallerApp& app) {
  SetText(app.welcome.installButton, Localize(app, L"Install"));
  SetText(app.welcome.customButton, Localize(app, L"Custom"));
  SetText(app.welcome.licenseLink, Localize(app, L"License"));
  SetText(app.welcome.browseButton, Localize(app, L"Browse"));
  SetText(app.welcome.hideButton, Localize(app, L"Hide"));
  SetText(app.result.launchButton, Localize(app, app.result.succeeded ? L"Launch" : L"Reinstall"));
  SetText(app.result.openFolderButton, Localize(app, L"OpenDir"));
  SetText(app.result.closeButton, Localize(app, L"Close"));
  SetText(app.popup.okButton, Localize(app, L"OK"));
  SetText(app.popup.installButton, Localize(app, L"Install"));
}

// The bar is created on the first call that finds a main window. Its range is 0–100, the percent
// is clamped to it, and the step text becomes the bar's window text.
void UpdateProgressBar(InstallerApp& app, int percent, const std::wstring& stepText) {
  if (!app.progress.bar && app.window.handle) {
    // Never shown: the painted bar is what people see; this one carries the value for
    // screen readers and UI Automation.
    app.progress.bar =
        CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD, 0, 0, 0, 0, app.window.handle,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(ID_PROGRESS_BAR)), app.instance, nullptr);
    if (app.progress.bar) SendMessageW(app.progress.bar, PBM_SETRANGE32, 0, 100);
  }
  if (!app.progress.bar) return;
  SendMessageW(app.progress.bar, PBM_SETPOS, static_cast<WPARAM>(ClampPercent(percent)), 0);
  SetText(app.progress.bar, stepText);
}

void PaintControl(InstallerApp& app, const DRAWITEMSTRUCT& item) {
  // Drawn off screen and copied in one go: the system may show the control at any moment,
  // and a face without its text would flicker.
  const RECT& rc = item.rcItem;
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  ScopedMemoryDC memory(item.hDC);
  // A zero-sized item gets no bitmap and falls through to painting directly on the item's DC.
  ScopedGdiObject<HBITMAP> bitmap(w > 0 && h > 0 ? CreateCompatibleBitmap(item.hDC, w, h) : nullptr);
  if (!memory || !bitmap) {
    PaintControlFace(app, item);
    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) DrawFocusCue(app, item);
    return;
  }
  ScopedSelect selected(memory.get(), bitmap.get());
  // The copy keeps every field of the item but points its DC and a rectangle starting at (0, 0) at
  // the bitmap, so ItemContext applies no translation.
  DRAWITEMSTRUCT offscreen = item;
  offscreen.hDC = memory.get();
  offscreen.rcItem = {0, 0, w, h};
  PaintControlFace(app, offscreen);
  // The focus cue follows the keyboard-cue state: hidden until the keyboard is used.
  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) DrawFocusCue(app, offscreen);
  BitBlt(item.hDC, rc.left, rc.top, w, h, memory.get(), 0, 0, SRCCOPY);
}

namespace {
// Picks the painter by control ID; an ID not listed draws nothing.
void PaintControlFace(InstallerApp& app, const DRAWITEMSTRUCT& item) {
  switch (item.CtlID) {
    case ID_INSTALL:
      PaintInstallButton(app, item);
      break;
    case ID_BROWSE:
      PaintBrowseButton(item);
      break;
    case ID_LICENSE_LINK:
      PaintLicenseLink(app, item);
      break;
    case ID_CUSTOM:
      PaintCustomToggle(app, item);
      break;
    case ID_LAUNCH:
    case ID_OPEN_FOLDER:
    case ID_CLOSE:
      PaintResultButton(app, item);
      break;
    case ID_HIDE:
      PaintHideButton(app, item);
      break;
    default:
      break;
  }
}

}  // namespace

// Coordinates are measured from the right edge w. The minimize hover area spans w−66 to w−34 and
// the close area w−34 to w; their fills go under the glyphs. The minus is centred at (w−50, 17)
// and the cross at (w−17, 17). The pen is in world units, so its width follows any transform on
// ctx.
void DrawCaptionButtons(DrawContext& ctx, const InstallerApp& app, int w) {
  const float wf = static_cast<float>(w);
  if (app.window.hoverMinimize) FillRectSolid(ctx, 0x36FFFFFF, wf - 66, 0, 32, 34);
  if (app.window.hoverClose) FillRectSolid(ctx, 0x60FF5C5C, wf - 34, 0, 34, 34);
  ScopedPen pen;
  ctx.Check(gp::GdipCreatePen1(0xF5FFFFFF, 2, Gdiplus::UnitWorld, pen.out()));
  if (!pen) return;
  ctx.Check(gp::GdipSetPenLineCap197819(pen, Gdiplus::LineCapRound, Gdiplus::LineCapRound, Gdiplus::DashCapRound));
  ctx.Check(gp::GdipDrawLine(ctx.graphics, pen, wf - 55, 17, wf - 45, 17));
  ctx.Check(gp::GdipDrawLine(ctx.graphics, pen, wf - 21.5f, 12.5f, wf - 12.5f, 21.5f));
  ctx.Check(gp::GdipDrawLine(ctx.graphics, pen, wf - 12.5f, 12.5f, wf - 21.5f, 21.5f));
}

}  // namespace tarvendo
