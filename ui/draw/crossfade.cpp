// The cross-fade frame composed in memory. Resampling two zoomed pictures through GDI+
// costs tens of milliseconds per layer on software renderers (Wine's among them), while
// the fade asks for a frame every 30 ms; here both layers are resampled bilinearly and
// blended in one pass, and the band is copied to the frame in one call.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ui/draw/crossfade.h"

#include "ui/draw/colors.h"
#include "ui/draw/pixels.h"
#include "ui/draw/draw.h"
#include "ui/draw/gdiplus_scoped.h"
#include "ui/picture_band.h"

namespace tarvendo {
namespace {

constexpr double kOutgoingZoomGain = 0.008;
constexpr double kIncomingZoomStart = kSlideshowLargestZoom;
constexpr double kIncomingZoomDrop = 0.02;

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

namespace {

// The band composed in memory from `from` (and `to` over it at `eased`, unless it is null)
// and copied to the device at once; false, with nothing drawn, when that cannot be done.
bool ComposeBand(DrawContext& ctx, const OwnedImage& from, const OwnedImage* to, float w, float h, double eased) {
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

  LockedPixels outgoing(from);
  if (!outgoing) return false;
  const OwnedImage none;
  LockedPixels incoming(to ? *to : none);
  if (to && !incoming) return false;
  const int dw = static_cast<int>(std::ceil(w * m[0] - 1e-6));
  const int dh = static_cast<int>(std::ceil(h * m[3] - 1e-6));
  std::vector<uint32_t> band(static_cast<size_t>(dw) * dh, 0xFFFFFFFF);
  double fromZoom, toZoom;
  CrossFadeZooms(eased, fromZoom, toZoom);
  ComposeLayer(band, dw, dh, m[0], m[3], outgoing, w, h, fromZoom, 256);
  if (to) {
    ComposeLayer(band, dw, dh, m[0], m[3], incoming, w, h, toZoom,
                 static_cast<uint32_t>(std::lround(std::clamp(eased, 0.0, 1.0) * 256)));
  }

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

}  // namespace

bool ComposeCrossFade(DrawContext& ctx, const OwnedImage& from, const OwnedImage& to, float w, float h,
                      double eased) {
  return ComposeBand(ctx, from, &to, w, h, eased);
}

bool ComposeStillPicture(DrawContext& ctx, const OwnedImage& picture, float w, float h) {
  return ComposeBand(ctx, picture, nullptr, w, h, 0);
}

}  // namespace tarvendo
