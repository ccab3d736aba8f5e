#pragma once
// The picture band's size, the slideshow's largest zoom and the largest scale the window is
// drawn at: what decides how many pixels a background needs. Plain standard C++, so that the
// packer, which fits pictures to this need, reads the same numbers as the window.

namespace tarvendo {

// The band the background covers on the welcome page, in DIPs.
constexpr int kPictureBandWidthDips = 580;
constexpr int kPictureBandHeightDips = 360;

// The incoming slide starts this much enlarged and settles to 1 (the outgoing one grows less).
constexpr double kSlideshowLargestZoom = 1.02;

// 300 %: the largest scale Windows offers on common screens. Above it the window enlarges a
// fitted picture slightly.
constexpr double kLargestDrawScale = 3.0;

struct PixelSize {
  int width = 0, height = 0;
};

// Pixels that cover the band at `scale` with the slideshow's zoom, each side rounded up.
constexpr PixelSize PictureNeedAt(double scale) {
  const double w = kPictureBandWidthDips * scale * kSlideshowLargestZoom;
  const double h = kPictureBandHeightDips * scale * kSlideshowLargestZoom;
  const int wi = static_cast<int>(w), hi = static_cast<int>(h);
  return {wi < w ? wi + 1 : wi, hi < h ? hi + 1 : hi};
}

// What a background needs at most: more pixels are never drawn.
constexpr PixelSize kLargestPictureNeed = PictureNeedAt(kLargestDrawScale);

}  // namespace tarvendo
