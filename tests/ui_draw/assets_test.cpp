// Pictures from resources, the sampled strip and the palette that LoadAssets settles on.
#include <gtest/gtest.h>

#include "tests/ui_draw/test_support.h"
#include "ui/draw/assets.h"
#include "ui/draw/colors.h"
#include "ui/draw/crossfade.h"
#include "ui/draw/draw.h"
#include "ui/window/frame.h"

namespace tarvendo {
namespace {

using test::kNotAPictureId;
using test::kStripPictureId;

constexpr COLORREF kStripGreen = RGB(0x2E, 0x8B, 0x57);
constexpr COLORREF kOutsideRed = RGB(0xC0, 0x30, 0x20);
constexpr COLORREF kFallback = RGB(0x16, 0x77, 0xFF);

UINT ImageWidth(const OwnedImage& image) {
  UINT w = 0;
  gp::GdipGetImageWidth(image.native, &w);
  return w;
}

struct AssetsTest : ::testing::Test {
  InstallerConfig config;
  InstallerApp app{GetModuleHandleW(nullptr), config};

  void UsePicture(OwnedImage image) {
    app.pictures.backgrounds.clear();
    app.pictures.backgrounds.push_back(std::move(image));
    app.pictures.backgroundImage = &app.pictures.backgrounds.front();
  }
};

TEST_F(AssetsTest, LoadImageResourceDecodesPicturesAndRefusesTheRest) {
  OwnedImage jpeg = LoadImageResource(app.instance, 211);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(ImageWidth(jpeg), 1792u);
  UINT h = 0;
  gp::GdipGetImageHeight(jpeg.native, &h);
  EXPECT_EQ(h, 1104u);
  EXPECT_TRUE(LoadImageResource(app.instance, kStripPictureId));
  EXPECT_TRUE(LoadImageResource(app.instance, 202));  // the logo, an .ico
  EXPECT_FALSE(LoadImageResource(app.instance, kNotAPictureId));
  EXPECT_FALSE(LoadImageResource(app.instance, 299));
}

TEST_F(AssetsTest, SampleBackgroundColorAveragesTheStripAfterTheCoverCrop) {
  // 1160 x 720 has the band's aspect: the strip (170, 210, 280 x 44) lies inside the green block.
  OwnedImage strip = LoadImageResource(app.instance, kStripPictureId);
  ASSERT_TRUE(strip);
  UsePicture(std::move(strip));
  EXPECT_EQ(SampleBackgroundColor(app, 170, 210, 280, 44), kStripGreen);
  EXPECT_EQ(SampleBackgroundColor(app, 0, 0, 100, 100), kOutsideRed);
  // Coordinates past the band are clamped onto its last column and row.
  EXPECT_EQ(SampleBackgroundColor(app, 700, 500, 30, 30), kOutsideRed);

  // A wider picture loses equal strips left and right: a 1440-wide picture whose left
  // 140 + 2 * 286 pixels are blue puts the blue/red edge at x = 286 of the band.
  UsePicture(test::SplitPicture(1440, 720, 140 + 2 * 286, 0xFF2040C0, 0xFFC03020));
  EXPECT_EQ(SampleBackgroundColor(app, 200, 100, 80, 40), RGB(0x20, 0x40, 0xC0));
  EXPECT_EQ(SampleBackgroundColor(app, 300, 100, 80, 40), kOutsideRed);
  // Half of the grid on each side: 5 blue and 5 red columns.
  EXPECT_EQ(SampleBackgroundColor(app, 250, 100, 80, 8), RGB((0x20 + 0xC0) / 2, (0x40 + 0x30) / 2, (0xC0 + 0x20) / 2));
}

TEST_F(AssetsTest, SampleBackgroundColorWithoutPictureIsWhite) {
  EXPECT_EQ(SampleBackgroundColor(app, 170, 210, 280, 44), RGB(255, 255, 255));
}

TEST_F(AssetsTest, PrescaleKeepsAspectAndCoversTheZoomedBand) {
  OwnedImage big = LoadImageResource(app.instance, 211);
  ASSERT_TRUE(big);
  OwnedImage scaled = PrescaleBackground(big, 1.5);
  const UINT w = ImageWidth(scaled);
  UINT h = 0;
  gp::GdipGetImageHeight(scaled.native, &h);
  EXPECT_GE(w, 888u);  // 580 * 1.5 * 1.02
  EXPECT_GE(h, 551u);  // 360 * 1.5 * 1.02
  EXPECT_LT(w, 1792u);
  EXPECT_NEAR(static_cast<double>(w) / h, 1792.0 / 1104, 0.005);
  // Small pictures stay as they are.
  OwnedImage small = test::SolidPicture(400, 300, 0xFF336699);
  EXPECT_EQ(ImageWidth(PrescaleBackground(small, 1.0)), 400u);
}

struct AccentCase {
  const wchar_t* setting;
  std::vector<int32_t> pictures;
  HMODULE module;  // null: the test program with its pictures
  COLORREF expected;
};

TEST_F(AssetsTest, AccentIsDerivedOnlyWhenUnset) {
  HMODULE noPictures = GetModuleHandleW(L"kernel32.dll");
  const COLORREF derivedGreen = DeriveAccent(kStripGreen);
  ASSERT_NE(derivedGreen, kFallback);
  const AccentCase cases[] = {
      {L"", {kStripPictureId}, nullptr, derivedGreen},
      {L" #2563eb ", {kStripPictureId}, nullptr, derivedGreen},  // the old default counts as unset
      {L"#FFFFFF", {kStripPictureId}, nullptr, derivedGreen},
      {L"#123456", {kStripPictureId}, nullptr, RGB(0x12, 0x34, 0x56)},
      {L"", {}, noPictures, kFallback},  // nothing to sample: white, which maps to the standard blue
      {L"#A0B0C0", {}, noPictures, RGB(0xA0, 0xB0, 0xC0)},
  };
  for (const AccentCase& c : cases) {
    InstallerConfig settings;
    settings.accentColor = c.setting;
    settings.buttonTextColor = L"#102030";
    settings.backgroundResourceIds = c.pictures;
    InstallerApp subject(c.module ? c.module : GetModuleHandleW(nullptr), settings);
    LoadAssets(subject);
    EXPECT_EQ(subject.window.accent, c.expected)
        << "accent setting '" << std::string(c.setting, c.setting + wcslen(c.setting)) << "'";
    EXPECT_EQ(subject.window.buttonText, RGB(0x10, 0x20, 0x30));
  }
}

TEST_F(AssetsTest, BackgroundsFollowTheListAndFallBackToTheBuiltInPicture) {
  struct Case {
    std::vector<int32_t> ids;
    size_t expectedCount;
    UINT firstWidthAtScaleOne;  // after pre-scaling to 592 x 368 (580 x 360 plus 2 %)
  } cases[] = {
      {{212, 299, kNotAPictureId, 213}, 2, 0},      // failures are skipped silently
      {{}, 1, 0},                                   // built-in 211
      {{299, kNotAPictureId}, 1, 0},                // nothing decoded: built-in 211
      {{kStripPictureId, 211, 212, 213}, 4, 593},  // 1160 x 720 scaled by 368/720
  };
  for (const Case& c : cases) {
    InstallerConfig settings;
    settings.backgroundResourceIds = c.ids;
    InstallerApp subject(GetModuleHandleW(nullptr), settings);
    LoadAssets(subject);
    ASSERT_EQ(subject.pictures.backgrounds.size(), c.expectedCount);
    EXPECT_EQ(subject.pictures.backgroundImage, &subject.pictures.backgrounds.front());
    EXPECT_EQ(subject.pictures.currentBackground, 0u);
    EXPECT_EQ(subject.pictures.nextBackground, 0u);
    if (c.firstWidthAtScaleOne) {
      EXPECT_EQ(ImageWidth(subject.pictures.backgrounds.front()), c.firstWidthAtScaleOne);
    }
  }
}

TEST_F(AssetsTest, LogoIconComesFromItsResourceAndThePictureOnlyWithoutIt) {
  LoadAssets(app);
  ASSERT_NE(app.pictures.logoIcon.get(), nullptr);
  EXPECT_FALSE(app.pictures.logoImage) << "the icon is what is drawn: the picture is not decoded";
  ICONINFO info = {};
  ASSERT_TRUE(GetIconInfo(app.pictures.logoIcon.get(), &info));
  BITMAP bm = {};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 128);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);

  InstallerApp bare(GetModuleHandleW(L"kernel32.dll"), config);
  LoadAssets(bare);
  EXPECT_FALSE(bare.pictures.logoImage);
  EXPECT_EQ(bare.pictures.logoIcon.get(), nullptr);
  EXPECT_TRUE(bare.pictures.backgrounds.empty());
  EXPECT_EQ(bare.pictures.backgroundImage, nullptr);
}

}  // namespace
}  // namespace tarvendo
