// The off-screen frame of the main window, its shape, and control backdrops.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/window/frame.h"

#include "ui/draw/assets.h"
#include "ui/draw/draw.h"
#include "ui/window/installer_app.h"
#include "ui/draw/gdiplus_scoped.h"
#include "ui/window/main_window.h"

namespace tarvendo {
namespace {

constexpr int kBandWidthDips = kPictureBandWidthDips;
constexpr int kBandHeightDips = kPictureBandHeightDips;

void PrepareGraphics(DrawContext& ctx) {
  ctx.Check(gp::GdipSetSmoothingMode(ctx.graphics, Gdiplus::SmoothingModeAntiAlias));
  ctx.Check(gp::GdipSetTextRenderingHint(ctx.graphics, Gdiplus::TextRenderingHintClearTypeGridFit));
}

}  // namespace

int BackdropBandHeight(int pageHeightDips) { return std::min(pageHeightDips, kBandHeightDips); }

void ComposeFrame(InstallerApp& app, HDC target, int cw, int ch, const PagePainter& drawPage) {
  RECT all = {0, 0, cw, ch};
  {
    ScopedGdiObject<HBRUSH> white(CreateSolidBrush(kWhite));
    FillRect(target, &all, white.get());
  }
  ScopedGraphics graphics;
  if (gp::GdipCreateFromHDC(target, graphics.out()) != Gdiplus::Ok || !graphics) return;
  DrawContext ctx{graphics};
  PrepareGraphics(ctx);
  ctx.Check(gp::GdipScaleWorldTransform(graphics, static_cast<float>(app.window.scale),
                                        static_cast<float>(app.window.scale), Gdiplus::MatrixOrderPrepend));
  const int w = static_cast<int>(std::lround(cw / app.window.scale));
  const int h = static_cast<int>(std::lround(ch / app.window.scale));
  if (drawPage) drawPage(ctx, w, h);
}

void PaintFrame(InstallerApp& app, HWND window, const PagePainter& drawPage) {
  PAINTSTRUCT ps;
  HDC screen = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  const int cw = client.right - client.left;
  const int ch = client.bottom - client.top;
  {
    ScopedMemoryDC memory(screen);
    ScopedGdiObject<HBITMAP> buffer(CreateCompatibleBitmap(screen, cw, ch));
    if (memory && buffer) {
      ScopedSelect selected(memory.get(), buffer.get());
      ComposeFrame(app, memory.get(), cw, ch, drawPage);
      BitBlt(screen, 0, 0, cw, ch, memory.get(), 0, 0, SRCCOPY);
    }
  }
  EndPaint(window, &ps);
}

bool ComposeWholeWindow(InstallerApp& app, HWND window, const PagePainter& drawPage,
                        const ControlPainter& paintControl, const std::vector<FirstFrameFace>& faces,
                        WholeWindowFrame& frame) {
  frame = {};
  RECT client;
  if (!GetClientRect(window, &client) || client.right < 1 || client.bottom < 1) return false;
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  ScopedMemoryDC memory(screen);
  ScopedMemoryDC faceMemory(screen);
  ScopedGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(screen, client.right, client.bottom));
  bool made = memory && faceMemory && bitmap;
  if (made) {
    ScopedSelect selected(memory.get(), bitmap.get());
    ComposeFrame(app, memory.get(), client.right, client.bottom, drawPage);
    for (const FirstFrameFace& face : faces) {
      const int w = std::max<LONG>(face.box.right - face.box.left, 1);
      const int h = std::max<LONG>(face.box.bottom - face.box.top, 1);
      ScopedGdiObject<HBITMAP> faceBitmap(CreateCompatibleBitmap(screen, w, h));
      if (!faceBitmap) {
        made = false;
        break;
      }
      ScopedSelect faceSelected(faceMemory.get(), faceBitmap.get());
      // As the control first paints: focus cues hidden until the keyboard is used.
      DRAWITEMSTRUCT item = {};
      item.CtlType = ODT_BUTTON;
      item.CtlID = static_cast<UINT>(face.id);
      item.itemAction = ODA_DRAWENTIRE;
      item.itemState = ODS_NOFOCUSRECT;
      item.hDC = faceMemory.get();
      item.rcItem = {0, 0, w, h};
      app.window.composingFaceAt = POINT{face.box.left, face.box.top};
      paintControl(item);
      app.window.composingFaceAt.reset();
      BitBlt(memory.get(), face.box.left, face.box.top, w, h, faceMemory.get(), 0, 0, SRCCOPY);
    }
  }
  ReleaseDC(nullptr, screen);
  if (!made) return false;
  frame.bitmap = std::move(bitmap);
  frame.width = client.right;
  frame.height = client.bottom;
  return true;
}

void ShowWholeWindow(HWND window, const WholeWindowFrame& frame) {
  if (!frame.bitmap) return;
  // Without DCX_CLIPCHILDREN: the controls' places are drawn too.
  HDC dc = GetDCEx(window, nullptr, DCX_CACHE);
  if (!dc) return;
  {
    ScopedMemoryDC memory(dc);
    if (memory) {
      ScopedSelect selected(memory.get(), frame.bitmap.get());
      BitBlt(dc, 0, 0, frame.width, frame.height, memory.get(), 0, 0, SRCCOPY);
    }
  }
  ReleaseDC(window, dc);
}

void ApplyWindowShape(InstallerApp& app, int heightDips) {
  app.window.height = heightDips;
  if (!app.window.handle) return;
  SetWindowPos(app.window.handle, nullptr, 0, 0, Px(app, kWindowWidthDips), Px(app, heightDips),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShapeWindowCorners(app, app.window.handle, heightDips, app.window.roundedByDwm);
  InvalidateRect(app.window.handle, nullptr, FALSE);
}

void PaintControlBackdrop(const InstallerApp& app, const DRAWITEMSTRUCT& item) {
  const RECT& rc = item.rcItem;
  const int w = rc.right - rc.left;
  const int h = rc.bottom - rc.top;
  if (!app.pictures.backgroundImage) {
    ScopedGdiObject<HBRUSH> white(CreateSolidBrush(RGB(255, 255, 255)));
    FillRect(item.hDC, &rc, white.get());
    return;
  }
  POINT origin = {rc.left, rc.top};
  if (item.hwndItem && app.window.handle) {
    MapWindowPoints(item.hwndItem, app.window.handle, &origin, 1);
  } else if (app.window.composingFaceAt) {
    origin.x += app.window.composingFaceAt->x;
    origin.y += app.window.composingFaceAt->y;
  }
  // The band as the page crops it: a page shorter than the band (345 DIPs during and after
  // an installation) covers a shorter band, so the picture is cut differently.
  const int bandHeight = BackdropBandHeight(app.window.height);
  {
    // A control reaching below the band (the success page's "Close") shows the page's filler
    // there; only that part is filled, so nothing flashes under the picture.
    RECT below = rc;
    below.top = std::max(rc.top, rc.top + Px(app, bandHeight) - origin.y);
    if (below.top < below.bottom) {
      ScopedGdiObject<HBRUSH> filler(CreateSolidBrush(kPanelFiller));
      FillRect(item.hDC, &below, filler.get());
    }
  }

  // The still picture band in DIPs, then the part of it under the control.
  Gdiplus::GpBitmap* band = StillPictureBand(app.pictures.backdropBand, *app.pictures.backgroundImage, bandHeight);
  if (!band) return;
  ScopedGraphics graphics;
  gp::GdipCreateFromHDC(item.hDC, graphics.out());
  if (!graphics) return;
  gp::GdipSetInterpolationMode(graphics, Gdiplus::InterpolationModeHighQualityBicubic);
  // The part of the band under the control and a margin around it, mapped exactly as the page
  // maps the band, then clipped to the control: scaling samples around each pixel, and at the
  // part's own edges those samples would fall outside it (a dark first column at some scales).
  constexpr float kMarginDips = 2;
  const float scale = static_cast<float>(app.window.scale);
  const float left = origin.x / scale, top = origin.y / scale;
  const float srcLeft = std::max(0.0f, left - kMarginDips);
  const float srcTop = std::max(0.0f, top - kMarginDips);
  const float srcRight = std::min(static_cast<float>(kBandWidthDips), left + w / scale + kMarginDips);
  const float srcBottom = std::min(static_cast<float>(bandHeight), top + h / scale + kMarginDips);
  if (srcRight <= srcLeft || srcBottom <= srcTop) return;
  gp::GdipSetClipRectI(graphics, rc.left, rc.top, w, h, Gdiplus::CombineModeIntersect);
  gp::GdipDrawImageRectRect(graphics, band, rc.left + (srcLeft - left) * scale, rc.top + (srcTop - top) * scale,
                            (srcRight - srcLeft) * scale, (srcBottom - srcTop) * scale, srcLeft, srcTop,
                            srcRight - srcLeft, srcBottom - srcTop, Gdiplus::UnitPixel, nullptr, nullptr, nullptr);
}

}  // namespace tarvendo
