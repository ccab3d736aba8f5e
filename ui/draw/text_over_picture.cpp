/*
 * Chooses the colour of a text over the current background picture and remembers each choice. The
 * cache in app.pictures.textColours is cleared whenever the picture, its size or the band height
 * changes; otherwise a box asked for again with the same colour, contrast and fallback gets the
 * stored answer without locking the band's pixels.
 */
#include "ui/draw/text_over_picture.h"

#include "ui/draw/assets.h"
#include "ui/draw/pixels.h"
#include "ui/window/frame.h"
#include "ui/window/installer_app.h"

namespace tarvendo {
namespace {

bool SameBox(PixelBox a, PixelBox b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }

}  // namespace

COLORREF TextColourOverPicture(const InstallerApp& app, PixelBox boxDips, COLORREF wanted, double needed,
                               TextFallback fallback) {
  if (!app.pictures.backgroundImage || !*app.pictures.backgroundImage) return wanted;
  const OwnedImage& picture = *app.pictures.backgroundImage;
  UINT iw = 0, ih = 0;
  gp::GdipGetImageWidth(picture.native, &iw);
  gp::GdipGetImageHeight(picture.native, &ih);
  const int bandHeight = BackdropBandHeight(app.window.height);
  TextColourChoices& cache = app.pictures.textColours;
  if (cache.picture != picture.native || cache.pictureWidth != iw || cache.pictureHeight != ih ||
      cache.bandHeight != bandHeight) {
    cache = {picture.native, iw, ih, bandHeight, {}};
  }
  for (const TextColourChoices::Choice& c : cache.choices) {
    if (SameBox(c.box, boxDips) && c.wanted == wanted && c.needed == needed && c.fallback == fallback) return c.chosen;
  }
  // The band as the page shows it, in DIPs: the same crop whatever the scale.
  Gdiplus::GpBitmap* band = StillPictureBand(app.pictures.backdropBand, picture, bandHeight);
  if (!band) return wanted;
  COLORREF chosen = wanted;
  if (const LockedPixels pixels(app.pictures.backdropBand.band); pixels) {
    const LuminanceSpread under =
        LuminanceUnder(pixels.row(0), pixels.width(), pixels.height(), static_cast<int>(pixels.rows().stride / 4), boxDips);
    chosen = ReadableTextColour(under, wanted, needed, fallback);
  }
  // Stored even when the lock failed, so that box keeps the wanted colour without another attempt.
  cache.choices.push_back({boxDips, wanted, needed, fallback, chosen});
  return chosen;
}

}  // namespace tarvendo
