/*
 * Helpers for the drawing tests: they build solid or two-colour GDI+ pictures, compare colours
 * channel by channel, and set an app's DPI and scale. ParentWindow creates a popup whose procedure
 * forwards WM_DRAWITEM to PaintControl, so owner-drawn children paint through the app it was
 * given, and it stores the window in app.window.handle.
 */
#include "tests/ui_draw/test_support.h"

#include <algorithm>
#include <cstdio>

#include "ui/draw/gdiplus_scoped.h"
#include "ui/pages/widgets.h"

namespace tarvendo::test {

// Columns [0, splitX) take `left` and [splitX, width) take `right`; when splitX equals width, the
// right fill is zero wide.
OwnedImage SplitPicture(int width, int height, int splitX, Gdiplus::ARGB left, Gdiplus::ARGB right) {
  Gdiplus::GpBitmap* bitmap = nullptr;
  gp::GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppARGB, nullptr, &bitmap);
  OwnedImage image(bitmap);
  ScopedGraphics graphics;
  gp::GdipGetImageGraphicsContext(bitmap, graphics.out());
  ScopedSolidFill leftBrush, rightBrush;
  gp::GdipCreateSolidFill(left, leftBrush.out());
  gp::GdipCreateSolidFill(right, rightBrush.out());
  gp::GdipFillRectangleI(graphics, leftBrush, 0, 0, splitX, height);
  gp::GdipFillRectangleI(graphics, rightBrush, splitX, 0, width - splitX, height);
  return image;
}

OwnedImage SolidPicture(int width, int height, Gdiplus::ARGB colour) {
  return SplitPicture(width, height, width, colour, colour);
}

// Largest single-channel difference, e.g. #204080 against #22407D gives 3.
int ColourDistance(COLORREF a, COLORREF b) {
  return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                   std::abs(GetBValue(a) - GetBValue(b))});
}

// Scale is dpi / 96, so 144 DPI gives 1.5.
void SetDpi(InstallerApp& app, int dpi) {
  app.window.dpi = dpi;
  app.window.scale = dpi / 96.0;
}

namespace {

constexpr wchar_t kParentClass[] = L"TarvendoDrawTestParent";

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* app = reinterpret_cast<InstallerApp*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // The app pointer arrives through lpCreateParams from CreateWindowExW; until then GWLP_USERDATA
  // holds 0, so app is null and messages go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    app = static_cast<InstallerApp*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(app));
  }
  if (message == WM_DRAWITEM && app) {
    PaintControl(*app, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

ParentWindow::ParentWindow(InstallerApp& app) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ParentProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kParentClass;
  // A second registration fails, but the existing class with the same procedure is still used.
  RegisterClassExW(&wc);  // already registered by an earlier case is fine
  hwnd_ = CreateWindowExW(0, kParentClass, L"draw test", WS_POPUP | WS_CLIPCHILDREN, 0, 0, Px(app, 580),
                          Px(app, 360), nullptr, nullptr, wc.hInstance, &app);
  app.window.handle = hwnd_;
}

ParentWindow::~ParentWindow() {
  if (hwnd_) DestroyWindow(hwnd_);
}

RECT ChildRect(HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  // Turns the screen rectangle's two corner points into the parent's client coordinates.
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace tarvendo::test
