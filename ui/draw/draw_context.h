#pragma once
// The GDI+ graphics a drawer paints on, with the first failure it met.
#include "ui/draw/gdiplus_holders.h"

namespace tarvendo {

struct DrawContext {
  Gdiplus::GpGraphics* graphics = nullptr;
  GpStatus status = Gdiplus::Ok;
  void Check(GpStatus s) {
    if (s != Gdiplus::Ok) status = s;
  }
};

}  // namespace tarvendo
