#pragma once
// Owners for GDI+ objects and the GDI+ session, in the family of app/handles.h: the
// only place besides it that calls GDI+'s release functions.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>

#include "app/handles.h"

namespace tarvendo {

namespace gp = Gdiplus::DllExports;
using Gdiplus::GpStatus;

// GDI+ for a scope: the token from GdiplusStartup, handed back at scope end. Every GDI+
// object must be gone before it ends.
using UniqueGdiplusSession = Unique<ULONG_PTR, &Gdiplus::GdiplusShutdown>;
inline UniqueGdiplusSession StartGdiplus() {
  Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, background thread kept
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  return UniqueGdiplusSession(token);
}

using UniqueGpImage = Unique<Gdiplus::GpImage*, &gp::GdipDisposeImage>;  // decoded pictures
using UniqueGpGraphics = Unique<Gdiplus::GpGraphics*, &gp::GdipDeleteGraphics>;
using UniqueGpSolidFill = Unique<Gdiplus::GpSolidFill*, &gp::GdipDeleteBrush>;
using UniqueGpLineBrush = Unique<Gdiplus::GpLineGradient*, &gp::GdipDeleteBrush>;
using UniqueGpPen = Unique<Gdiplus::GpPen*, &gp::GdipDeletePen>;
using UniqueGpPath = Unique<Gdiplus::GpPath*, &gp::GdipDeletePath>;
using UniqueGpAttributes = Unique<Gdiplus::GpImageAttributes*, &gp::GdipDisposeImageAttributes>;
using UniqueGpFontFamily = Unique<Gdiplus::GpFontFamily*, &gp::GdipDeleteFontFamily>;
using UniqueGpFont = Unique<Gdiplus::GpFont*, &gp::GdipDeleteFont>;
using UniqueGpStringFormat = Unique<Gdiplus::GpStringFormat*, &gp::GdipDeleteStringFormat>;
using UniqueGpMatrix = Unique<Gdiplus::GpMatrix*, &gp::GdipDeleteMatrix>;

// A graphics' device context for GDI calls; GDI+ calls on the graphics wait until it goes back.
struct GraphicsDc {
  Gdiplus::GpGraphics* graphics = nullptr;
  HDC dc = nullptr;
  operator HDC() const { return dc; }
  explicit operator bool() const { return dc != nullptr; }
};
inline void ReleaseGraphicsDc(GraphicsDc held) { gp::GdipReleaseDC(held.graphics, held.dc); }
using UniqueGraphicsDc = Unique<GraphicsDc, &ReleaseGraphicsDc>;
// `status` (when given) receives GDI+'s answer.
inline UniqueGraphicsDc GetGraphicsDc(Gdiplus::GpGraphics* graphics, GpStatus* status = nullptr) {
  GraphicsDc held{graphics, nullptr};
  const GpStatus result = gp::GdipGetDC(graphics, &held.dc);
  if (status) *status = result;
  if (result != Gdiplus::Ok) held.dc = nullptr;
  return UniqueGraphicsDc(held);
}

// A second owner of the same picture: GDI+ clones it (empty when there is nothing to clone).
inline UniqueGpImage CloneImage(const UniqueGpImage& image) {
  UniqueGpImage copy;
  if (image) gp::GdipCloneImage(image.get(), copy.put());
  return copy;
}

// One still picture band and what it was drawn from (assets.h).
struct BackdropBand {
  uint64_t fingerprint = 0;  // of the picture's pixels and size
  int height = 0;
  UniqueGpImage band;
};

}  // namespace tarvendo
