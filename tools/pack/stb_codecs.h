#pragma once
// The stb image libraries behind a small interface: decode, resample in linear light, encode.
// Built into one file of its own so that their settings (no file names, no failure strings,
// no assertions) hold wherever they are used.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvendo::pack {

struct Pixels {
  int width = 0, height = 0, channels = 0;  // channels: 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
  std::vector<uint8_t> data;                // rows top to bottom, no padding
};

// Width, height and channels without decoding; false when the library does not know the file.
bool PeekPixels(const uint8_t* bytes, size_t size, int& width, int& height, int& channels);

// `wantChannels` 0 keeps the file's own count.
bool DecodePixels(const uint8_t* bytes, size_t size, int wantChannels, Pixels& out);

// Cubic (Catmull-Rom) resampling of sRGB values in linear light, alpha premultiplied.
bool ResamplePixels(const Pixels& in, int width, int height, Pixels& out);

bool EncodeJpeg(const Pixels& pixels, int quality, std::vector<uint8_t>& out);
bool EncodePng(const Pixels& pixels, std::vector<uint8_t>& out);

}  // namespace tarvendo::pack
