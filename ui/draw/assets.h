#pragma once
// Pictures from the module's resources and the palette derived from them.
#include <windows.h>

#include "ui/draw/gdiplus_holders.h"

namespace tarvendo {

struct InstallerApp;

UniqueGpImage LoadImageResource(HMODULE module, int id);

// Loads logo, icon and every background and sets the palette, all at once. The window
// itself loads only what its first frame shows (picture_preparation.h).
void LoadAssets(InstallerApp& app);
// Accent and button text colours from the settings, or the accent sampled from picture 0.
void SetPalette(InstallerApp& app);

// Decoded pictures larger than the biggest band they are drawn into at `scale`
// (580 x 360 DIPs, 2 % zoom) are resampled once to that size, keeping their aspect,
// so that each frame resamples far fewer pixels. Returns the new image or a copy.
UniqueGpImage PrescaleBackground(const UniqueGpImage& image, double scale);
// The size it makes a picture of iw x ih into; `shrink` is false when the picture is no
// larger than needed already (it is then kept as it is).
struct PrescaleSize {
  int width = 0;
  int height = 0;
  bool shrink = false;
};
PrescaleSize PrescaleSizeFor(UINT iw, UINT ih, double scale);

// The still picture band in DIPs as a page of `height` DIPs crops `picture`: drawn once
// per picture and height, because the accent sample and every control backdrop cut from
// it, and each drawing resamples the whole picture. Null when it cannot be made.
Gdiplus::GpBitmap* StillPictureBand(BackdropBand& cache, const UniqueGpImage& picture, int height);

// Mean colour of a DIP rectangle of the still picture band (white without a picture).
COLORREF SampleBackgroundColor(const InstallerApp& app, int x, int y, int w, int h);

}  // namespace tarvendo
