/*
 * Shrinks a background picture that is larger than the window needs and otherwise hands back its
 * bytes unchanged. FitPicture starts from KeepPicture's copy of the original, sorts the file by
 * its leading bytes, reads the pixel size with PeekPixels and asks FittedSize for the target size.
 * It then decodes, resamples and re-encodes the picture, and keeps the result only when it is
 * smaller. Each early return leaves a FitOutcome that FitReport turns into one line, using
 * SizeText for the byte counts.
 */
#include "picture_fit.h"

#include <algorithm>
#include <cstring>

#include "stb_codecs.h"

namespace tarvendo::pack {
namespace {

enum class Kind { Other, Png, Jpeg, Bmp, Ico };

// Only the leading bytes are checked, in this order; a file that matches none of them is Other and
// is never decoded.
Kind KindOf(const Bytes& b) {
  if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return Kind::Png;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return Kind::Jpeg;
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return Kind::Bmp;
  if (b.size() >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0) return Kind::Ico;
  return Kind::Other;
}

// Larger pictures are carried as they are rather than decoded into gigabytes.
constexpr uint64_t kMaxFitPixels = 100'000'000;

// Rounds half up, for example 1000 × 0.333 gives 333.5 and then 333.
int RoundedScale(int length, double factor) { return static_cast<int>(length * factor + 0.5); }

std::string SizeOf(PixelSize s) { return std::to_string(s.width) + " x " + std::to_string(s.height); }

}  // namespace

// Non-positive sizes come back unchanged. Example: a 4000 x 3000 picture and a need of 1920 x 1080
// give factors 0.48 and 0.36. The larger one, 0.48, is used, so the result is 1920 x 1440, which
// still covers the 1080 height.
PixelSize FittedSize(int width, int height, PixelSize need) {
  if (width <= 0 || height <= 0 || need.width <= 0 || need.height <= 0) return {width, height};
  const double factor = std::max(static_cast<double>(need.width) / width, static_cast<double>(need.height) / height);
  // A factor of 1 or more means the picture already fits, so it is never scaled up.
  if (factor >= 1) return {width, height};
  // The side that decides the factor lands on the need exactly; rounding never leaves the
  // other one short of it.
  return {std::clamp(RoundedScale(width, factor), need.width, width),
          std::clamp(RoundedScale(height, factor), need.height, height)};
}

// When PeekPixels fails, both sizes stay zero, and FitReport then leaves the pixel size out of its
// line.
FittedPicture KeepPicture(const Bytes& original) {
  FittedPicture kept;
  kept.bytes = original;
  kept.originalBytes = original.size();
  kept.outcome = FitOutcome::KeptAsAsked;
  int w = 0, h = 0, n = 0;
  if (PeekPixels(original.data(), original.size(), w, h, n)) kept.original = kept.fitted = {w, h};
  return kept;
}

FittedPicture FitPicture(const Bytes& original, PixelSize need) {
  FittedPicture result = KeepPicture(original);
  const Kind kind = KindOf(original);
  // Icons are checked before any peek, so their size is only what KeepPicture found.
  if (kind == Kind::Ico) {
    result.outcome = FitOutcome::KeptIcon;
    return result;
  }
  int w = 0, h = 0, n = 0;
  // The product is taken in 64 bits so that large sides cannot overflow int: 20000 x 10000 is 200
  // million pixels, which is over the limit, so the picture is kept.
  if (kind == Kind::Other || !PeekPixels(original.data(), original.size(), w, h, n) ||
      static_cast<uint64_t>(w) * h > kMaxFitPixels) {
    result.outcome = FitOutcome::KeptUndecodable;
    return result;
  }
  const PixelSize target = FittedSize(w, h, need);
  // FittedSize returns the picture's own size when no shrinking is due.
  if (target.width == w && target.height == h) {
    result.outcome = FitOutcome::KeptSmallEnough;
    return result;
  }
  // A BMP's fourth byte is not alpha to the window; grey stays grey, alpha stays alpha.
  const int channels = kind == Kind::Bmp ? 3 : 0;
  Pixels pixels, fitted;
  Bytes encoded;
  // A JPEG stays JPEG; PNG and BMP input both become PNG.
  const bool asJpeg = kind == Kind::Jpeg;
  if (!DecodePixels(original.data(), original.size(), channels, pixels)) {
    result.outcome = FitOutcome::KeptUndecodable;
    return result;
  }
  if (!ResamplePixels(pixels, target.width, target.height, fitted) ||
      !(asJpeg ? EncodeJpeg(fitted, kFittedJpegQuality, encoded) : EncodePng(fitted, encoded))) {
    result.outcome = FitOutcome::KeptUndecodable;
    return result;
  }
  // When the new file is not smaller, result still holds the original bytes that KeepPicture
  // copied.
  if (encoded.size() >= original.size()) {
    result.outcome = FitOutcome::KeptNotSmaller;
    return result;
  }
  result.bytes = std::move(encoded);
  result.outcome = FitOutcome::Fitted;
  result.fitted = target;
  result.format = asJpeg ? "JPEG" : "PNG";
  return result;
}

// Example: 1536 bytes gives (1536 + 512) / 1024 = 2, so "2 KB". 1572864 bytes gives 15 tenths, so
// "1.5 MB".
std::string SizeText(uint64_t bytes) {
  constexpr uint64_t kKilo = 1024, kMega = 1024 * 1024;
  if (bytes < kKilo) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  if (bytes < kMega) return std::to_string((bytes + kKilo / 2) / kKilo) + " KB";
  // One decimal: a 1.4 MB and a 1.8 MB photo are not the same to a download.
  const uint64_t tenths = (bytes * 10 + kMega / 2) / kMega;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

// The switch has a case for every FitOutcome; the final return is reached only for a value outside
// the enum.
std::string FitReport(const std::string& name, const FittedPicture& picture) {
  std::string line = name + ": ";
  if (picture.original.width) line += SizeOf(picture.original) + ", ";
  line += SizeText(picture.originalBytes);
  switch (picture.outcome) {
    case FitOutcome::Fitted:
      return line + " -> fitted to " + SizeOf(picture.fitted) + ", " + SizeText(picture.bytes.size()) + " (" +
             picture.format + ")";
    case FitOutcome::KeptAsAsked:
      return line + ", carried as it is (--keep-pictures)";
    case FitOutcome::KeptIcon:
      return line + ", carried as it is: an icon is not resampled";
    case FitOutcome::KeptSmallEnough:
      return line + ", carried as it is: not larger than the window needs";
    case FitOutcome::KeptNotSmaller:
      return line + ", carried as it is: fitted it would not be smaller";
    case FitOutcome::KeptUndecodable:
      return line + ", carried as it is: the fitting library cannot read it";
  }
  return line;
}

}  // namespace tarvendo::pack
