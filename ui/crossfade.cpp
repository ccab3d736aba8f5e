// The cross-fade frame composed in memory. Resampling two zoomed pictures through GDI+
// costs tens of milliseconds per layer on software renderers (Wine's among them), while
// the fade asks for a frame every 30 ms; here both layers are resampled bilinearly and
// blended in one pass, and the band is copied to the frame in one call.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ui/crossfade.h"

#include "ui/colors.h"
#include "ui/draw.h"
#include "ui/gdiplus_scoped.h"

namespace tarvendo {
namespace {

constexpr double kOutgoingZoomGain = 0.008;
constexpr double kIncomingZoomStart = 1.02;
constexpr double kIncomingZoomDrop = 0.02;

// Premultiplied 32-bit pixels of a bitmap, readable for the life of the holder.
class LockedPixels {
 public:
  explicit LockedPixels(const OwnedImage& image) {
    Gdiplus::ImageType type = Gdiplus::ImageTypeUnknown;
    if (!image || gp::GdipGetImageType(image.native, &type) != Gdiplus::Ok || type != Gdiplus::ImageTypeBitmap) return;
    UINT w = 0, h = 0;
    gp::GdipGetImageWidth(image.native, &w);
    gp::GdipGetImageHeight(image.native, &h);
    if (w == 0 || h == 0) return;
    bitmap_ = static_cast<Gdiplus::GpBitmap*>(image.native);
    const Gdiplus::GpRect all(0, 0, static_cast<INT>(w), static_cast<INT>(h));
    locked_ = gp::GdipBitmapLockBits(bitmap_, &all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data_) ==
              Gdiplus::Ok;
  }
  ~LockedPixels() {
    if (locked_) gp::GdipBitmapUnlockBits(bitmap_, &data_);
  }
  LockedPixels(const LockedPixels&) = delete;
  LockedPixels& operator=(const LockedPixels&) = delete;
  explicit operator bool() const { return locked_; }
  int width() const { return static_cast<int>(data_.Width); }
  int height() const { return static_cast<int>(data_.Height); }
  const uint32_t* row(int y) const {
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(data_.Scan0) + y * data_.Stride);
  }

 private:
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
Taps BuildTaps(int count, double unitsPerDip, double targetStart, double srcStart, double srcPerDip, int srcSize) {
  Taps taps;
  taps.first.resize(static_cast<size_t>(count));
  taps.second.resize(static_cast<size_t>(count));
  taps.weight.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double s = srcStart + ((i + 0.5) / unitsPerDip - targetStart) * srcPerDip - 0.5;
    const double base = std::floor(s);
    int a = static_cast<int>(base);
    uint32_t f = static_cast<uint32_t>(std::lround((s - base) * 256));
    if (f == 256) {
      ++a;
      f = 0;
    }
    int b = a + 1;
    a = std::clamp(a, 0, srcSize - 1);
    b = std::clamp(b, 0, srcSize - 1);
    taps.first[static_cast<size_t>(i)] = a;
    taps.second[static_cast<size_t>(i)] = b;
    taps.weight[static_cast<size_t>(i)] = f;
  }
  return taps;
}

constexpr uint32_t kLanes = 0x00FF00FF;  // two 8-bit channels in 16-bit lanes

// Blend of two pixels, f/256 of the way from p to q, two channels per multiply.
inline uint32_t LerpPixel(uint32_t p, uint32_t q, uint32_t f) {
  const uint32_t g = 256 - f;
  const uint32_t rb = (((p & kLanes) * g + (q & kLanes) * f) >> 8) & kLanes;
  const uint32_t ag = ((((p >> 8) & kLanes) * g + ((q >> 8) & kLanes) * f) >> 8) & kLanes;
  return rb | (ag << 8);
}

inline uint32_t ScalePixel(uint32_t p, uint32_t factor) {  // factor 0..256
  return (((p & kLanes) * factor >> 8) & kLanes) | (((((p >> 8) & kLanes) * factor) >> 8 & kLanes) << 8);
}

// Premultiplied `src` over `dst`.
inline uint32_t Over(uint32_t src, uint32_t dst) {
  const uint32_t keep = 255 - (src >> 24);
  if (keep == 0) return src;
  return src + ScalePixel(dst, keep + (keep >> 7));
}

// One zoomed, cover-cropped layer at `alpha` (0..256) over `out` (premultiplied, dw x dh).
void ComposeLayer(std::vector<uint32_t>& out, int dw, int dh, double sx, double sy, const LockedPixels& picture,
                  float w, float h, double zoom, uint32_t alpha) {
  if (alpha == 0) return;
  const ZoomRect target = ZoomedTarget(w, h, zoom);
  const SourceRect src = CoverSourceRect(picture.width(), picture.height(), target.width, target.height);
  const Taps xs = BuildTaps(dw, sx, target.x, src.x, src.width / target.width, picture.width());
  const Taps ys = BuildTaps(dh, sy, target.y, src.y, src.height / target.height, picture.height());
  const int* first = xs.first.data();
  const int* second = xs.second.data();
  const uint32_t* weight = xs.weight.data();
  for (int y = 0; y < dh; ++y) {
    const uint32_t* r0 = picture.row(ys.first[static_cast<size_t>(y)]);
    const uint32_t* r1 = picture.row(ys.second[static_cast<size_t>(y)]);
    const uint32_t fy = ys.weight[static_cast<size_t>(y)];
    uint32_t* dst = out.data() + static_cast<size_t>(y) * dw;
    for (int x = 0; x < dw; ++x) {
      const int a = first[x], b = second[x];
      const uint32_t fx = weight[x];
      uint32_t pixel = LerpPixel(LerpPixel(r0[a], r0[b], fx), LerpPixel(r1[a], r1[b], fx), fy);
      if (alpha < 256) pixel = ScalePixel(pixel, alpha);
      dst[x] = Over(pixel, dst[x]);
    }
  }
}

}  // namespace

void CrossFadeZooms(double eased, double& outgoingZoom, double& incomingZoom) {
  outgoingZoom = 1 + kOutgoingZoomGain * eased;
  incomingZoom = kIncomingZoomStart - kIncomingZoomDrop * eased;
}

void DrawCrossFadeLayers(DrawContext& ctx, const OwnedImage& from, const OwnedImage& to, float w, float h,
                         double eased) {
  double fromZoom, toZoom;
  CrossFadeZooms(eased, fromZoom, toZoom);
  DrawImageZoomed(ctx, from, w, h, static_cast<float>(fromZoom), 1);
  DrawImageZoomed(ctx, to, w, h, static_cast<float>(toZoom), static_cast<float>(eased));
}

bool ComposeCrossFade(DrawContext& ctx, const OwnedImage& from, const OwnedImage& to, float w, float h,
                      double eased) {
  if (w < 1 || h < 1) return true;
  // Only a pure scale and offset maps the band onto whole device pixels.
  ScopedMatrix transform;
  if (gp::GdipCreateMatrix(transform.out()) != Gdiplus::Ok ||
      gp::GdipGetWorldTransform(ctx.graphics, transform) != Gdiplus::Ok) {
    return false;
  }
  float m[6] = {};
  gp::GdipGetMatrixElements(transform, m);
  if (m[1] != 0 || m[2] != 0 || m[0] <= 0 || m[3] <= 0) return false;
  const int ox = static_cast<int>(std::lround(m[4]));
  const int oy = static_cast<int>(std::lround(m[5]));
  if (ox != m[4] || oy != m[5]) return false;

  LockedPixels outgoing(from), incoming(to);
  if (!outgoing || !incoming) return false;
  const int dw = static_cast<int>(std::ceil(w * m[0] - 1e-6));
  const int dh = static_cast<int>(std::ceil(h * m[3] - 1e-6));
  std::vector<uint32_t> band(static_cast<size_t>(dw) * dh, 0xFFFFFFFF);
  double fromZoom, toZoom;
  CrossFadeZooms(eased, fromZoom, toZoom);
  ComposeLayer(band, dw, dh, m[0], m[3], outgoing, w, h, fromZoom, 256);
  ComposeLayer(band, dw, dh, m[0], m[3], incoming, w, h, toZoom,
               static_cast<uint32_t>(std::lround(std::clamp(eased, 0.0, 1.0) * 256)));

  HDC dc = nullptr;
  if (gp::GdipGetDC(ctx.graphics, &dc) != Gdiplus::Ok || !dc) return false;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = dw;
  info.bmiHeader.biHeight = -dh;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, ox, oy, static_cast<DWORD>(dw), static_cast<DWORD>(dh), 0, 0, 0, static_cast<UINT>(dh),
                    band.data(), &info, DIB_RGB_COLORS);
  ctx.Check(gp::GdipReleaseDC(ctx.graphics, dc));
  return true;
}

}  // namespace tarvendo
