#pragma once
// GDI+ flat API and small owning holders for the objects that outlive one call.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <utility>

#include "app/handles.h"

namespace tarvendo {

// GDI+ for a scope: the token from GdiplusStartup, handed back at scope end.
using GdiplusSession = Unique<ULONG_PTR, TokenCloser<&Gdiplus::GdiplusShutdown>>;

namespace gp = Gdiplus::DllExports;
using Gdiplus::GpStatus;

// A decoded GDI+ image plus the last status; copying clones the native image.
struct OwnedImage {
  Gdiplus::GpImage* native = nullptr;
  GpStatus lastStatus = Gdiplus::Ok;

  OwnedImage() = default;
  explicit OwnedImage(Gdiplus::GpImage* image) : native(image) {}
  OwnedImage(const OwnedImage& other) {
    if (other.native) lastStatus = gp::GdipCloneImage(other.native, &native);
  }
  OwnedImage(OwnedImage&& other) noexcept
      : native(std::exchange(other.native, nullptr)), lastStatus(other.lastStatus) {}
  OwnedImage& operator=(OwnedImage other) noexcept {
    std::swap(native, other.native);
    lastStatus = other.lastStatus;
    return *this;
  }
  ~OwnedImage() { reset(); }
  void reset() {
    if (native) gp::GdipDisposeImage(native);
    native = nullptr;
  }
  explicit operator bool() const { return native != nullptr; }
};

// One still picture band and what it was drawn from (assets.h).
struct BackdropBand {
  uint64_t fingerprint = 0;  // of the picture's pixels and size
  int height = 0;
  OwnedImage band;
};

}  // namespace tarvendo
