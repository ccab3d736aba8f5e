// Pictures from the module's resources and the palette derived from them.
#include <algorithm>
#include <cmath>

#include "app/config.h"
#include "ui/draw/assets.h"

#include "ui/draw/colors.h"
#include "ui/draw/draw.h"
#include "ui/window/installer_app.h"
#include "ui/draw/gdiplus_scoped.h"
#include "ui/draw/picture_preparation.h"
#include "ui/draw/pixels.h"
#include "ui/picture_band.h"

namespace tarvendo {
namespace {

// The sampling band has the same size as the picture band, so sample rectangles are in the band's
// DIPs, and SampleBackgroundColor clamps every sample point into it.
constexpr int kSampleBandWidth = kPictureBandWidthDips;
constexpr int kSampleBandHeight = kPictureBandHeightDips;
// Only every eighth pixel is read in each direction: the accent strip of 280 x 44 gives columns
// 170, 178, …, 442 (35) and rows 210, 218, …, 250 (6), so 210 samples.
constexpr int kSampleStep = 8;
// Strip behind the Install button, in DIPs of the picture band.
constexpr int kAccentStripX = 170, kAccentStripY = 210, kAccentStripW = 280, kAccentStripH = 44;

// Releases a locked global block when the stream was never made.
struct GlobalBlock {
  // Owns the block until CreateStreamOnHGlobal takes it over; the loader then nulls it so it is
  // not freed twice.
  HGLOBAL handle = nullptr;
  ~GlobalBlock() {
    if (handle) GlobalFree(handle);
  }
};

}  // namespace

// CreateStreamOnHGlobal needs a movable global block, so the resource bytes are copied into one
// before GDI+ decodes them; any failure gives an empty image.
OwnedImage LoadImageResource(HMODULE module, int id) {
  const ResourceBytes resource = FindRcData(module, id);
  const void* bytes = resource.data;
  const DWORD size = resource.size;
  // A missing or empty resource decodes to nothing.
  if (!resource.found || size == 0) return {};

  GlobalBlock block{GlobalAlloc(GMEM_MOVEABLE, size)};
  if (!block.handle) return {};
  void* copy = GlobalLock(block.handle);
  if (!copy) return {};
  memcpy(copy, bytes, size);
  GlobalUnlock(block.handle);

  IStream* stream = nullptr;
  // With fDeleteOnRelease TRUE the stream frees the block when released; if creation fails the
  // block still owns it and its destructor frees it.
  if (FAILED(CreateStreamOnHGlobal(block.handle, TRUE, &stream)) || !stream) return {};
  block.handle = nullptr;  // the stream frees it now
  Gdiplus::GpImage* image = nullptr;
  const GpStatus status = gp::GdipLoadImageFromStream(stream, &image);
  stream->Release();
  if (status != Gdiplus::Ok) {
    // A failed load may still have produced an object, which is disposed so that it does not leak.
    if (image) gp::GdipDisposeImage(image);
    return {};
  }
  return OwnedImage(image);
}

// The factor is the larger of the two need/size ratios, so both sides still cover the need. If the
// need were 600 x 400, a 3000 x 1500 picture gives max(0.2, 0.267) = 0.267, so 800 x 400. The max
// with the need keeps rounding from falling below it, and a factor of 1 or more never enlarges.
PrescaleSize PrescaleSizeFor(UINT iw, UINT ih, double scale) {
  if (iw == 0 || ih == 0) return {};
  const PixelSize need = PictureNeedAt(scale);
  const double needW = need.width, needH = need.height;
  const double factor = std::max(needW / iw, needH / ih);
  if (factor >= 1) return {static_cast<int>(iw), static_cast<int>(ih), false};
  return {std::max(static_cast<int>(std::lround(iw * factor)), static_cast<int>(needW)),
          std::max(static_cast<int>(std::lround(ih * factor)), static_cast<int>(needH)), true};
}

// The in-memory area shrink is tried first and GDI+ only after it; every GDI+ failure returns
// `image` itself.
OwnedImage PrescaleBackground(const OwnedImage& image, double scale) {
  if (!image) return {};
  UINT iw = 0, ih = 0;
  gp::GdipGetImageWidth(image.native, &iw);
  gp::GdipGetImageHeight(image.native, &ih);
  const PrescaleSize size = PrescaleSizeFor(iw, ih, scale);
  if (!size.shrink) return image;
  const int w = size.width, h = size.height;
  // By area in memory: GDI+ here may take tens of milliseconds and, where it lacks its
  // high-quality filter (Wine), skip the detail between its samples.
  if (const LockedPixels pixels(image, true); pixels) {
    // If the shrunk pixels cannot become a bitmap, the GDI+ path below is tried.
    OwnedImage shrunk = BitmapFromPixels(ShrinkByArea(pixels, w, h), w, h);
    if (shrunk) return shrunk;
  }
  // Not a bitmap (a metafile): GDI+ draws it.

  Gdiplus::GpBitmap* scaled = nullptr;
  // Premultiplied, the form the cross-fade reads without converting.
  if (gp::GdipCreateBitmapFromScan0(w, h, 0, PixelFormat32bppPARGB, nullptr, &scaled) != Gdiplus::Ok) return image;
  // `result` owns the new bitmap from here, so the early returns below free it.
  OwnedImage result(scaled);
  ScopedGraphics graphics;
  gp::GdipGetImageGraphicsContext(scaled, graphics.out());
  if (!graphics) return image;
  gp::GdipSetInterpolationMode(graphics, Gdiplus::InterpolationModeHighQualityBicubic);
  gp::GdipSetPixelOffsetMode(graphics, Gdiplus::PixelOffsetModeHalf);
  if (gp::GdipDrawImageRectRectI(graphics, image.native, 0, 0, w, h, 0, 0, static_cast<INT>(iw),
                                 static_cast<INT>(ih), Gdiplus::UnitPixel, nullptr, nullptr,
                                 nullptr) != Gdiplus::Ok) {
    return image;
  }
  return result;
}

// Bitmaps are composed in memory and kept in `cache` until their pixels or the height change.
// Metafiles are drawn anew each call, with the band parked in `cache` only so that it is owned.
// The returned pointer belongs to `cache`.
Gdiplus::GpBitmap* StillPictureBand(BackdropBand& cache, const OwnedImage& picture, int height) {
  if (!picture || height < 1) return nullptr;
  if (const LockedPixels pixels(picture); pixels) {
    // Known by its pixels, not by its address: a new picture may come where an old one was.
    const uint64_t fingerprint = PixelFingerprint(pixels);
    if (!cache.band || cache.fingerprint != fingerprint || cache.height != height) {
      std::vector<uint32_t> still(static_cast<size_t>(kSampleBandWidth) * height, 0);
      // Scale 1, zoom 1 and full opacity (256) lay the picture out in DIPs over transparent zeros.
      ComposeLayer(still, kSampleBandWidth, height, 1, 1, pixels, kSampleBandWidth, static_cast<float>(height), 1,
                   256);
      cache.band = BitmapFromPixels(still, kSampleBandWidth, height);
      cache.fingerprint = fingerprint;
      cache.height = height;
    }
    return static_cast<Gdiplus::GpBitmap*>(cache.band.native);
  }
  // Not a bitmap (a metafile): GDI+ draws it each time.
  cache = {};
  Gdiplus::GpBitmap* band = nullptr;
  gp::GdipCreateBitmapFromScan0(kSampleBandWidth, height, 0, PixelFormat32bppARGB, nullptr, &band);
  if (!band) return nullptr;
  cache.band = OwnedImage(band);
  ScopedGraphics graphics;
  gp::GdipGetImageGraphicsContext(band, graphics.out());
  if (!graphics) return nullptr;
  gp::GdipSetInterpolationMode(graphics, Gdiplus::InterpolationModeHighQualityBicubic);
  DrawContext ctx{graphics};
  DrawImageCover(ctx, picture, 0, 0, kSampleBandWidth, static_cast<float>(height), 1);
  return band;
}

// Averages the sampled channels of the still band, ignoring alpha. The result is white without a
// picture, without a band, or when no pixel could be read.
COLORREF SampleBackgroundColor(const InstallerApp& app, int x, int y, int w, int h) {
  const COLORREF white = RGB(255, 255, 255);
  if (!app.pictures.backgroundImage) return white;
  Gdiplus::GpBitmap* band =
      StillPictureBand(app.pictures.backdropBand, *app.pictures.backgroundImage, kSampleBandHeight);
  if (!band) return white;
  unsigned long r = 0, g = 0, b = 0, count = 0;
  for (int row = y; row < y + h; row += kSampleStep) {
    for (int col = x; col < x + w; col += kSampleStep) {
      Gdiplus::ARGB pixel = 0;
      // Points past the band are clamped onto its edge, so a rectangle partly outside still
      // samples, with edge pixels counted again.
      const int px = std::clamp(col, 0, kSampleBandWidth - 1);
      const int py = std::clamp(row, 0, kSampleBandHeight - 1);
      if (gp::GdipBitmapGetPixel(band, px, py, &pixel) != Gdiplus::Ok) continue;
      r += (pixel >> 16) & 0xFF;
      g += (pixel >> 8) & 0xFF;
      b += pixel & 0xFF;
      ++count;
    }
  }
  if (count == 0) return white;
  // Integer division truncates: red sums of 1000 over 3 samples give 333.
  return RGB(r / count, g / count, b / count);
}

// The accent is derived from the mean colour of the strip behind the Install button only when the
// setting is automatic, so the background image must already be set. The button text colour always
// comes from the settings.
void SetPalette(InstallerApp& app) {
  app.window.accent =
      isAutomaticAccent(app.config->accentColor)
          ? DeriveAccent(SampleBackgroundColor(app, kAccentStripX, kAccentStripY, kAccentStripW, kAccentStripH))
          : AccentColor(*app.config);
  app.window.buttonText = ButtonTextColor(*app.config);
}

void LoadAssets(InstallerApp& app) {
  LoadFirstFrameAssets(app);
  FinishPicturePreparation(app);
}

}  // namespace tarvendo
