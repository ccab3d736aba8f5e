#include "tests/ui_draw/test_support.h"

#include <algorithm>
#include <cstdio>

#include "ui/gdiplus_scoped.h"
#include "ui/widgets.h"

namespace tarvendo::test {

DibCanvas::DibCanvas(int width, int height) : width_(width), height_(height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  dc_ = CreateCompatibleDC(nullptr);
  bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<const DWORD*>(bits);
  previous_ = SelectObject(dc_, bitmap_);
}

DibCanvas::~DibCanvas() {
  SelectObject(dc_, previous_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

COLORREF DibCanvas::Pixel(int x, int y) const {
  GdiFlush();
  const DWORD p = bits_[static_cast<size_t>(y) * width_ + x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

bool DibCanvas::SaveBmp(const std::wstring& path) const {
  GdiFlush();
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  const int stride = (width_ * 3 + 3) & ~3;
  BITMAPFILEHEADER fh = {};
  BITMAPINFOHEADER ih = {};
  ih.biSize = sizeof(ih);
  ih.biWidth = width_;
  ih.biHeight = -height_;
  ih.biPlanes = 1;
  ih.biBitCount = 24;
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof(fh) + sizeof(ih);
  fh.bfSize = fh.bfOffBits + stride * height_;
  fwrite(&fh, sizeof(fh), 1, f);
  fwrite(&ih, sizeof(ih), 1, f);
  std::string row(static_cast<size_t>(stride), '\0');
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const DWORD p = bits_[static_cast<size_t>(y) * width_ + x];
      row[x * 3] = static_cast<char>(p & 0xFF);
      row[x * 3 + 1] = static_cast<char>((p >> 8) & 0xFF);
      row[x * 3 + 2] = static_cast<char>((p >> 16) & 0xFF);
    }
    fwrite(row.data(), 1, row.size(), f);
  }
  fclose(f);
  return true;
}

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

int ColourDistance(COLORREF a, COLORREF b) {
  return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                   std::abs(GetBValue(a) - GetBValue(b))});
}

void SetDpi(InstallerApp& app, int dpi) {
  app.dpi = dpi;
  app.scale = dpi / 96.0;
}

namespace {

constexpr wchar_t kParentClass[] = L"TarvendoDrawTestParent";

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* app = reinterpret_cast<InstallerApp*>(GetWindowLongPtrW(window, GWLP_USERDATA));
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
  RegisterClassExW(&wc);  // already registered by an earlier case is fine
  hwnd_ = CreateWindowExW(0, kParentClass, L"draw test", WS_POPUP | WS_CLIPCHILDREN, 0, 0, Px(app, 580),
                          Px(app, 360), nullptr, nullptr, wc.hInstance, &app);
  app.mainWindow = hwnd_;
}

ParentWindow::~ParentWindow() {
  if (hwnd_) DestroyWindow(hwnd_);
}

RECT ChildRect(HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace tarvendo::test
