// The exit prompt and the one-time idle reminder: a small owned popup that
// disables the main window while it is open, without a nested message loop.
#include "ui/pages/popup.h"

#include <windows.h>
#include <windowsx.h>

#include <cmath>
#include <string>

#include "ui/draw/colors.h"
#include "ui/draw/draw.h"
#include "ui/draw/gdiplus_scoped.h"
#include "ui/window/main_window.h"
#include "ui/pages/welcome_layout.h"
#include "ui/pages/widgets.h"
#include "ui/window/window_actions.h"

namespace tarvendo {
namespace {

using Gdiplus::ARGB;

// Size in DIPs; ShowConfirm and RescaleConfirm turn it into pixels with Px and centre it on the
// main window.
constexpr int kPopupWidthDips = 450;
constexpr int kPopupHeightDips = 190;
constexpr int kPopupCornerDips = 8;
// Header band height. A click in its top 32 DIPs, within 36 DIPs of the right edge, closes the
// popup.
constexpr int kHeaderDips = 32;
constexpr int kCloseCornerDips = 36;
// Owner-drawn, so each button's painting arrives at the popup as WM_DRAWITEM and goes to
// PaintPopupButton.
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
// Sent as WM_SYSCOMMAND, this makes the default handling start a drag as if the caption had been
// grabbed.
constexpr WPARAM kMoveByCaption = SC_MOVE | HTCAPTION;

// Left-to-right DIP placement of a popup button. text is only the creation text: PaintPopupButton
// draws the localized label itself.
struct ButtonPlace {
  int id, x, y, w, h;
  const wchar_t* text;
};
// OK spans x 200–300 and Install spans 320–420. Mirrored in the 450 DIP popup, Install moves to 30
// and OK to 150.
constexpr ButtonPlace kPopupOkPlace = {ID_CONFIRM_OK, 200, 145, 100, 28, L"OK"};
constexpr ButtonPlace kPopupInstallPlace = {ID_CONFIRM_INSTALL, 320, 145, 100, 28, L"Install Now"};

constexpr COLORREF kBlue = kBrandBlue;

// GDI+ sizes on a DIP-scaled graphics: points at 96 DPI, so the world transform
// alone follows the DPI (a point unit would be scaled by the device DPI a second time).
float PointsAsDips(float points) { return points * 96.0f / 72.0f; }

void FillSolid(DrawContext& ctx, ARGB colour, float x, float y, float w, float h) {
  ScopedSolidFill brush;
  ctx.Check(gp::GdipCreateSolidFill(colour, brush.out()));
  if (brush) ctx.Check(gp::GdipFillRectangle(ctx.graphics, brush, x, y, w, h));
}

// Returns without drawing when the family, font, format or brush fails. One alignment serves both
// axes: centred for the badge glyph, near for the title. A size of 8 points becomes 8 × 96 / 72 ≈
// 10.67 DIPs in UnitPixel.
void DrawPopupText(DrawContext& ctx, std::wstring_view text, Gdiplus::RectF rect, float points, int style,
                   ARGB colour, Gdiplus::StringAlignment align, bool trimNone) {
  ScopedFontFamily family(CreateFontFamilyOrFallback(kUiFontFamily));
  if (!family) return;
  ScopedFont font;
  ctx.Check(gp::GdipCreateFont(family, PointsAsDips(points), style, Gdiplus::UnitPixel, font.out()));
  ScopedStringFormat format;
  ctx.Check(gp::GdipCreateStringFormat(0, LANG_NEUTRAL, format.out()));
  ScopedSolidFill brush;
  ctx.Check(gp::GdipCreateSolidFill(colour, brush.out()));
  if (!font || !format || !brush) return;
  ctx.Check(gp::GdipSetStringFormatAlign(format, align));
  ctx.Check(gp::GdipSetStringFormatLineAlign(format, align));
  if (trimNone) ctx.Check(gp::GdipSetStringFormatTrimming(format, Gdiplus::StringTrimmingNone));
  ctx.Check(gp::GdipDrawString(ctx.graphics, text.data(), static_cast<INT>(text.size()), font, &rect, format, brush));
}

// A badge at x 36, 30 wide, lands at 450 - 36 - 30 = 384 when mirrored.
float MirroredX(const InstallerApp& app, float x, float width) {
  return app.language.rightToLeft ? kPopupWidthDips - x - width : x;
}

// Painted bottom up: white body, header band, border, title, close glyph, badge, then message. The
// reminder gets a violet badge with "i", the exit prompt a blue one with "?".
void PaintPopupContent(DrawContext& ctx, InstallerApp& app, float w, float h) {
  const bool reminder = app.popup.mode == PopupMode::IdleReminder;
  FillSolid(ctx, 0xFFFFFFFF, 0, 0, w, h);
  FillSolid(ctx, 0xFFECF7FF, 0, 0, w, kHeaderDips);
  {
    ScopedPen border;
    ctx.Check(gp::GdipCreatePen1(0xFF5CA0FF, 1, Gdiplus::UnitWorld, border.out()));
    DrawRoundRect(ctx, border, 0.5f, 0.5f, w - 1, h - 1, kPopupCornerDips);
  }
  // Title at a point with the default format: a rectangle without size.
  DrawPopupText(ctx, app.config->appName, {18, 8, 0, 0}, 8, Gdiplus::FontStyleRegular, 0xFF1A1A1A,
                Gdiplus::StringAlignmentNear, false);
  {
    ScopedPen glyph;
    ctx.Check(gp::GdipCreatePen1(0xFF3A3A3A, 2, Gdiplus::UnitWorld, glyph.out()));
    if (glyph) {
      // A 10 DIP cross, drawn inside the 36 DIP close corner that OnPopupButtonDown tests.
      ctx.Check(gp::GdipDrawLine(ctx.graphics, glyph, w - 28, 9, w - 18, 19));
      ctx.Check(gp::GdipDrawLine(ctx.graphics, glyph, w - 18, 9, w - 28, 19));
    }
  }
  // The badge stands before the message: on its right when reading right to left.
  const float badge = MirroredX(app, 36, 30);
  {
    Gdiplus::PointF from(badge, 72), to(badge + 30, 102);
    ScopedLineBrush fill;
    ctx.Check(gp::GdipCreateLineBrush(&from, &to, reminder ? 0xFF695CFF : 0xFF1C93FF,
                                      reminder ? 0xFF7E6CFF : 0xFF98D2FF, Gdiplus::WrapModeTileFlipXY, fill.out()));
    if (fill) ctx.Check(gp::GdipFillEllipse(ctx.graphics, fill, badge, 72, 30, 30));
    ScopedPen ring;
    ctx.Check(gp::GdipCreatePen1(0xB4FFFFFF, 3, Gdiplus::UnitWorld, ring.out()));
    if (ring) ctx.Check(gp::GdipDrawEllipse(ctx.graphics, ring, badge + 3, 75, 24, 24));
  }
  DrawPopupText(ctx, reminder ? L"i" : L"?", {badge, 72, 30, 30}, reminder ? 13.0f : 14.0f, Gdiplus::FontStyleBold,
                0xFFFFFFFF, Gdiplus::StringAlignmentCenter, false);
  const PopupText message = PopupMessage(app, app.popup.mode);
  DrawGdiplusText(ctx, message.text, message.box, message.style);
}

// Buttons in reading order: mirrored right to left, so that the main action stays last.
ControlPlace PopupButtonPlace(const InstallerApp& app, const ButtonPlace& place) {
  return Mirrored({place.x, place.y, place.w, place.h}, app.language.rightToLeft, kPopupWidthDips);
}

// Everything is painted into a memory bitmap of the client size and then copied in one BitBlt, so
// the popup does not flicker. The client size is turned back into DIPs for the content. At scale
// 1.25, a 563 pixel width gives 450.4, which rounds to 450. When the memory DC or bitmap fails,
// nothing is drawn or copied.
void PaintPopup(InstallerApp& app, HWND popup) {
  PAINTSTRUCT ps;
  HDC screen = BeginPaint(popup, &ps);
  RECT client;
  GetClientRect(popup, &client);
  const int cw = client.right, ch = client.bottom;
  {
    ScopedMemoryDC memory(screen);
    ScopedGdiObject<HBITMAP> buffer(CreateCompatibleBitmap(screen, cw, ch));
    if (memory && buffer) {
      ScopedSelect selected(memory.get(), buffer.get());
      ScopedGraphics graphics;
      gp::GdipCreateFromHDC(memory.get(), graphics.out());
      if (graphics) {
        DrawContext ctx{graphics};
        ctx.Check(gp::GdipSetSmoothingMode(graphics, Gdiplus::SmoothingModeAntiAlias));
        ctx.Check(gp::GdipSetTextRenderingHint(graphics, Gdiplus::TextRenderingHintClearTypeGridFit));
        ctx.Check(gp::GdipScaleWorldTransform(graphics, static_cast<float>(app.window.scale),
                                              static_cast<float>(app.window.scale), Gdiplus::MatrixOrderPrepend));
        PaintPopupContent(ctx, app, static_cast<float>(std::lround(cw / app.window.scale)),
                          static_cast<float>(std::lround(ch / app.window.scale)));
      }
      BitBlt(screen, 0, 0, cw, ch, memory.get(), 0, 0, SRCCOPY);
    }
  }
  EndPaint(popup, &ps);
}

// OK is white, light blue when pressed, with blue text. Install is blue, the pressed accent when
// pressed, with the configured button text colour. Both get a one-pixel blue border with corners
// of Px(3).
void PaintPopupButton(InstallerApp& app, const DRAWITEMSTRUCT& item) {
  const bool isOk = item.CtlID == ID_CONFIRM_OK;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const COLORREF fill = isOk ? (pressed ? RGB(0xE8, 0xF4, 0xFF) : RGB(0xFF, 0xFF, 0xFF))
                             : (pressed ? kAccentPressed : kBlue);
  const RECT& rc = item.rcItem;
  const float w = static_cast<float>(rc.right - rc.left);
  const float h = static_cast<float>(rc.bottom - rc.top);
  {
    ScopedGraphics graphics;
    gp::GdipCreateFromHDC(item.hDC, graphics.out());
    if (graphics) {
      DrawContext ctx{graphics};
      ctx.Check(gp::GdipSetSmoothingMode(graphics, Gdiplus::SmoothingModeAntiAlias));
      const float radius = static_cast<float>(Px(app, 3));
      ScopedSolidFill brush;
      ctx.Check(gp::GdipCreateSolidFill(ToArgb(fill), brush.out()));
      FillRoundRect(ctx, brush, static_cast<float>(rc.left), static_cast<float>(rc.top), w, h, radius);
      ScopedPen pen;
      // UnitPixel because this graphics has no DIP transform: rcItem is already in pixels.
      ctx.Check(gp::GdipCreatePen1(ToArgb(kBlue), 1, Gdiplus::UnitPixel, pen.out()));
      // Pixel centres lie on whole coordinates: a line on x.5 would lose half of its right and bottom edges.
      DrawRoundRect(ctx, pen, static_cast<float>(rc.left), static_cast<float>(rc.top), w - 1, h - 1, radius);
    }
  }
  DrawFittedText(app, item.hDC, Font(app, FontRole::Small), Localize(app, isOk ? L"OK" : L"Install"), rc,
                 isOk ? kBlue : ButtonTextColor(*app.config), DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  // The focus cue is drawn only when keyboard cues are shown (no ODS_NOFOCUSRECT), inset 3 DIPs.
  // The DC colours are fixed first so the cue does not depend on those left by the text drawing.
  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
    RECT cue = rc;
    InflateRect(&cue, -Px(app, 3), -Px(app, 3));
    SetTextColor(item.hDC, RGB(0, 0, 0));
    SetBkColor(item.hDC, RGB(0xFF, 0xFF, 0xFF));
    DrawFocusRect(item.hDC, &cue);
  }
}

// At scale 1.5 with a 675 pixel client, the close corner is x ≥ 675 - 54 = 621 and y < 48. Any
// other click on the popup's own surface starts a window drag.
void OnPopupButtonDown(InstallerApp& app, HWND popup, LPARAM lParam) {
  RECT client;
  GetClientRect(popup, &client);
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  if (y < Px(app, kHeaderDips) && x >= client.right - Px(app, kCloseCornerDips)) {
    CloseConfirm(app, false);
    return;
  }
  SendMessageW(popup, WM_SYSCOMMAND, kMoveByCaption, 0);
}

// WM_CLOSE goes to CloseConfirm instead of the default destroy, so the owner is enabled again and
// the popup state cleared. Button commands go to the shared HandleCommand. WM_UPDATEUISTATE
// repaints the children after default handling, so owner-drawn buttons gain or lose their focus
// cue.
LRESULT HandlePopupMessage(InstallerApp& app, HWND popup, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintPopup(app, popup);
      return 0;
    case WM_CLOSE:
      CloseConfirm(app, false);
      return 0;
    case WM_DRAWITEM:
      PaintPopupButton(app, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_COMMAND:
      HandleCommand(app, LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
      return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    case WM_LBUTTONDOWN:
      OnPopupButtonDown(app, popup, lParam);
      return 0;
    case WM_UPDATEUISTATE: {
      const LRESULT result = DefWindowProcW(popup, message, wParam, lParam);
      RedrawWindow(popup, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
      return result;
    }
    default:
      return DefWindowProcW(popup, message, wParam, lParam);
  }
}

LRESULT CALLBACK ConfirmWindowProc(HWND popup, UINT message, WPARAM wParam, LPARAM lParam) {
  // The app pointer arrives as CreateWindowExW's last argument (&app in ShowConfirm). Messages
  // before WM_NCCREATE find no pointer and get default handling.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* app = reinterpret_cast<InstallerApp*>(GetWindowLongPtrW(popup, GWLP_USERDATA));
  if (!app) return DefWindowProcW(popup, message, wParam, lParam);
  return HandlePopupMessage(*app, popup, message, wParam, lParam);
}

void RegisterConfirmClass(HINSTANCE instance) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ConfirmWindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kConfirmWindowClass;
  RegisterClassExW(&wc);  // registered on every opening; a repeat fails harmlessly
}

// Returns null when creation fails; callers check each button before using it.
HWND CreatePopupButton(InstallerApp& app, HWND popup, const ButtonPlace& place) {
  const ControlPlace at = PopupButtonPlace(app, place);
  return CreateWindowExW(0, L"BUTTON", place.text, kButtonStyle, Px(app, at.x), Px(app, at.y), Px(app, at.w),
                         Px(app, at.h), popup,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)), app.instance, nullptr);
}

void ShapePopup(InstallerApp& app, int width, int height) {
  if (app.popup.roundedByDwm) return;
  const int corner = Px(app, kPopupCornerDips);
  // The width and height are one larger because a round-rect region leaves out its right and
  // bottom edges. When SetWindowRgn succeeds the system owns the region; otherwise it is deleted
  // here.
  HRGN region = CreateRoundRectRgn(0, 0, width + 1, height + 1, corner, corner);
  if (region && !SetWindowRgn(app.popup.window, region, TRUE)) DeleteObject(region);
}

}  // namespace

// The box depends on the mode and is mirrored like the badge. With dpi 96 the 7 points are sized
// for the DIP transform PaintPopup sets.
PopupText PopupMessage(InstallerApp& app, PopupMode mode) {
  const bool reminder = mode == PopupMode::IdleReminder;
  PopupText message;
  message.text = Localize(app, reminder ? L"IdleReminder" : L"ExitPrompt");
  const Gdiplus::RectF box = reminder ? Gdiplus::RectF(82, 66, 340, 68) : Gdiplus::RectF(82, 72, 330, 54);
  message.box = Gdiplus::RectF(MirroredX(app, box.X, box.Width), box.Y, box.Width, box.Height);
  TextStyle& style = message.style;
  style.points = 7;
  // The popup paints in DIPs: its world transform alone follows the DPI.
  style.dpi = 96;
  style.colour = 0xFF1A1A1A;
  style.align = 0;
  style.lineAlign = 0;
  style.family = UiFontFamily(app.language.rightToLeft);
  style.rightToLeft = app.language.rightToLeft;
  style.trimNone = true;
  return message;
}

void ShowConfirm(InstallerApp& app, PopupMode mode) {
  if (app.popup.window) {
    // Already open: bring it forward. Posting a close here would come straight back.
    SetForegroundWindow(app.popup.window);
    return;
  }
  // Away from the welcome page no popup opens: the main window gets a WM_CLOSE posted instead.
  if (app.page != Page::Welcome) {
    PostMessageW(app.window.handle, WM_CLOSE, 0, 0);
    return;
  }
  if (mode == PopupMode::IdleReminder) app.window.userInteracted = true;
  app.popup.mode = mode;
  // The idle timer stops so the reminder cannot fire while a popup is open.
  KillTimer(app.window.handle, TIMER_IDLE_REMINDER);
  RegisterConfirmClass(app.instance);

  // A minimised window's rectangle lies far off the screen (about -32000), and a disabled
  // minimised owner would look frozen once restored: bring it back first.
  if (IsIconic(app.window.handle)) ShowWindow(app.window.handle, SW_RESTORE);
  RECT main = {};
  GetWindowRect(app.window.handle, &main);
  const int width = Px(app, kPopupWidthDips);
  const int height = Px(app, kPopupHeightDips);
  // Centred on the main window: a 725 pixel main window and a 563 pixel popup give x = left + 81.
  const int x = main.left + ((main.right - main.left) - width) / 2;
  const int y = main.top + ((main.bottom - main.top) - height) / 2;

  // The owner is disabled before the popup exists. If creation fails, it is enabled again and the
  // mode reset to the exit prompt.
  EnableWindow(app.window.handle, FALSE);
  app.popup.window =
      CreateWindowExW(WS_EX_TOOLWINDOW, kConfirmWindowClass, app.config->appName.c_str(), WS_POPUP | WS_CLIPCHILDREN, x,
                      y, width, height, app.window.handle, nullptr, app.instance, &app);
  if (!app.popup.window) {
    EnableWindow(app.window.handle, TRUE);
    app.popup.mode = PopupMode::ExitPrompt;
    return;
  }
  // The corner request comes first, so ShapePopup knows whether to cut a region itself.
  app.popup.roundedByDwm = RequestDwmRoundCorners(app.popup.window);
  ShapePopup(app, width, height);
  app.popup.okButton = CreatePopupButton(app, app.popup.window, kPopupOkPlace);
  app.popup.installButton = CreatePopupButton(app, app.popup.window, kPopupInstallPlace);
  // The reminder leaves only the Install button showing.
  if (mode == PopupMode::IdleReminder && app.popup.okButton) ShowWindow(app.popup.okButton, SW_HIDE);
  for (HWND button : {app.popup.okButton, app.popup.installButton}) {
    if (button) SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(Font(app, FontRole::Body)), TRUE);
  }
  ApplyControlTexts(app);
  ShowWindow(app.popup.window, SW_SHOWNORMAL);
  UpdateWindow(app.popup.window);
}

// Re-centres and resizes the open popup at the current scale, re-places both buttons, reshapes the
// region and repaints everything.
void RescaleConfirm(InstallerApp& app) {
  if (!app.popup.window) return;
  RECT main = {};
  GetWindowRect(app.window.handle, &main);
  const int width = Px(app, kPopupWidthDips);
  const int height = Px(app, kPopupHeightDips);
  SetWindowPos(app.popup.window, nullptr, main.left + ((main.right - main.left) - width) / 2,
               main.top + ((main.bottom - main.top) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  for (const ButtonPlace* place : {&kPopupOkPlace, &kPopupInstallPlace}) {
    HWND button = place->id == ID_CONFIRM_OK ? app.popup.okButton : app.popup.installButton;
    if (button) {
      const ControlPlace at = PopupButtonPlace(app, *place);
      SetWindowPos(button, nullptr, Px(app, at.x), Px(app, at.y), Px(app, at.w), Px(app, at.h),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  ShapePopup(app, width, height);
  RedrawWindow(app.popup.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void CloseConfirm(InstallerApp& app, bool destroyMain) {
  // The mode is read before it is reset; the reminder decision at the end needs it.
  const PopupMode mode = app.popup.mode;
  // The owner is enabled before the popup goes: destroying the active popup of a disabled
  // owner makes the system activate another application's window.
  EnableWindow(app.window.handle, TRUE);
  if (app.popup.window) {
    HWND popup = app.popup.window;
    // The handles are cleared before DestroyWindow, so code reached during destruction sees the
    // popup as closed.
    app.popup.window = app.popup.okButton = app.popup.installButton = nullptr;
    DestroyWindow(popup);
  }
  app.popup.mode = PopupMode::ExitPrompt;
  // Closing for good destroys the main window and skips refocusing and the reminder.
  if (destroyMain) {
    DestroyWindow(app.window.handle);
    return;
  }
  SetForegroundWindow(app.window.handle);
  // Only a dismissed exit prompt on the welcome page re-arms the reminder. After the idle reminder
  // it is not restarted, so it shows once.
  if (mode == PopupMode::ExitPrompt && app.page == Page::Welcome) RestartIdleReminder(app);
}

}  // namespace tarvendo
