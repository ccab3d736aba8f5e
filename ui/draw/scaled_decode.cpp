/*
 * Decodes an RCDATA background through WIC straight to the size the band needs.
 * DecoderForSignature picks the JPEG or PNG decoder by its first bytes, ChooseDecodeSize picks the
 * smallest of a half, quarter or eighth that still covers the target, the ScalingSource interface
 * asks the decoder for that size, and ShrinkByArea brings the 24-bit pixels to the exact target
 * before BitmapFromPixels wraps them. Each step that does not apply returns an empty image.
 */
#include "ui/draw/scaled_decode.h"

#include <objbase.h>
#include <wincodec.h>

#include <cstring>
#include <vector>

#include "app/config.h"
#include "app/handles.h"
#include "ui/draw/assets.h"
#include "ui/draw/pixels.h"

namespace tarvendo {
namespace {

// The decoder's scaling interface. The system's own decoders have it since Windows XP SP2,
// but this toolchain's wincodec.h leaves it out; its methods in their table order.
struct DECLSPEC_NOVTABLE ScalingSource : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT width, UINT height,
                                               WICPixelFormatGUID* format, WICBitmapTransformOptions transform,
                                               UINT stride, UINT bufferSize, BYTE* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* format) = 0;
  virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform, BOOL* supported) = 0;
};
// The interface id that QueryInterface is asked for to reach ScalingSource on a frame.
constexpr GUID kScalingSourceId = {0x3B16811B, 0x6A43, 0x4EC9, {0xB7, 0x13, 0x3D, 0x5A, 0x0C, 0x13, 0xB9, 0x40}};

}  // namespace

DecodeSize ChooseDecodeSize(DecodeSize full, DecodeSize need) {
  DecodeSize best = full;
  for (UINT divisor : {2u, 4u, 8u}) {
    // Rounded up; a 4000 x 3000 picture with need 900 x 600 passes 2000 x 1500 and 1000 x 750,
    // stops at 500 x 375, and returns 1000 x 750.
    const DecodeSize scaled = {(full.width + divisor - 1) / divisor, (full.height + divisor - 1) / divisor};
    if (scaled.width < need.width || scaled.height < need.height) break;
    best = scaled;
  }
  return best;
}

const CLSID* DecoderForSignature(const void* bytes, size_t size) {
  static constexpr uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto startsWith = [bytes, size](const uint8_t* signature, size_t length) {
    // The size is checked before memcmp, so a short or null buffer never matches.
    return bytes && size >= length && std::memcmp(bytes, signature, length) == 0;
  };
  if (startsWith(kJpeg, sizeof(kJpeg))) return &CLSID_WICJpegDecoder;
  if (startsWith(kPng, sizeof(kPng))) return &CLSID_WICPngDecoder;
  return nullptr;
}

UniqueGpImage DecodeScaledBackground(HMODULE module, int id, double scale) {
  const ResourceBytes resource = FindRcData(module, id);
  if (!resource.found || resource.size == 0) return {};
  ComPtr<IWICImagingFactory> factory;
  // CoCreateInstance fails when COM is not initialized on the calling thread, which ends in an
  // empty image.
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              PutVoid(factory)))) {
    return {};
  }
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(factory.get()->CreateStream(stream.put())) ||
      FAILED(stream.get()->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(resource.data)),
                                               resource.size))) {
    return {};
  }
  // A known signature creates that decoder directly; otherwise the factory picks one from the
  // stream.
  const CLSID* known = DecoderForSignature(resource.data, resource.size);
  const bool opened =
      known ? SUCCEEDED(CoCreateInstance(*known, nullptr, CLSCTX_INPROC_SERVER, IID_IWICBitmapDecoder,
                                         PutVoid(decoder))) &&
                  SUCCEEDED(decoder.get()->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand))
            : SUCCEEDED(factory.get()->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                               decoder.put()));
  if (!opened || FAILED(decoder.get()->GetFrame(0, frame.put()))) return {};
  DecodeSize full;
  if (FAILED(frame.get()->GetSize(&full.width, &full.height))) return {};
  const PrescaleSize target = PrescaleSizeFor(full.width, full.height, scale);
  // A picture no larger than the band is left to the caller.
  if (!target.shrink) return {};
  // Blue, green, red: what a JPEG decodes to without a conversion. Other formats are left
  // to GDI+.
  WICPixelFormatGUID format = {};
  if (FAILED(frame.get()->GetPixelFormat(&format)) || format != GUID_WICPixelFormat24bppBGR) return {};
  const DecodeSize need = {static_cast<UINT>(target.width), static_cast<UINT>(target.height)};
  DecodeSize size = ChooseDecodeSize(full, need);
  ComPtr<ScalingSource> scaling;
  // Any of these falls back to the whole picture: no smaller size helps, the frame lacks the
  // interface, the closest size offered misses the need or exceeds the full size, or the pixel
  // format would change. Checking size against need keeps ShrinkByArea's input no smaller than its
  // output.
  if (size == full || FAILED(frame.get()->QueryInterface(kScalingSourceId, PutVoid(scaling))) ||
      FAILED(scaling.get()->GetClosestSize(&size.width, &size.height)) || size.width < need.width ||
      size.height < need.height || size.width > full.width || size.height > full.height ||
      FAILED(scaling.get()->GetClosestPixelFormat(&format)) || format != GUID_WICPixelFormat24bppBGR) {
    scaling.reset();  // the decoder does not scale (Wine's does not): the whole picture
    size = full;
  }
  // Rows padded to a multiple of 4 bytes: width 1001 takes 3003 bytes, stride 3004.
  const UINT stride = (size.width * 3 + 3) & ~3u;
  std::vector<uint8_t> pixels(static_cast<size_t>(stride) * size.height);
  const HRESULT copied =
      scaling ? scaling.get()->CopyPixels(nullptr, size.width, size.height, &format, WICBitmapTransformRotate0,
                                          stride, static_cast<UINT>(pixels.size()), pixels.data())
              : frame.get()->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data());
  if (FAILED(copied)) return {};
  const PixelRows rows = {pixels.data(), static_cast<ptrdiff_t>(stride), static_cast<int>(size.width),
                          static_cast<int>(size.height), 3};
  // An empty result from ShrinkByArea makes BitmapFromPixels return an empty image too.
  return BitmapFromPixels(ShrinkByArea(rows, target.width, target.height), target.width, target.height);
}

}  // namespace tarvendo
