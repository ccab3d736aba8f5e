/*
 * Resamples, shrinks, blends and hashes premultiplied 32-bit pixels in plain loops, and turns a
 * pixel buffer back into a GDI+ bitmap. ComposeLayer draws one picture layer over a buffer:
 * BuildTaps maps each output column and row to two source neighbours and a 0..256 weight, and the
 * inline helpers blend two 8-bit channels per 32-bit multiply. ShrinkByArea averages each output
 * pixel over the source area that AreaSpans gives it, from 24- or 32-bit rows, and
 * BitmapFromPixels wraps its result.
 */
#include "ui/draw/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/draw/colors.h"

namespace tarvendo {
namespace {

// Blue and red (or, after >> 8, green and alpha) each sit in a 16-bit lane; a byte times a weight
// up to 256 stays below 65536, so one lane never carries into the next.
constexpr uint32_t kLanes = 0x00FF00FF;  // two 8-bit channels in 16-bit lanes

// Blend of two pixels, f/256 of the way from p to q, two channels per multiply.
inline uint32_t LerpPixel(uint32_t p, uint32_t q, uint32_t f) {
  // g + f = 256, so each lane's sum is at most 255 * 256 and >> 8 brings it back to a byte; f = 0
  // gives p, f = 256 gives q.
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
  // Premultiplied over is src + dst * (255 - alpha) / 255; keep + (keep >> 7) turns 0..255 into a
  // 0..256 factor (255 -> 256, 128 -> 129, 127 -> 127) so that ScalePixel can shift by 8 instead
  // of dividing.
  const uint32_t keep = 255 - (src >> 24);
  if (keep == 0) return src;
  return src + ScalePixel(dst, keep + (keep >> 7));
}

}  // namespace

Taps BuildTaps(int count, double unitsPerDip, double targetStart, double srcStart, double srcPerDip, int srcSize) {
  Taps taps;
  taps.first.resize(static_cast<size_t>(count));
  taps.second.resize(static_cast<size_t>(count));
  taps.weight.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Example: unitsPerDip 1, targetStart 0, srcStart 0, srcPerDip 2 give s = 0.5 for i = 0 (taps
    // 0 and 1, weight 128) and s = 2.5 for i = 1 (taps 2 and 3, weight 128).
    const double s = srcStart + ((i + 0.5) / unitsPerDip - targetStart) * srcPerDip - 0.5;
    const double base = std::floor(s);
    int a = static_cast<int>(base);
    uint32_t f = static_cast<uint32_t>(std::lround((s - base) * 256));
    // A fraction that rounds up to 256 means the sample sits on the next pixel: it becomes that
    // pixel with weight 0.
    if (f == 256) {
      ++a;
      f = 0;
    }
    int b = a + 1;
    // Samples outside the source clamp both taps to the edge, so s = -0.5 reads pixel 0 twice and
    // the edge colour repeats.
    a = std::clamp(a, 0, srcSize - 1);
    b = std::clamp(b, 0, srcSize - 1);
    taps.first[static_cast<size_t>(i)] = a;
    taps.second[static_cast<size_t>(i)] = b;
    taps.weight[static_cast<size_t>(i)] = f;
  }
  return taps;
}

void ComposeLayer(std::vector<uint32_t>& out, int dw, int dh, double sx, double sy, const LockedPixels& picture,
                  float w, float h, double zoom, uint32_t alpha) {
  // Alpha 0 leaves `out` unchanged; 256 skips the ScalePixel below.
  if (alpha == 0) return;
  const ZoomRect target = ZoomedTarget(w, h, zoom);
  const SourceRect src = CoverSourceRect(picture.width(), picture.height(), target.width, target.height);
  // The tap tables are built once per call: xs serves every row, ys gives each row its two source
  // rows and its vertical weight.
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
      // Bilinear: two horizontal blends in the upper and lower source rows, then one vertical
      // blend between them.
      uint32_t pixel = LerpPixel(LerpPixel(r0[a], r0[b], fx), LerpPixel(r1[a], r1[b], fx), fy);
      if (alpha < 256) pixel = ScalePixel(pixel, alpha);
      dst[x] = Over(pixel, dst[x]);
    }
  }
}


namespace {

// Which source pixels one output pixel covers along an axis, and how much of each, in
// 1/256 of a pixel: all of the inner ones, a share of the two at the ends.
struct Span {
  int first, last;
  uint32_t firstShare, lastShare, total;
  // Inner source pixels count in full (256); a span of a single source pixel has first == last and
  // takes firstShare.
  uint32_t share(int i) const { return i == first ? firstShare : i == last ? lastShare : 256; }
};

std::vector<Span> AreaSpans(int out, int src) {
  std::vector<Span> spans(static_cast<size_t>(out));
  for (int i = 0; i < out; ++i) {
    // Edges in 1/256 of a source pixel; the last one ends exactly at the source's end.
    const uint64_t a = (static_cast<uint64_t>(src) * 256 * static_cast<uint64_t>(i)) / static_cast<uint64_t>(out);
    const uint64_t b = (static_cast<uint64_t>(src) * 256 * static_cast<uint64_t>(i + 1)) / static_cast<uint64_t>(out);
    Span& span = spans[static_cast<size_t>(i)];
    // Example with src 10, out 3: span 0 runs from 0 to 853 (pixels 0..3, shares 256 and 85, total
    // 853); span 2 from 1706 to 2560 (pixels 6..9, shares 86 and 256, total 854).
    span.first = static_cast<int>(a >> 8);
    // b - 1 keeps an edge lying exactly on a pixel boundary from pulling in the next pixel with a
    // zero share.
    span.last = static_cast<int>((b - 1) >> 8);
    span.firstShare = static_cast<uint32_t>(std::min<uint64_t>(b, (static_cast<uint64_t>(span.first) + 1) << 8) - a);
    span.lastShare = span.last == span.first ? span.firstShare
                                             : static_cast<uint32_t>(b - (static_cast<uint64_t>(span.last) << 8));
    span.total = static_cast<uint32_t>(b - a);
  }
  return spans;
}

}  // namespace

std::vector<uint32_t> ShrinkByArea(const PixelRows& picture, int w, int h) {
  const int sw = picture.width, sh = picture.height;
  const int step = picture.bytesPerPixel;
  // Requiring w <= sw and h <= sh means AreaSpans always gets out <= src.
  if (!picture.first || (step != 3 && step != 4) || w < 1 || h < 1 || w > sw || h > sh) return {};
  const std::vector<Span> xs = AreaSpans(w, sw), ys = AreaSpans(h, sh);
  // One output row at a time: its source rows summed by share into one row of columns
  // (blue, green, red, alpha), then each output pixel sums its columns by share.
  std::vector<uint32_t> columns(static_cast<size_t>(sw) * 4);
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const Span& rows = ys[static_cast<size_t>(y)];
    std::fill(columns.begin(), columns.end(), 0);
    for (int sy = rows.first; sy <= rows.last; ++sy) {
      const uint32_t share = rows.share(sy);
      const uint8_t* src = picture.bytes(sy);
      uint32_t* column = columns.data();
      if (step == 3) {
        for (int sx = 0; sx < sw; ++sx, src += 3, column += 4) {
          column[0] += src[0] * share;
          column[1] += src[1] * share;
          column[2] += src[2] * share;
          // 24-bit pixels are opaque: alpha is summed as 255, so the result has full alpha and
          // already counts as premultiplied.
          column[3] += 255 * share;
        }
      } else {
        for (int sx = 0; sx < sw; ++sx, src += 4, column += 4) {
          column[0] += src[0] * share;
          column[1] += src[1] * share;
          column[2] += src[2] * share;
          column[3] += src[3] * share;
        }
      }
    }
    uint32_t* dst = out.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const Span& cols = xs[static_cast<size_t>(x)];
      uint64_t sum[4] = {};
      for (int sx = cols.first; sx <= cols.last; ++sx) {
        const uint32_t share = cols.share(sx);
        const uint32_t* column = columns.data() + static_cast<size_t>(sx) * 4;
        for (int c = 0; c < 4; ++c) sum[c] += static_cast<uint64_t>(column[c]) * share;
      }
      // The last row and column may cover a little more than the others: each pixel is
      // divided by its own area.
      const uint64_t area = static_cast<uint64_t>(cols.total) * rows.total;
      uint32_t pixel = 0;
      for (int c = 0; c < 4; ++c) {
        // Rounded division by the pixel's own area; channel c goes to byte c, so blue, green, red
        // and alpha come out as 0xAARRGGBB.
        pixel |= static_cast<uint32_t>(std::min<uint64_t>(255, (sum[c] + area / 2) / area)) << (8 * c);
      }
      dst[x] = pixel;
    }
  }
  return out;
}

uint64_t PixelFingerprint(const LockedPixels& picture) {
  constexpr uint64_t kPrime = 0x100000001B3ull;
  uint64_t hash = 0xCBF29CE484222325ull;
  auto mix = [&hash](uint64_t value) { hash = (hash ^ value) * kPrime; };
  // The size goes in first, so the same bytes in another shape give another digest.
  mix(static_cast<uint64_t>(picture.width()) << 32 | static_cast<uint32_t>(picture.height()));
  mix(static_cast<uint64_t>(picture.bytesPerPixel()));
  // Only width * bytesPerPixel bytes of a row are mixed, leaving out padding up to the stride:
  // whole 8-byte words first, then the remaining bytes one at a time.
  const size_t rowBytes = static_cast<size_t>(picture.width()) * picture.bytesPerPixel();
  for (int y = 0; y < picture.height(); ++y) {
    const uint8_t* row = picture.bytes(y);
    size_t i = 0;
    for (; i + 8 <= rowBytes; i += 8) {
      uint64_t word;
      std::memcpy(&word, row + i, 8);
      mix(word);
    }
    for (; i < rowBytes; ++i) mix(row[i]);
  }
  return hash;
}

UniqueGpImage BitmapFromPixels(const std::vector<uint32_t>& pixels, int w, int h) {
  // The buffer must hold exactly w * h pixels; anything else gives an empty image.
  if (w < 1 || h < 1 || pixels.size() != static_cast<size_t>(w) * h) return {};
  Gdiplus::GpBitmap* bitmap = nullptr;
  if (gp::GdipCreateBitmapFromScan0(w, h, 0, PixelFormat32bppPARGB, nullptr, &bitmap) != Gdiplus::Ok || !bitmap) {
    return {};
  }
  UniqueGpImage image(bitmap);
  const Gdiplus::GpRect all(0, 0, w, h);
  Gdiplus::BitmapData data = {};
  // On failure, returning drops `image`, whose holder releases the new bitmap.
  if (gp::GdipBitmapLockBits(bitmap, &all, Gdiplus::ImageLockModeWrite, PixelFormat32bppPARGB, &data) != Gdiplus::Ok) {
    return {};
  }
  // Copied row by row because the locked stride may be wider than w * 4 bytes.
  for (int y = 0; y < h; ++y) {
    std::copy_n(pixels.data() + static_cast<size_t>(y) * w, w,
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data.Scan0) + y * data.Stride));
  }
  gp::GdipBitmapUnlockBits(bitmap, &data);
  return image;
}

}  // namespace tarvendo
