// No assertion text and no failure string of the libraries may reach the binary: both carry
// the build machine's paths or are never shown.
#ifndef NDEBUG
#define NDEBUG
#endif
#include "stb_codecs.h"

#include <cstdlib>
#include <cstring>

// Every library assertion expands to nothing, so bad arguments are not caught by the libraries;
// Valid guards the calls that take a Pixels.
#define STBI_ASSERT(x) ((void)0)
#define STBIW_ASSERT(x) ((void)0)
#define STBIR_ASSERT(x) ((void)0)
#define STBI_NO_STDIO
#define STBI_NO_FAILURE_STRINGS
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
// Far beyond any picture the 64 MB input limit lets through in practice, and small enough
// that width x height x 4 cannot overflow.
#define STBI_MAX_DIMENSIONS (1 << 15)
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_RESIZE_STATIC

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace tarvendo::pack {
namespace {

// Write callback for the encoders: each chunk the library produces is appended to the vector
// passed as `context`, so output grows in memory with no file.
void AppendTo(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// A Pixels is only usable when its buffer holds exactly width x height x channels bytes. For
// example, 2x3 RGB needs 18.
bool Valid(const Pixels& p) {
  return p.width > 0 && p.height > 0 && p.channels >= 1 && p.channels <= 4 &&
         p.data.size() == static_cast<size_t>(p.width) * p.height * p.channels;
}

}  // namespace

// The library takes the length as an int, so buffers above INT32_MAX are refused before the cast.
bool PeekPixels(const uint8_t* bytes, size_t size, int& width, int& height, int& channels) {
  if (size > static_cast<size_t>(INT32_MAX)) return false;
  return stbi_info_from_memory(bytes, static_cast<int>(size), &width, &height, &channels) != 0;
}

bool DecodePixels(const uint8_t* bytes, size_t size, int wantChannels, Pixels& out) {
  if (size > static_cast<size_t>(INT32_MAX)) return false;
  int w = 0, h = 0, n = 0;
  // With `wantChannels` nonzero the library converts to that count, while `n` still reports the
  // file's own count.
  stbi_uc* data = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &n, wantChannels);
  if (!data) return false;
  out.width = w;
  out.height = h;
  // The buffer length follows the returned count: the requested one, else the file's.
  out.channels = wantChannels ? wantChannels : n;
  // The library's buffer is copied and freed at once, so `out` owns its bytes alone.
  out.data.assign(data, data + static_cast<size_t>(w) * h * out.channels);
  stbi_image_free(data);
  return true;
}

// The output keeps the input's channel count; the sizes given are the new width and height in
// pixels.
bool ResamplePixels(const Pixels& in, int width, int height, Pixels& out) {
  if (!Valid(in) || width < 1 || height < 1) return false;
  out.width = width;
  out.height = height;
  out.channels = in.channels;
  out.data.assign(static_cast<size_t>(width) * height * in.channels, 0);
  // The alpha index follows the Pixels layout: RGBA has alpha at 3 and grey+alpha at 1. Grey and
  // RGB have none, so no channel is weighted as alpha.
  const int alpha = in.channels == 4 ? 3 : in.channels == 2 ? 1 : STBIR_ALPHA_CHANNEL_NONE;
  // 8-bit sRGB in and out goes through the library's tables both ways: the same bytes on
  // every machine, whatever its maths library.
  return stbir_resize_uint8_generic(in.data.data(), in.width, in.height, 0, out.data.data(), width, height, 0,
                                    in.channels, alpha, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
                                    STBIR_COLORSPACE_SRGB, nullptr) != 0;
}

// `quality` goes to the library unchanged.
bool EncodeJpeg(const Pixels& pixels, int quality, std::vector<uint8_t>& out) {
  if (!Valid(pixels)) return false;
  out.clear();
  return stbi_write_jpg_to_func(AppendTo, &out, pixels.width, pixels.height, pixels.channels, pixels.data.data(),
                                quality) != 0;
}

// The row stride is width x channels because Pixels rows carry no padding.
bool EncodePng(const Pixels& pixels, std::vector<uint8_t>& out) {
  if (!Valid(pixels)) return false;
  out.clear();
  return stbi_write_png_to_func(AppendTo, &out, pixels.width, pixels.height, pixels.channels, pixels.data.data(),
                                pixels.width * pixels.channels) != 0;
}

}  // namespace tarvendo::pack
