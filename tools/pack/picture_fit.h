#pragma once
// Fits a background picture to what the window can show: a picture larger than the band
// needs at the largest scale is scaled down, keeping its aspect; anything else travels as
// it is. Bytes in, bytes out, the same on every machine.
#include <cstdint>
#include <string>

#include "bytes.h"
#include "ui/picture_band.h"

namespace tarvendo::pack {

// Why a picture was fitted or carried unchanged.
enum class FitOutcome {
  Fitted,
  KeptAsAsked,      // --keep-pictures
  KeptIcon,         // an .ico background is drawn as an icon; its images are not resampled
  KeptSmallEnough,  // at or below the size the window needs
  KeptNotSmaller,   // the fitted file would not be smaller
  KeptUndecodable,  // the window reads it, the fitting library does not
};

struct FittedPicture {
  Bytes bytes;
  FitOutcome outcome = FitOutcome::KeptAsAsked;
  PixelSize original, fitted;  // zero when the size is not known
  uint64_t originalBytes = 0;
  const char* format = "";  // what the fitted bytes are: "JPEG", "PNG"
};

// JPEG quality of a fitted photo. With the library's 4:2:0 chroma at this quality: a photo's
// colour detail at half resolution cannot be told apart at the sizes the window draws, and
// it saves about a third of the bytes against 4:4:4.
constexpr int kFittedJpegQuality = 90;

// The smallest size of a `width` x `height` picture, aspect kept, that covers `need`; the
// picture's own size when it is not larger.
PixelSize FittedSize(int width, int height, PixelSize need);

// Fits `original` to `need`. A picture the fitting cannot improve comes back byte for byte.
FittedPicture FitPicture(const Bytes& original, PixelSize need);
FittedPicture KeepPicture(const Bytes& original);

// "2.1 MB", "454 KB", "812 bytes".
std::string SizeText(uint64_t bytes);

// One line for the packer's output: the sizes before and after and why.
std::string FitReport(const std::string& name, const FittedPicture& picture);

}  // namespace tarvendo::pack
