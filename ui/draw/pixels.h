#pragma once
// Premultiplied 32-bit pixels in memory: locking a GDI+ bitmap, resampling and blending
// without GDI+. Its drawing resamples pixel by pixel on software renderers (Wine's among
// them) at tens of milliseconds a picture; these loops take a few.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/draw/gdiplus_holders.h"

namespace tarvendo {

// Rows of pixels in memory: 3 bytes a pixel (blue, green, red; opaque) or 4 (premultiplied
// blue, green, red, alpha).
struct PixelRows {
  const uint8_t* first = nullptr;
  ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;
  int bytesPerPixel = 4;
  const uint8_t* bytes(int y) const { return first + y * stride; }
};

// Premultiplied 32-bit pixels of a bitmap, readable for the life of the holder. With
// `keepRgb24`, a 24-bit RGB bitmap (a decoded JPEG) is read as it is, 3 bytes a pixel,
// which spares converting every pixel of it.
class LockedPixels {
 public:
  explicit LockedPixels(const UniqueGpImage& image, bool keepRgb24 = false) {
    Gdiplus::ImageType type = Gdiplus::ImageTypeUnknown;
    if (!image || gp::GdipGetImageType(image.get(), &type) != Gdiplus::Ok || type != Gdiplus::ImageTypeBitmap) return;
    UINT w = 0, h = 0;
    gp::GdipGetImageWidth(image.get(), &w);
    gp::GdipGetImageHeight(image.get(), &h);
    if (w == 0 || h == 0) return;
    bitmap_ = static_cast<Gdiplus::GpBitmap*>(image.get());
    Gdiplus::PixelFormat format = PixelFormat32bppPARGB;
    if (keepRgb24 && gp::GdipGetImagePixelFormat(image.get(), &format) == Gdiplus::Ok &&
        format == PixelFormat24bppRGB) {
      bytesPerPixel_ = 3;
    } else {
      format = PixelFormat32bppPARGB;
    }
    const Gdiplus::GpRect all(0, 0, static_cast<INT>(w), static_cast<INT>(h));
    locked_ = gp::GdipBitmapLockBits(bitmap_, &all, Gdiplus::ImageLockModeRead, format, &data_) == Gdiplus::Ok;
  }
  ~LockedPixels() {
    if (locked_) gp::GdipBitmapUnlockBits(bitmap_, &data_);
  }
  LockedPixels(const LockedPixels&) = delete;
  LockedPixels& operator=(const LockedPixels&) = delete;
  explicit operator bool() const { return locked_; }
  int width() const { return static_cast<int>(data_.Width); }
  int height() const { return static_cast<int>(data_.Height); }
  int bytesPerPixel() const { return bytesPerPixel_; }
  const uint8_t* bytes(int y) const { return static_cast<const uint8_t*>(data_.Scan0) + y * data_.Stride; }
  // 32-bit rows only.
  const uint32_t* row(int y) const { return reinterpret_cast<const uint32_t*>(bytes(y)); }
  PixelRows rows() const {
    return {static_cast<const uint8_t*>(data_.Scan0), data_.Stride, width(), height(), bytesPerPixel_};
  }

 private:
  int bytesPerPixel_ = 4;
  Gdiplus::GpBitmap* bitmap_ = nullptr;
  Gdiplus::BitmapData data_ = {};
  bool locked_ = false;
};

// For each output position: the first source tap and the weight (0..256) of the second.
struct Taps {
  std::vector<int> first, second;
  std::vector<uint32_t> weight;
};

// Output pixel i (device units, centre i + 0.5) maps to source position
// srcStart + ((i + 0.5) / unitsPerDip - targetStart) * srcPerDip - 0.5.
Taps BuildTaps(int count, double unitsPerDip, double targetStart, double srcStart, double srcPerDip, int srcSize);

// One zoomed, cover-cropped layer of `picture` over (0, 0, w, h) DIPs, resampled
// bilinearly at `alpha` (0..256) over `out` (premultiplied, dw x dh device pixels at
// sx, sy pixels per DIP).
void ComposeLayer(std::vector<uint32_t>& out, int dw, int dh, double sx, double sy, const LockedPixels& picture,
                  float w, float h, double zoom, uint32_t alpha);

// `picture` (32- or 24-bit) shrunk to w x h (each no larger than the picture's side):
// every output pixel is the mean of the source area it covers, partly covered pixels by
// their share, so that no detail between two samples is skipped. Premultiplied 32-bit
// pixels; empty when a size is out of range.
std::vector<uint32_t> ShrinkByArea(const PixelRows& picture, int w, int h);
inline std::vector<uint32_t> ShrinkByArea(const LockedPixels& picture, int w, int h) {
  return picture ? ShrinkByArea(picture.rows(), w, h) : std::vector<uint32_t>();
}

// A 64-bit digest (FNV-1a) of the pixels and the size: two pictures with the same one
// show the same.
uint64_t PixelFingerprint(const LockedPixels& picture);

// A premultiplied GDI+ bitmap holding a copy of `pixels` (w x h, rows top down).
UniqueGpImage BitmapFromPixels(const std::vector<uint32_t>& pixels, int w, int h);

}  // namespace tarvendo
