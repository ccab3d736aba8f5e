// Pictures shrunk by area in memory, the size a decoder is asked to scale a picture to,
// and the picture band cut once for every control.
#include <gtest/gtest.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "app/handles.h"
#include "tests/ui_draw/test_support.h"
#include "ui/draw/assets.h"
#include "ui/draw/pixels.h"
#include "ui/draw/scaled_decode.h"

namespace tarvendo {

void PrintTo(const DecodeSize& size, std::ostream* os) { *os << size.width << "x" << size.height; }

namespace {

// A grey picture over caller-owned bytes (GDI+ reads them in place): `grey` gives the
// level of each pixel, alpha is opaque.
struct GreyPicture {
  std::vector<uint8_t> bytes;
  UniqueGpImage image;

  GreyPicture(int w, int h, bool rgb24, uint8_t (*grey)(int x, int y)) {
    const int step = rgb24 ? 3 : 4;
    const int stride = (w * step + 3) & ~3;
    bytes.assign(static_cast<size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* p = bytes.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * step;
        p[0] = p[1] = p[2] = grey(x, y);
        if (!rgb24) p[3] = 255;
      }
    }
    Gdiplus::GpBitmap* bitmap = nullptr;
    gp::GdipCreateBitmapFromScan0(w, h, stride, rgb24 ? PixelFormat24bppRGB : PixelFormat32bppARGB, bytes.data(),
                                  &bitmap);
    image = UniqueGpImage(bitmap);
  }
};

struct ShrinkCase {
  const char* name;
  int sw, sh;
  uint8_t (*grey)(int x, int y);
  int w, h;
  std::vector<uint8_t> expected;  // row by row; empty: every pixel is `expected` of the solid case
};

const ShrinkCase kShrinkCases[] = {
    {"checker_2x2_to_1_is_its_mean", 2, 2, [](int x, int y) -> uint8_t { return (x + y) % 2 ? 255 : 0; }, 1, 1,
     {128}},
    // Each output pixel covers one and a half source pixels: the middle one is shared.
    {"three_to_two_shares_the_middle", 3, 1, [](int x, int) -> uint8_t { return x == 1 ? 255 : 0; }, 2, 1,
     {85, 85}},
    // A sixfold shrink keeps a one-pixel line as a sixth of its brightness; sampling two
    // source pixels per output would step over it.
    {"thin_line_survives_a_sixfold_shrink", 12, 1, [](int x, int) -> uint8_t { return x == 8 ? 240 : 0; }, 2, 1,
     {0, 40}},
    // The last column covers what the division leaves: no dark or bright edge.
    {"uneven_division_keeps_a_flat_edge", 10, 7, [](int, int) -> uint8_t { return 200; }, 3, 3,
     {200, 200, 200, 200, 200, 200, 200, 200, 200}},
    {"same_size_is_a_copy", 3, 2, [](int x, int y) -> uint8_t { return static_cast<uint8_t>(x * 50 + y * 7); }, 3, 2,
     {0, 50, 100, 7, 57, 107}},
};

void PrintTo(const ShrinkCase&, std::ostream* os) { *os << "see name"; }

class ShrinkByAreaTable : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkByAreaTable, GivesTheMeanOfTheCoveredArea) {
  const ShrinkCase& c = GetParam();
  for (bool rgb24 : {false, true}) {
    SCOPED_TRACE(rgb24 ? "24-bit source" : "32-bit source");
    GreyPicture picture(c.sw, c.sh, rgb24, c.grey);
    ASSERT_TRUE(picture.image);
    const LockedPixels pixels(picture.image, rgb24);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels.bytesPerPixel(), rgb24 ? 3 : 4);
    const std::vector<uint32_t> out = ShrinkByArea(pixels, c.w, c.h);
    ASSERT_EQ(out.size(), c.expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
      const uint32_t p = out[i];
      EXPECT_EQ(p >> 24, 255u) << "pixel " << i;
      EXPECT_EQ(p & 0xFF, c.expected[i]) << "pixel " << i;
      EXPECT_EQ((p >> 8) & 0xFF, c.expected[i]) << "pixel " << i;
      EXPECT_EQ((p >> 16) & 0xFF, c.expected[i]) << "pixel " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShrinkByAreaTable, ::testing::ValuesIn(kShrinkCases),
                         [](const ::testing::TestParamInfo<ShrinkCase>& info) { return info.param.name; });

TEST(ShrinkByArea, RefusesSizesItCannotMake) {
  GreyPicture picture(4, 4, false, [](int, int) -> uint8_t { return 9; });
  const LockedPixels pixels(picture.image);
  ASSERT_TRUE(pixels);
  EXPECT_TRUE(ShrinkByArea(pixels, 5, 4).empty());
  EXPECT_TRUE(ShrinkByArea(pixels, 4, 0).empty());
  EXPECT_TRUE(ShrinkByArea(pixels, -1, 2).empty());
}

// Fine detail, as in a photograph: a bright column every third pixel of a 24-bit picture
// (what a decoded JPEG is). Shrunk to about a third, every pixel holds one column's worth
// and the result is an even grey; two samples per pixel would land on or between the
// columns and stripe it.
TEST(PrescaleBackground, AveragesFineDetailInsteadOfStripingIt) {
  GreyPicture picture(1792, 1104, true, [](int x, int) -> uint8_t { return x % 3 == 0 ? 255 : 0; });
  ASSERT_TRUE(picture.image);
  const UniqueGpImage scaled = PrescaleBackground(picture.image, 1.0);
  const LockedPixels made(scaled);
  ASSERT_TRUE(made);
  ASSERT_LT(made.width(), 700);
  int darkest = 255, brightest = 0;
  for (int y : {0, made.height() / 2, made.height() - 1}) {
    for (int x = 0; x < made.width(); ++x) {
      const int green = static_cast<int>((made.row(y)[x] >> 8) & 0xFF);
      darkest = std::min(darkest, green);
      brightest = std::max(brightest, green);
    }
  }
  EXPECT_GE(darkest, 80);
  EXPECT_LE(brightest, 90);
}

TEST(StillPictureBand, FollowsThePicturesPixelsNotItsAddress) {
  InstallerConfig config;
  InstallerApp app(GetModuleHandleW(nullptr), config);
  BackdropBand cache;
  UniqueGpImage picture = test::SolidPicture(600, 400, 0xFF204060);
  Gdiplus::GpBitmap* first = StillPictureBand(cache, picture, 360);
  ASSERT_TRUE(first);
  EXPECT_EQ(StillPictureBand(cache, picture, 360), first) << "the same picture is cut once";
  // The picture changes in place: the band must show the new one.
  picture = test::SolidPicture(600, 400, 0xFFC08020);
  Gdiplus::GpBitmap* second = StillPictureBand(cache, picture, 360);
  ASSERT_TRUE(second);
  Gdiplus::ARGB pixel = 0;
  ASSERT_EQ(gp::GdipBitmapGetPixel(second, 290, 180, &pixel), Gdiplus::Ok);
  EXPECT_EQ(pixel & 0xFFFFFF, 0xC08020u);
  // A shorter page cuts a shorter band.
  Gdiplus::GpBitmap* shorter = StillPictureBand(cache, picture, 345);
  ASSERT_TRUE(shorter);
  UINT h = 0;
  gp::GdipGetImageHeight(shorter, &h);
  EXPECT_EQ(h, 345u);
}

// A JPEG decoder scales by a half, a quarter or an eighth, rounding each side up; the
// smallest of those that still covers the band is asked for, else the whole picture.
TEST(ChooseDecodeSize, SmallestNativeScaleThatCoversTheBand) {
  struct Case {
    DecodeSize full, need, expected;
  } cases[] = {
      {{3840, 2160}, {592, 368}, {960, 540}},    // 4K for the band at 100 %: a quarter
      {{3840, 2160}, {960, 540}, {960, 540}},    // a quarter that just covers
      {{3840, 2160}, {888, 552}, {1920, 1080}},  // at 150 % a quarter is too short: a half
      {{1792, 1104}, {592, 368}, {896, 552}},    // the sample picture: a half
      {{1000, 700}, {592, 368}, {1000, 700}},    // a half would be too small: whole
      {{3841, 2161}, {481, 271}, {481, 271}},    // an eighth, rounded up, just covers
      {{3841, 2161}, {482, 271}, {961, 541}},    // one pixel more needs a quarter
      {{8000, 6000}, {900, 600}, {1000, 750}},
  };
  for (const Case& c : cases) {
    const DecodeSize chosen = ChooseDecodeSize(c.full, c.need);
    EXPECT_EQ(chosen, c.expected) << c.full.width << "x" << c.full.height << " for " << c.need.width << "x"
                                  << c.need.height;
  }
}

// The decoder is picked by the picture's own first bytes, not by its name or by asking
// every registered decoder; a signature cut short or unknown is left to the factory.
TEST(DecoderForSignature, JpegAndPngByTheirSignatureOnly) {
  const struct {
    std::vector<uint8_t> bytes;
    const CLSID* expected;
  } cases[] = {
      {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}, &CLSID_WICJpegDecoder},
      {{0xFF, 0xD8, 0xFF}, &CLSID_WICJpegDecoder},
      {{0xFF, 0xD8}, nullptr},                                          // cut short
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00}, &CLSID_WICPngDecoder},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, nullptr},              // cut short
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0B}, nullptr},        // one byte off
      {{'G', 'I', 'F', '8', '9', 'a'}, nullptr},
      {{'B', 'M', 0x36, 0x00}, nullptr},
      {{}, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecoderForSignature(c.bytes.data(), c.bytes.size()), c.expected) << c.bytes.size() << " bytes";
  }
  EXPECT_EQ(DecoderForSignature(nullptr, 8), nullptr);
}

// The route through the system's decoder makes the very picture the GDI+ route makes
// (under Wine both decode through the same codecs and shrink by area), for a JPEG and a
// 24-bit PNG, at every scale: channels, rows and size all in place.
TEST(DecodeScaledBackground, IsThePictureTheGdiplusRouteMakes) {
  const UniqueComSession com = StartCom();  // the system's decoder is a COM object
  InstallerConfig config;
  InstallerApp app(GetModuleHandleW(nullptr), config);
  for (int id : {211, test::kStripPictureId}) {
    for (double scale : {1.0, 1.5}) {
      SCOPED_TRACE(testing::Message() << "picture " << id << " at " << scale);
      const UniqueGpImage direct = DecodeScaledBackground(app.instance, id, scale);
      ASSERT_TRUE(direct);
      const UniqueGpImage viaGdiplus = PrescaleBackground(LoadImageResource(app.instance, id), scale);
      const LockedPixels a(direct), b(viaGdiplus);
      ASSERT_TRUE(a);
      ASSERT_TRUE(b);
      ASSERT_EQ(a.width(), b.width());
      ASSERT_EQ(a.height(), b.height());
      size_t differing = 0;
      for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) differing += a.row(y)[x] != b.row(y)[x];
      }
      EXPECT_EQ(differing, 0u);
    }
  }
  // A picture no larger than the band is kept whole, and a file that is no picture fails:
  // both are left to the GDI+ route.
  EXPECT_FALSE(DecodeScaledBackground(app.instance, 211, 3.5));
  EXPECT_FALSE(DecodeScaledBackground(app.instance, test::kNotAPictureId, 1.0));
}

}  // namespace
}  // namespace tarvendo
