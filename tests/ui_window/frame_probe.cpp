/*
 * Turns composed drawing into pixels that tests can inspect. RenderFrame paints the app's current
 * page into a DIB canvas through the same ComposeFrame path a paint uses, and TakeFrame copies the
 * canvas bits into a Frame that carries the window's scale. Frame::At reads pixels in device
 * coordinates and AtDips reads them in DIPs. InkMask and InkColumns mark the pixels of a rectangle
 * as ink or not, while RenderText and TextWidth give plain GDI text as a reference to compare
 * against.
 */
#include "tests/ui_window/frame_probe.h"

#include <cmath>
#include <cstring>

#include "tests/support/dib_canvas.h"
#include "ui/draw/assets.h"
#include "ui/draw/colors.h"
#include "ui/draw/crossfade.h"
#include "ui/draw/draw.h"
#include "ui/window/frame.h"
#include "ui/pages/pages.h"

namespace tarvendo::test {
namespace {

// Copies 4 bytes per pixel, so the canvas must hold 32-bit pixels in tightly packed top-down rows
// of exactly w pixels, the layout Frame::At indexes.
Frame TakeFrame(const testsupport::DibCanvas& canvas, double scale) {
  const int w = canvas.width(), h = canvas.height();
  Frame frame{w, h, scale, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  std::memcpy(frame.pixels.data(), canvas.bits(), frame.pixels.size() * 4);
  return frame;
}

}  // namespace

COLORREF Frame::At(int x, int y) const {
  // A read outside the frame returns CLR_INVALID instead of indexing the vector, so a probe past
  // an edge simply compares unequal.
  if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
  const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
  // Turns the stored 0xAARRGGBB into COLORREF's 0x00BBGGRR order, dropping alpha.
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

COLORREF Frame::AtDips(double x, double y) const {
  // Multiplies DIPs by the scale and rounds down: at scale 1.5, (300, 300) reads pixel (450, 450),
  // and 15.5 reads column 23.
  return At(static_cast<int>(std::floor(x * scale)), static_cast<int>(std::floor(y * scale)));
}

Frame RenderFrame(InstallerApp& app) {
  RECT client;
  GetClientRect(app.window.handle, &client);
  const int w = client.right, h = client.bottom;
  testsupport::DibCanvas dib(w, h);
  ComposeFrame(app, dib.dc(), w, h, [&app](DrawContext& ctx, int lw, int lh) { DrawCurrentPage(ctx, app, lw, lh); });
  return TakeFrame(dib, app.window.scale);
}

Frame RenderText(HFONT font, const std::wstring& text, int w, int h, COLORREF colour, UINT format) {
  testsupport::DibCanvas dib(w, h);
  RECT all = {0, 0, w, h};
  // The white background comes first, so Luminance-based ink tests see the text as dark on light.
  FillRect(dib.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HGDIOBJ old = SelectObject(dib.dc(), font);
  SetBkMode(dib.dc(), TRANSPARENT);
  SetTextColor(dib.dc(), colour);
  DrawTextW(dib.dc(), text.c_str(), static_cast<int>(text.size()), &all, format | DT_NOPREFIX);
  SelectObject(dib.dc(), old);
  return TakeFrame(dib, 1);
}

// Integer luminance weighted 299/587/114 per mille: white gives 255, black gives 0.
int Luminance(COLORREF c) { return (GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114) / 1000; }

std::vector<bool> InkMask(const Frame& frame, const RECT& rect, int threshold) {
  std::vector<bool> mask;
  for (int y = rect.top; y < rect.bottom; ++y) {
    // Row-major order, so the entry for (x, y) is at index (y - top) * (right - left) + (x -
    // left).
    for (int x = rect.left; x < rect.right; ++x) mask.push_back(Luminance(frame.At(x, y)) < threshold);
  }
  return mask;
}

// Scans columns from left to right and counts a column once any pixel in it is ink. The first such
// column becomes left and the last becomes right; with no ink both stay -1.
InkBox InkColumns(const Frame& frame, const RECT& rect, bool (*isInk)(COLORREF)) {
  InkBox box;
  for (int x = rect.left; x < rect.right; ++x) {
    for (int y = rect.top; y < rect.bottom; ++y) {
      if (!isInk(frame.At(x, y))) continue;
      if (box.left < 0) box.left = x;
      box.right = x;
      break;
    }
  }
  return box;
}

int TextWidth(HFONT font, const std::wstring& text) {
  // A memory DC is enough to measure text, and the font is deselected before the DC is deleted.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  return size.cx;
}

}  // namespace tarvendo::test
