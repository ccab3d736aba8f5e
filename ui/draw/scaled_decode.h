#pragma once
// Background pictures decoded straight for the band: where the system's decoder can, a JPEG
// is scaled by a half, a quarter or an eighth while it is decoded, so that a large picture
// costs a fraction of its full decoding before the first frame.
#include <windows.h>

#include "ui/draw/gdiplus_holders.h"

namespace tarvendo {

struct DecodeSize {
  UINT width = 0;
  UINT height = 0;
  bool operator==(const DecodeSize&) const = default;
};

// The smallest of a half, a quarter and an eighth of a full x full picture (each side
// rounded up, as JPEG decoders scale) that still covers need x need; the full size when
// none does.
DecodeSize ChooseDecodeSize(DecodeSize full, DecodeSize need);

// The system decoder that reads a picture starting with `bytes`, chosen by the format's
// signature (JPEG, PNG); null for anything else, which the factory then matches against
// every registered decoder (about 10 ms under Wine).
const CLSID* DecoderForSignature(const void* bytes, size_t size);

// RCDATA picture `id` prepared as PrescaleBackground prepares it at `scale`: a picture
// larger than the band that decodes to 24-bit blue-green-red (a JPEG, a PNG without alpha)
// is decoded at the smallest size the decoder itself can scale it to (the whole picture
// where it cannot, as under Wine) and shrunk by area, without GDI+ decoding it again.
// Empty for anything else (other pixel formats, pictures no larger than the band, no
// picture): the caller takes the GDI+ route then.
UniqueGpImage DecodeScaledBackground(HMODULE module, int id, double scale);

}  // namespace tarvendo
