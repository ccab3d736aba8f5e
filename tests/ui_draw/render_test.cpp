// Frames and owner-drawn controls painted into memory, checked by their pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/ui_draw/test_support.h"
#include "ui/draw/assets.h"
#include "ui/draw/colors.h"
#include "ui/draw/crossfade.h"
#include "ui/draw/draw.h"
#include "ui/window/frame.h"
#include "ui/window/main_window.h"
#include "ui/pages/widgets.h"

namespace tarvendo {
namespace {

using test::ColourDistance;
using test::DibCanvas;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBorder = RGB(0xBE, 0xD2, 0xEC);
constexpr COLORREF kFiller = RGB(0xFA, 0xFC, 0xFF);
constexpr COLORREF kPicture = RGB(0x20, 0x40, 0x80);
constexpr Gdiplus::ARGB kPictureArgb = 0xFF204080;

// #E2F1FF at alpha a over white.
COLORREF LightBlueOverWhite(int alpha) {
  const double a = alpha / 255.0;
  return RGB(static_cast<int>(255 - 29 * a + 0.5), static_cast<int>(255 - 14 * a + 0.5), 255);
}

double Brightness(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); }

struct FrameTest : ::testing::TestWithParam<int> {
  InstallerConfig config;
  InstallerApp app{GetModuleHandleW(nullptr), config};

  void SetUp() override { test::SetDpi(app, GetParam()); }

  void UsePictures(std::initializer_list<OwnedImage> pictures) {
    app.pictures.backgrounds.clear();
    for (const OwnedImage& p : pictures) app.pictures.backgrounds.push_back(p);
    app.pictures.backgroundImage = &app.pictures.backgrounds.front();
  }

  // A frame of w x h DIPs painted by `draw`, as PaintFrame composes it.
  std::unique_ptr<DibCanvas> Frame(int w, int h, const PagePainter& draw) {
    auto canvas = std::make_unique<DibCanvas>(Px(app, w), Px(app, h));
    ComposeFrame(app, canvas->dc(), canvas->width(), canvas->height(), draw);
    return canvas;
  }
  std::unique_ptr<DibCanvas> Backdrop(int w, int h) {
    return Frame(w, h, [this](DrawContext& ctx, int lw, int lh) {
      DrawBackdrop(ctx, app, static_cast<float>(lw), static_cast<float>(lh));
      EXPECT_EQ(ctx.status, Gdiplus::Ok);
    });
  }
  COLORREF At(const DibCanvas& c, double x, double y) { return c.Pixel(Px(app, x), Px(app, y)); }
};

TEST_P(FrameTest, BackdropWithoutPictureIsWhiteWithLightBlueShapesAndBorder) {
  auto frame = Backdrop(580, 360);
  EXPECT_EQ(At(*frame, 300, 300), kWhite);  // clear of every shape
  EXPECT_EQ(At(*frame, 300, 20), kWhite);
  EXPECT_LE(ColourDistance(At(*frame, 63, 145), LightBlueOverWhite(0x52)), 2);  // ellipse 1
  EXPECT_LE(ColourDistance(At(*frame, 87, 301), LightBlueOverWhite(0x2E)), 2);  // ellipse 2
  EXPECT_LE(ColourDistance(At(*frame, 580 - 74, 294), LightBlueOverWhite(0x1E)), 2);  // ellipse 5, from W
  // The border: left and right edge columns, rounded away at the corner.
  // The 1-DIP border at x = 0.5 lands in the first two columns; at 96 DPI the right-hand
  // line straddles the last pixel's edge, so it is checked at 144 DPI only.
  EXPECT_LE(std::min(ColourDistance(frame->Pixel(0, Px(app, 300)), kBorder),
                     ColourDistance(frame->Pixel(1, Px(app, 300)), kBorder)),
            12);
  if (GetParam() > 96) {
    EXPECT_LE(ColourDistance(frame->Pixel(frame->width() - 1, Px(app, 300)), kBorder), 12);
  }
  EXPECT_LE(ColourDistance(frame->Pixel(0, 0), kWhite), 2);
}

TEST_P(FrameTest, PictureFillsTheTop360DipsAndTheFillerTheRest) {
  UsePictures({test::SolidPicture(1160, 720, kPictureArgb)});
  auto frame = Backdrop(580, 470);
  for (double y : {10.0, 200.0, 358.0}) {
    EXPECT_LE(ColourDistance(At(*frame, 290, y), kPicture), 2) << y;
  }
  EXPECT_LE(ColourDistance(At(*frame, 63, 145), kPicture), 2);  // no decoration over a picture
  for (double y : {362.0, 420.0, 466.0}) {
    EXPECT_EQ(At(*frame, 290, y), kFiller) << y;
  }
  EXPECT_LE(std::min(ColourDistance(frame->Pixel(0, Px(app, 420)), kBorder),
                     ColourDistance(frame->Pixel(1, Px(app, 420)), kBorder)),
            12);
}

TEST_P(FrameTest, CrossFadeShowsTheOutgoingPictureAtTheStartAndTheIncomingOneAtFullSizeAtTheEnd) {
  // Same aspect as the 580 x 260 band, so nothing is cropped: B's green edge sits at 58 DIPs.
  constexpr COLORREF kRed = RGB(0xC0, 0x30, 0x20), kGreen = RGB(0x20, 0xA0, 0x40), kBlue = RGB(0x20, 0x40, 0xC0);
  UsePictures({test::SolidPicture(1160, 520, 0xFFC03020), test::SplitPicture(1160, 520, 116, 0xFF20A040, 0xFF2040C0)});
  app.pictures.currentBackground = 0;
  app.pictures.nextBackground = 1;
  app.pictures.transitionActive = true;
  auto band = [this] {
    return Frame(580, 260, [this](DrawContext& ctx, int w, int) { DrawBackground(ctx, app, static_cast<float>(w), 260); });
  };

  app.pictures.transitionElapsed = 0;
  auto start = band();
  for (double x : {20.0, 55.0, 300.0, 570.0}) EXPECT_LE(ColourDistance(At(*start, x, 130), kRed), 2) << x;

  app.pictures.transitionElapsed = kCrossFadeMs;
  auto end = band();
  // At 102 % the edge would sit near 53 DIPs; at 100 % it is at 58.
  for (double x : {20.0, 55.0, 56.5}) EXPECT_LE(ColourDistance(At(*end, x, 130), kGreen), 3) << x;
  for (double x : {60.0, 300.0, 570.0}) EXPECT_LE(ColourDistance(At(*end, x, 130), kBlue), 3) << x;

  // Half way (easing 0.5) both are seen half and the incoming one is 101 %: its edge near 55.6.
  app.pictures.transitionElapsed = kCrossFadeMs / 2;
  auto middle = band();
  EXPECT_LE(ColourDistance(At(*middle, 300, 130), BlendColor(kRed, kBlue, 0.5)), 4);
  EXPECT_LE(ColourDistance(At(*middle, 50, 130), BlendColor(kRed, kGreen, 0.5)), 4);
  EXPECT_LE(ColourDistance(At(*middle, 57.5, 130), BlendColor(kRed, kBlue, 0.5)), 6);

  // No fade running: the current picture alone.
  app.pictures.transitionActive = false;
  auto still = band();
  EXPECT_LE(ColourDistance(At(*still, 300, 130), kRed), 2);
}

TEST_P(FrameTest, ComposedCrossFadeLooksLikeTheLayeredGdiplusOne) {
  // Real pictures, pre-scaled as LoadAssets keeps them.
  const OwnedImage from = PrescaleBackground(LoadImageResource(app.instance, 212), app.window.scale);
  const OwnedImage to = PrescaleBackground(LoadImageResource(app.instance, 213), app.window.scale);
  ASSERT_TRUE(from);
  ASSERT_TRUE(to);
  for (int elapsed : {0, 240, 425, 600, kCrossFadeMs}) {
    const double e = CrossFadeEasing(elapsed);
    bool composed = false;
    auto fast = Frame(580, 260, [&](DrawContext& ctx, int w, int h) {
      composed = ComposeCrossFade(ctx, from, to, static_cast<float>(w), static_cast<float>(h), e);
    });
    ASSERT_TRUE(composed);
    auto reference = Frame(580, 260, [&](DrawContext& ctx, int w, int h) {
      DrawCrossFadeLayers(ctx, from, to, static_cast<float>(w), static_cast<float>(h), e);
    });
    // Away from the outermost pixel rows and columns, where GDI+ softens the image edge.
    long long total = 0;
    int worst = 0, count = 0;
    for (int y = 2; y < fast->height() - 2; y += 3) {
      for (int x = 2; x < fast->width() - 2; x += 3) {
        const int d = ColourDistance(fast->Pixel(x, y), reference->Pixel(x, y));
        total += d;
        worst = std::max(worst, d);
        ++count;
      }
    }
    // Rounding of the two blends differs by a level or two; a misplaced layer shows 15 and more.
    EXPECT_LT(static_cast<double>(total) / count, 2.0) << "elapsed " << elapsed;
    EXPECT_LE(worst, 5) << "elapsed " << elapsed;
  }
}

TEST_P(FrameTest, ComposedCrossFadeRefusesTransformsItCannotCopyToWholePixels) {
  const OwnedImage a = test::SolidPicture(1160, 520, 0xFFC03020);
  const OwnedImage b = test::SolidPicture(1160, 520, 0xFF2040C0);
  auto frame = Frame(580, 260, [&](DrawContext& ctx, int, int) {
    gp::GdipTranslateWorldTransform(ctx.graphics, 0.25f, 0, Gdiplus::MatrixOrderAppend);
    EXPECT_FALSE(ComposeCrossFade(ctx, a, b, 580, 260, 0.5));
    gp::GdipResetWorldTransform(ctx.graphics);
    gp::GdipRotateWorldTransform(ctx.graphics, 10, Gdiplus::MatrixOrderAppend);
    EXPECT_FALSE(ComposeCrossFade(ctx, a, b, 580, 260, 0.5));
  });
  EXPECT_EQ(frame->Pixel(10, 10), kWhite);  // nothing drawn by the refusals
}

TEST_P(FrameTest, LogoPrefersTheIconThenTheImageThenThePlaceholder) {
  InstallerConfig settings;
  InstallerApp withLogo(GetModuleHandleW(nullptr), settings);
  test::SetDpi(withLogo, GetParam());
  LoadAssets(withLogo);
  ASSERT_NE(withLogo.pictures.logoIcon.get(), nullptr);
  // A product whose logo has a picture but no icon: both at hand here, to draw in turn.
  withLogo.pictures.logoImage = LoadImageResource(withLogo.instance, kLogoResourceId);
  ASSERT_TRUE(withLogo.pictures.logoImage);
  withLogo.pictures.backgroundImage = nullptr;  // white behind the logo
  auto draw = [&withLogo](DrawContext& ctx, int w, int) { DrawLogo(ctx, withLogo, w); };
  const int x = 290, top = 54;  // box 258..322 x 54..118
  auto colourAt = [&](const DibCanvas& c, double dx, double dy) {
    return c.Pixel(Px(withLogo, x + dx), Px(withLogo, top + dy));
  };
  // The product logo runs from violet at the top to cyan at the bottom; the placeholder is blue.
  auto isViolet = [](COLORREF c) { return GetRValue(c) > 0x70 && GetBValue(c) > 0xE0 && GetGValue(c) < 0x80; };
  auto isCyan = [](COLORREF c) { return GetRValue(c) < 0x50 && GetGValue(c) > 0xB0 && GetBValue(c) > 0xE0; };

  std::unique_ptr<DibCanvas> icon;
  {
    auto canvas = std::make_unique<DibCanvas>(Px(withLogo, 580), Px(withLogo, 200));
    ComposeFrame(withLogo, canvas->dc(), canvas->width(), canvas->height(), draw);
    icon = std::move(canvas);
  }
  EXPECT_TRUE(isViolet(colourAt(*icon, 0, 3))) << std::hex << colourAt(*icon, 0, 3);
  EXPECT_TRUE(isCyan(colourAt(*icon, -22, 54))) << std::hex << colourAt(*icon, -22, 54);
  EXPECT_EQ(colourAt(*icon, 0, 70), kWhite);  // below the 64-DIP box

  HICON saved = withLogo.pictures.logoIcon.release();
  auto image = std::make_unique<DibCanvas>(Px(withLogo, 580), Px(withLogo, 200));
  ComposeFrame(withLogo, image->dc(), image->width(), image->height(), draw);
  EXPECT_TRUE(isViolet(colourAt(*image, 0, 3))) << std::hex << colourAt(*image, 0, 3);
  EXPECT_TRUE(isCyan(colourAt(*image, -22, 54))) << std::hex << colourAt(*image, -22, 54);

  withLogo.pictures.logoImage.reset();
  auto placeholder = std::make_unique<DibCanvas>(Px(withLogo, 580), Px(withLogo, 200));
  ComposeFrame(withLogo, placeholder->dc(), placeholder->width(), placeholder->height(), draw);
  // Gradient #41B3FF (top left) to #1677FF (bottom right), no violet anywhere.
  EXPECT_LE(ColourDistance(colourAt(*placeholder, -26, 60), RGB(0x2C, 0x95, 0xFF)), 24);
  EXPECT_FALSE(isViolet(colourAt(*placeholder, 0, 3)));
  withLogo.pictures.logoIcon.reset(saved);
}

INSTANTIATE_TEST_SUITE_P(Dpi, FrameTest, ::testing::Values(96, 144));

// Owner-drawn controls on a stand-in main window, painted through PaintControl.
struct ControlPaintTest : ::testing::TestWithParam<int> {
  InstallerConfig config;
  InstallerApp app{GetModuleHandleW(nullptr), config};
  std::unique_ptr<test::ParentWindow> parent;

  void SetUp() override {
    test::SetDpi(app, GetParam());
    app.pictures.backgrounds.push_back(test::SolidPicture(1160, 720, kPictureArgb));
    app.pictures.backgroundImage = &app.pictures.backgrounds.front();
    CreateFonts(app);
    parent = std::make_unique<test::ParentWindow>(app);
    ASSERT_NE(parent->hwnd(), nullptr);
    CreateControls(app);
    CreateResultButtons(app);
  }

  std::unique_ptr<DibCanvas> Paint(HWND control, UINT state) {
    RECT rc;
    GetClientRect(control, &rc);
    auto canvas = std::make_unique<DibCanvas>(rc.right, rc.bottom);
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = state;
    item.hwndItem = control;
    item.hDC = canvas->dc();
    item.rcItem = rc;
    PaintControl(app, item);
    return canvas;
  }
};

TEST_P(ControlPaintTest, InstallFaceFollowsTheAccentBrightensOnHoverAndDarkensWhenPressed) {
  const int w = Px(app, 320), h = Px(app, 75);
  const POINT top = {Px(app, 20), Px(app, 8)};
  const POINT bottom = {Px(app, 20), h - Px(app, 17)};

  app.window.accent = RGB(0x16, 0x77, 0xFF);
  auto blue = Paint(app.welcome.installButton, 0);
  ASSERT_EQ(blue->width(), w);
  // The picture shows around the floating face.
  EXPECT_LE(ColourDistance(blue->Pixel(0, 0), kPicture), 3);
  EXPECT_LE(ColourDistance(blue->Pixel(0, h - 1), kPicture), 3);
  // Light cyan-blue at the top, deep blue at the bottom.
  const COLORREF blueTop = blue->Pixel(top.x, top.y), blueBottom = blue->Pixel(bottom.x, bottom.y);
  EXPECT_GT(GetGValue(blueTop), GetGValue(blueBottom) + 40);
  EXPECT_GT(GetBValue(blueBottom), 200);
  // The caption is drawn in the button-text colour (white).
  int whitePixels = 0;
  for (int y = h / 4; y < h * 3 / 4; ++y) {
    for (int x = w / 4; x < w * 3 / 4; ++x) whitePixels += ColourDistance(blue->Pixel(x, y), kWhite) < 16;
  }
  EXPECT_GT(whitePixels, 40 * GetParam() / 96);

  app.window.accent = RGB(0xE0, 0x30, 0x30);
  auto red = Paint(app.welcome.installButton, 0);
  EXPECT_GT(GetRValue(red->Pixel(bottom.x, bottom.y)), GetRValue(blueBottom) + 30);
  EXPECT_GT(GetRValue(red->Pixel(top.x, top.y)), GetRValue(blueTop) + 20);

  app.window.accent = RGB(0x16, 0x77, 0xFF);
  app.welcome.installHover = true;
  auto hover = Paint(app.welcome.installButton, 0);
  EXPECT_GT(Brightness(hover->Pixel(top.x, top.y)), Brightness(blueTop) + 8);
  EXPECT_GT(Brightness(hover->Pixel(bottom.x, bottom.y)), Brightness(blueBottom) + 8);

  app.welcome.installHover = true;  // pressed wins over hover
  auto pressed = Paint(app.welcome.installButton, ODS_SELECTED);
  EXPECT_LT(Brightness(pressed->Pixel(top.x, top.y)), Brightness(blueTop) - 8);
  EXPECT_LT(Brightness(pressed->Pixel(bottom.x, bottom.y)), Brightness(blueBottom) - 8);
}

TEST_P(ControlPaintTest, ButtonFacesInEveryState) {
  struct Case {
    test::ControlOf control;
    UINT state;
    double x, y;  // DIPs inside the control, clear of the caption
    COLORREF expected;
  } cases[] = {
      {test::OnWelcome<&WelcomePage::browseButton>, 0, 4, 12, RGB(255, 255, 255)},
      {test::OnWelcome<&WelcomePage::browseButton>, ODS_SELECTED, 4, 12, RGB(0xE8, 0xF4, 0xFF)},
      {test::OnWelcome<&WelcomePage::hideButton>, 0, 6, 12, RGB(0xF6, 0xF6, 0xF6)},
      {test::OnWelcome<&WelcomePage::hideButton>, ODS_HOTLIGHT, 6, 12, RGB(0xFA, 0xFA, 0xFA)},
      {test::OnWelcome<&WelcomePage::hideButton>, ODS_SELECTED | ODS_HOTLIGHT, 6, 12, RGB(0xE8, 0xE8, 0xE8)},
      {test::OnResult<&ResultPage::launchButton>, 0, 10, 22, RGB(0x16, 0x77, 0xFF)},
      {test::OnResult<&ResultPage::launchButton>, ODS_HOTLIGHT, 10, 22, RGB(0x40, 0x9E, 0xFF)},
      {test::OnResult<&ResultPage::launchButton>, ODS_SELECTED | ODS_HOTLIGHT, 10, 22, RGB(0x09, 0x58, 0xD9)},
      {test::OnResult<&ResultPage::openFolderButton>, 0, 10, 22, RGB(0xF5, 0xF8, 0xFF)},
      {test::OnResult<&ResultPage::openFolderButton>, ODS_HOTLIGHT, 10, 22, RGB(0xE8, 0xF4, 0xFF)},
      {test::OnResult<&ResultPage::launchButton>, 0, 0, 0, kPicture},  // the picture shows in the corners
  };
  for (const Case& c : cases) {
    HWND control = c.control(app);
    ASSERT_NE(control, nullptr);
    auto canvas = Paint(control, c.state);
    EXPECT_LE(ColourDistance(canvas->Pixel(Px(app, c.x), Px(app, c.y)), c.expected), 2)
        << "control " << GetDlgCtrlID(control) << " state " << c.state;
  }
}

TEST_P(ControlPaintTest, CloseIsATextButtonThatTurnsBlueWhenHot) {
  const RECT all = {0, 0, Px(app, 120), Px(app, 28)};
  auto count = [&all](const DibCanvas& c, COLORREF colour) {
    int n = 0;
    for (int y = all.top; y < all.bottom; ++y) {
      for (int x = all.left; x < all.right; ++x) n += ColourDistance(c.Pixel(x, y), colour) <= 8;
    }
    return n;
  };
  auto normal = Paint(app.result.closeButton, 0);
  auto hot = Paint(app.result.closeButton, ODS_HOTLIGHT);
  EXPECT_GT(count(*normal, RGB(0x72, 0x72, 0x72)), 5);
  EXPECT_EQ(count(*normal, RGB(0x16, 0x77, 0xFF)), 0);
  EXPECT_GT(count(*hot, RGB(0x16, 0x77, 0xFF)), 5);
}

TEST_P(ControlPaintTest, LinkAndToggleDrawWhiteTextOverThePicture) {
  const int h = Px(app, 22);
  auto link = Paint(app.welcome.licenseLink, 0);
  // Hand-drawn underline from the left edge to the end of the text, then the picture.
  EXPECT_EQ(link->Pixel(0, h - 4), kWhite);
  EXPECT_EQ(link->Pixel(Px(app, 10), h - 4), kWhite);
  EXPECT_LE(ColourDistance(link->Pixel(link->width() - 1, h - 4), kPicture), 3);
  EXPECT_LE(ColourDistance(link->Pixel(link->width() - 1, 1), kPicture), 3);
  auto hot = Paint(app.welcome.licenseLink, ODS_HOTLIGHT);
  EXPECT_EQ(hot->Pixel(0, h - 4), RGB(0xE8, 0xF4, 0xFF));

  // The toggle's text is right-aligned: white near the right edge, picture at the left.
  auto toggle = Paint(app.welcome.customButton, 0);
  int whiteLeft = 0, whiteRight = 0;
  for (int y = 0; y < toggle->height(); ++y) {
    for (int x = 0; x < toggle->width(); ++x) {
      const bool white = ColourDistance(toggle->Pixel(x, y), kWhite) < 40;
      (x < Px(app, 6) ? whiteLeft : whiteRight) += white;
    }
  }
  EXPECT_EQ(whiteLeft, 0);
  EXPECT_GT(whiteRight, 10);
}

TEST_P(ControlPaintTest, InstallButtonTracksTheHoverThroughItsSubclass) {
  HWND button = app.welcome.installButton;
  EXPECT_EQ(SendMessageW(button, WM_ERASEBKGND, 0, 0), 1);
  EXPECT_EQ(SendMessageW(button, WM_ERASEBKGND, 0, 0), 1);
  EXPECT_FALSE(app.welcome.installHover);
  SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(app.welcome.installHover);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  EXPECT_EQ(SendMessageW(button, WM_SETCURSOR, reinterpret_cast<WPARAM>(button), HTCLIENT), TRUE);
  SendMessageW(button, WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(app.welcome.installHover);
  EXPECT_FALSE(app.welcome.installTracking);
  // Other buttons keep no hover state of their own.
  SendMessageW(app.welcome.customButton, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_FALSE(app.welcome.installHover);
  EXPECT_EQ(SendMessageW(app.welcome.customButton, WM_ERASEBKGND, 0, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(Dpi, ControlPaintTest, ::testing::Values(96, 144));

TEST(InstallFace, FollowsTheAccentWithPressedAndHoverShades) {
  const COLORREF accent = RGB(0x16, 0x77, 0xFF);
  const InstallFaceColours normal = InstallFace(accent, false, false);
  EXPECT_EQ(normal.top, RGB(11, 192, 255));  // 80 % toward #08D2FF
  EXPECT_EQ(normal.bottom, RGB(7, 85, 252));  // 70 % toward #0046FA
  const InstallFaceColours pressed = InstallFace(accent, true, true);
  EXPECT_EQ(pressed.top, BlendColor(normal.top, RGB(0x00, 0x14, 0x64), 0.1));
  EXPECT_EQ(pressed.bottom, BlendColor(normal.bottom, RGB(0x00, 0x14, 0x64), 0.1));
  const InstallFaceColours hover = InstallFace(accent, false, true);
  EXPECT_EQ(hover.top, BlendColor(normal.top, RGB(0xDC, 0xFA, 0xFF), 0.12));
  EXPECT_EQ(hover.bottom, BlendColor(normal.bottom, RGB(0x96, 0xE1, 0xFF), 0.12));
}

}  // namespace
}  // namespace tarvendo
