// The page drawers, checked on the pixels of composed frames.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdlib>
#include <string>

#include "app/localization.h"
#include "tests/ui_window/frame_probe.h"
#include "tests/ui_window/harness.h"
#include "ui/pages/pages.h"
#include "ui/pages/welcome_layout.h"
#include "ui/pages/widgets.h"
#include "ui/window/window_rules.h"

namespace tarvendo::test {
namespace {

RECT PxRect(const InstallerApp& app, double l, double t, double r, double b) {
  return {Px(app, l), Px(app, t), Px(app, r), Px(app, b)};
}

bool IsBarFill(COLORREF c) {  // the violet gradient, not the pale track
  return GetRValue(c) >= 0x70 && GetRValue(c) <= 0xA8 && GetGValue(c) <= 0x60 && GetBValue(c) >= 0xD8;
}
bool IsWhiteInk(COLORREF c) { return GetRValue(c) > 0xC0 && GetGValue(c) > 0xC0 && GetBValue(c) > 0xC0; }
bool IsGreyInk(COLORREF c) { return Luminance(c) < 170; }

void EnterProgressPage(TestWindow& t) {
  t.Command(ID_INSTALL);
  t.HoldWorker();
  ASSERT_EQ(t.app->page, Page::Progress);
}

struct BarCase {
  int dpi;
  int percent;
  const wchar_t* text;
  double fillDips;
};
// Test names carry the case; ctest shows no raw bytes.
void PrintTo(const BarCase&, std::ostream* os) { *os << "see name"; }

class ProgressBar : public ::testing::TestWithParam<BarCase> {};

TEST_P(ProgressBar, LengthAndPercentText) {
  const BarCase& c = GetParam();
  TestWindow t;
  ASSERT_TRUE(t.Create(0, c.dpi));
  InstallerApp& app = *t.app;
  ASSERT_NO_FATAL_FAILURE(EnterProgressPage(t));
  t.Progress(c.percent, L"Extracting");
  const Frame frame = RenderFrame(app);

  int fill = 0;
  const int row = Px(app, 283);
  for (int x = Px(app, 40); x < Px(app, 400); ++x) fill += IsBarFill(frame.At(x, row)) ? 1 : 0;
  if (c.fillDips == 0) {
    EXPECT_EQ(fill, 0);
  } else {
    EXPECT_NEAR(fill / app.window.scale, c.fillDips, 2.0);
  }
  // Nothing of the fill beyond the track's right end.
  EXPECT_FALSE(IsBarFill(frame.At(Px(app, 396), row)));

  const RECT box = PxRect(app, 401, 270, 449, 296);
  const Frame expected = RenderText(Font(app, FontRole::Body), c.text, box.right - box.left, box.bottom - box.top,
                                    RGB(0x18, 0x18, 0x18), DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  const std::vector<bool> drawn = InkMask(frame, box, 128);
  const std::vector<bool> reference = InkMask(expected, {0, 0, expected.width, expected.height}, 128);
  ASSERT_EQ(drawn.size(), reference.size());
  int differing = 0, ink = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    differing += drawn[i] != reference[i] ? 1 : 0;
    ink += reference[i] ? 1 : 0;
  }
  EXPECT_GT(ink, 10);
  EXPECT_LE(differing, 3) << "percent text is not " << std::string(c.text, c.text + wcslen(c.text));
}

INSTANTIATE_TEST_SUITE_P(Percent, ProgressBar,
                         ::testing::Values(BarCase{96, -5, L"0%", 0}, BarCase{96, 1, L"1%", 6},
                                           BarCase{96, 50, L"50%", 175}, BarCase{96, 130, L"100%", 350},
                                           BarCase{144, 1, L"1%", 6}, BarCase{144, 50, L"50%", 175},
                                           BarCase{144, 130, L"100%", 350}),
                         [](const auto& info) {
                           return "dpi" + std::to_string(info.param.dpi) + "_" +
                                  (info.param.percent < 0 ? "minus" + std::to_string(-info.param.percent)
                                                          : std::to_string(info.param.percent));
                         });

// Red channel at the centre of slide dot k (1-based) of a 580-wide page with `dots` dots.
int DotRed(const Frame& frame, int dots, int k) {
  const double left = (580 - ((dots - 1) * 9 + dots * 7)) / 2.0;
  return GetRValue(frame.AtDips(left + (k - 1) * 16 + 3.5, 235.5));
}

TEST(SlideDots, FivePicturesShowFourDotsAndFollowTheFade) {
  TestWindow t;
  ASSERT_TRUE(t.Create(5));
  InstallerApp& app = *t.app;
  ASSERT_NO_FATAL_FAILURE(EnterProgressPage(t));
  Frame frame = RenderFrame(app);
  EXPECT_GT(DotRed(frame, 4, 1), 0xD0) << "the first dot is lit on entry";
  for (int k = 2; k <= 4; ++k) {
    EXPECT_GT(DotRed(frame, 4, k), 0x70) << "dot " << k;
    EXPECT_LT(DotRed(frame, 4, k), 0xC8) << "dot " << k;
  }
  // No fifth dot, nothing left of the first.
  EXPECT_LT(DotRed(frame, 4, 5), 0x60);
  EXPECT_LT(DotRed(frame, 4, 0), 0x60);
  // Picture 1 fills the band.
  EXPECT_EQ(frame.AtDips(100, 100), kPictureColours[1]);

  t.Timer(TIMER_SLIDESHOW);
  for (int i = 0; i < 14; ++i) t.Timer(TIMER_CROSSFADE);  // 420 ms
  frame = RenderFrame(app);
  EXPECT_GT(DotRed(frame, 4, 1), 0xD0);
  EXPECT_LT(DotRed(frame, 4, 2), 0xC8);
  t.Timer(TIMER_CROSSFADE);  // 450 ms: past half-way
  frame = RenderFrame(app);
  EXPECT_LT(DotRed(frame, 4, 1), 0xC8);
  EXPECT_GT(DotRed(frame, 4, 2), 0xD0);
}

TEST(SlideDots, TwoPicturesShowNoDots) {
  TestWindow t;
  ASSERT_TRUE(t.Create(2));
  ASSERT_NO_FATAL_FAILURE(EnterProgressPage(t));
  const Frame frame = RenderFrame(*t.app);
  for (int x = Px(*t.app, 4); x < frame.width - Px(*t.app, 4); ++x) {
    ASSERT_LT(GetRValue(frame.At(x, Px(*t.app, 235.5))), 0x60) << "x " << x;
  }
}

struct BadgeCase {
  bool success;
  COLORREF colour;
};
// Test names carry the case; ctest shows no raw bytes.
void PrintTo(const BadgeCase&, std::ostream* os) { *os << "see name"; }

class ResultBadge : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(ResultBadge, ColourMarkAndTitle) {
  const BadgeCase& c = GetParam();
  TestWindow t;
  ASSERT_TRUE(t.Create());
  InstallerApp& app = *t.app;
  ASSERT_NO_FATAL_FAILURE(EnterProgressPage(t));
  t.Finish(c.success, c.success ? FailureReason::kNone : FailureReason::kCopyFailed);
  ASSERT_EQ(app.page, Page::Result);
  const Frame frame = RenderFrame(app);
  const double cx = 580 / 2.0 - 32;
  // Opaque badge away from the mark.
  EXPECT_EQ(frame.AtDips(cx + 32, 84), c.colour);
  EXPECT_EQ(frame.AtDips(cx + 6, 112), c.colour);
  // Halo: a pale tint of the same colour between badge and halo edge.
  const COLORREF halo = frame.AtDips(cx - 4, 112);
  EXPECT_NE(halo, c.colour);
  EXPECT_NE(halo, RGB(255, 255, 255));
  if (c.success) {
    EXPECT_GT(GetGValue(halo), GetBValue(halo));
  } else {
    EXPECT_GT(GetRValue(halo), GetGValue(halo));
  }
  // The mark: the tick's corner, or the cross's centre, is white.
  const COLORREF mark = c.success ? frame.AtDips(cx + 28, 123.5) : frame.AtDips(cx + 32, 112);
  EXPECT_TRUE(IsWhiteInk(mark)) << std::hex << mark;
  // The title: red letters only after a failure.
  int red = 0, dark = 0;
  const RECT title = PxRect(app, 40, 158, 540, 196);
  for (int y = title.top; y < title.bottom; ++y) {
    for (int x = title.left; x < title.right; ++x) {
      const COLORREF p = frame.At(x, y);
      red += (GetRValue(p) > 0xE0 && GetGValue(p) < 0x90 && GetBValue(p) < 0x90) ? 1 : 0;
      dark += Luminance(p) < 60 ? 1 : 0;
    }
  }
  EXPECT_EQ(red > 20, !c.success);
  EXPECT_EQ(dark > 20, c.success);
}

INSTANTIATE_TEST_SUITE_P(Outcome, ResultBadge,
                         ::testing::Values(BadgeCase{true, RGB(0x52, 0xC4, 0x1A)},
                                           BadgeCase{false, RGB(0xFF, 0x4D, 0x4F)}),
                         [](const auto& info) { return std::string(info.param.success ? "success" : "failure"); });

struct SubtitleCase {
  const char* name;
  bool success;
  FailureReason reason;
  const wchar_t* finishText;
  const wchar_t* shown;  // null: the localized text of the reason's row
};
// Test names carry the case; ctest shows no raw bytes.
void PrintTo(const SubtitleCase&, std::ostream* os) { *os << "see name"; }

class ResultSubtitleText : public ::testing::TestWithParam<SubtitleCase> {};

TEST_P(ResultSubtitleText, ShownAsExpected) {
  const SubtitleCase& c = GetParam();
  TestWindow t;
  t.config.finishText = c.finishText;
  ASSERT_TRUE(t.Create());
  InstallerApp& app = *t.app;
  ASSERT_NO_FATAL_FAILURE(EnterProgressPage(t));
  app.language.index = ColumnOfCode("de");  // a failure reads in the language in effect, never in the log's English
  t.Finish(c.success, c.reason);
  const std::wstring_view key = WordingOf(c.reason).key;
  const std::wstring shown = c.shown ? std::wstring(c.shown) : Localize(app, key);
  if (!c.shown) {
    ASSERT_NE(shown, std::wstring(key)) << "the key must have a row";
    ASSERT_NE(shown, LocalizedText(kEnglishColumn, key)) << "the German row must differ from the English one";
  }
  EXPECT_EQ(ResultSubtitle(app), shown);
  const Frame frame = RenderFrame(app);
  const RECT box = PxRect(app, 60, 200, 520, 244);
  const InkBox ink = InkColumns(frame, box, IsGreyInk);
  ASSERT_GE(ink.left, 0);
  // The same text drawn alone, centred and wrapped in a box of the same size.
  const Frame alone = RenderText(Font(app, FontRole::Body), shown, box.right - box.left, box.bottom - box.top,
                                 RGB(0x72, 0x72, 0x72), DT_CENTER | DT_WORDBREAK);
  const InkBox expected = InkColumns(alone, {0, 0, alone.width, alone.height}, IsGreyInk);
  ASSERT_GE(expected.left, 0);
  EXPECT_NEAR(ink.left - box.left, expected.left, 2);
  EXPECT_NEAR(ink.right - box.left, expected.right, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ResultSubtitleText,
    ::testing::Values(
        SubtitleCase{"network_localized", false, FailureReason::kNetworkUnstable, L"", nullptr},
        SubtitleCase{"incomplete_localized", false, FailureReason::kInstallIncomplete, L"", nullptr},
        SubtitleCase{"verification_localized", false, FailureReason::kDownloadVerificationFailed, L"", nullptr},
        SubtitleCase{"insecure_url_localized", false, FailureReason::kInsecureDownloadUrl, L"", nullptr},
        SubtitleCase{"download_space_localized", false, FailureReason::kNotEnoughSpaceForDownload, L"", nullptr},
        SubtitleCase{"copy_localized", false, FailureReason::kCopyFailed, L"", nullptr},
        SubtitleCase{"setup_not_started_localized", false, FailureReason::kSetupNotStarted, L"", nullptr},
        SubtitleCase{"success_without_finish_text", true, FailureReason::kNone, L"",
                     L"Tarvendo Test Installation abgeschlossen"},
        SubtitleCase{"success_with_finish_text", true, FailureReason::kNone, L"All set", L"All set"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LegalCase {
  const char* name;
  int language;
  bool longLine;  // longer than the line held before it could shrink or wrap
};
// Test names carry the case; ctest shows no raw bytes.
void PrintTo(const LegalCase&, std::ostream* os) { *os << "see name"; }

class LegalLine : public ::testing::TestWithParam<LegalCase> {};

TEST_P(LegalLine, TextAndLinkShareTheLine) {
  const LegalCase& c = GetParam();
  TestWindow t;
  ASSERT_TRUE(t.Create(1));  // a dark picture under the white legal text
  InstallerApp& app = *t.app;
  // Chosen in the panel's list, as a person would: the link follows the new sentence.
  t.ChooseLanguage(c.language);
  ASSERT_EQ(app.language.index, c.language);
  const Frame frame = RenderFrame(app);
  const InkBox ink = InkColumns(frame, PxRect(app, 0, 316, 448, 336), IsWhiteInk);
  ASSERT_GE(ink.left, 0);
  EXPECT_GE(ink.left, Px(app, 24) - 1);
  EXPECT_LE(ink.left, Px(app, 32)) << "a glyph's side bearing at most";

  RECT link;
  GetWindowRect(app.welcome.licenseLink, &link);
  POINT origin = {link.left, link.top};
  ScreenToClient(app.window.handle, &origin);
  EXPECT_EQ(origin.y, Px(app, 314));
  const int legalTextDips =
      static_cast<int>(std::lround(TextWidth(Font(app, FontRole::Small), Localize(app, L"Legal")) / app.window.scale));
  const int linkTextDips = static_cast<int>(
      std::lround(TextWidth(Font(app, FontRole::Small), Localize(app, L"License")) / app.window.scale));
  EXPECT_EQ(link.right - link.left, Px(app, std::max(linkTextDips + 10, 96)));
  EXPECT_EQ(link.bottom - link.top, Px(app, 24));
  if (c.longLine) {
    // Once cut at 350 DIPs: now the sentence is shrunk or wrapped, whole, and the link follows it.
    ASSERT_GT(legalTextDips + 34, 350) << "the sentence must be longer than the old line";
    const WelcomeLayout layout = MeasureWelcomeLayout(app);
    EXPECT_EQ(origin.x, Px(app, layout.link.x));
    // Over the sentence's whole box: one line, or two when it wraps.
    const InkBox whole = InkColumns(frame, PxRect(app, 0, layout.legal.y, 448, kLegalBottomDips), IsWhiteInk);
    EXPECT_LT(whole.right, origin.x - Px(app, 6)) << "the link follows the sentence";
    EXPECT_GE(whole.right, origin.x - Px(app, 40)) << "and the sentence fills the line up to there";
  } else {
    EXPECT_EQ(origin.x, Px(app, std::max(legalTextDips + 34, 180)));
    EXPECT_LT(ink.right, origin.x - Px(app, 6)) << "the link follows the sentence";
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, LegalLine,
                         ::testing::Values(LegalCase{"english", 3, false}, LegalCase{"italian", 7, false},
                                           LegalCase{"japanese_long", 6, true},
                                           LegalCase{"german", 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WelcomePage, LicenseLinkWidthBounds) {
  EXPECT_EQ(LicenseLinkWidth(40), 96);
  EXPECT_EQ(LicenseLinkWidth(120), 130);
}

TEST(WelcomePage, BrandLabelFallsBackToTarvendo) {
  EXPECT_EQ(BrandLabel(L"Acme", L"Tool"), L"Acme");
  EXPECT_EQ(BrandLabel(L"", L"Tool"), L"Tool");
  EXPECT_EQ(BrandLabel(L"", L""), L"Tarvendo");
}

TEST(WelcomePage, CustomPanelLabelsAndFiller) {
  TestWindow t;
  ASSERT_TRUE(t.Create(1));
  InstallerApp& app = *t.app;
  t.Command(ID_CUSTOM);
  const Frame frame = RenderFrame(app);
  EXPECT_EQ(frame.height, Px(app, 470));
  // The picture band stops at 360; the panel below is #FAFCFF.
  EXPECT_EQ(frame.AtDips(300, 350), kPictureColours[0]);
  EXPECT_EQ(frame.AtDips(300, 375), RGB(0xFA, 0xFC, 0xFF));
  // "Language:" and "Path:" right-aligned against x = 104.
  for (double top : {389.0, 427.0}) {
    const InkBox ink = InkColumns(frame, PxRect(app, 0, top, 104, top + 20), IsGreyInk);
    ASSERT_GE(ink.left, 0) << top;
    EXPECT_GE(ink.right, Px(app, 104) - 3) << top;
  }
}

// Texts over the picture take the colour that reads on it: the dark test picture is
// kPictureColours[0], resource 216 a light one.
constexpr int32_t kLightPictureId = 216;
constexpr COLORREF kTextWhite = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kTextNearBlack = RGB(0x1A, 0x1A, 0x1A);
constexpr COLORREF kTextRed = RGB(0xFF, 0x4D, 0x4F);

// Pixels of `rect` within a few steps of `colour`: the cores of letters drawn in it.
int PixelsNear(const Frame& frame, const RECT& rect, COLORREF colour) {
  int count = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      const COLORREF p = frame.At(x, y);
      count += std::abs(GetRValue(p) - GetRValue(colour)) <= 12 && std::abs(GetGValue(p) - GetGValue(colour)) <= 12 &&
                       std::abs(GetBValue(p) - GetBValue(colour)) <= 12
                   ? 1
                   : 0;
    }
  }
  return count;
}

struct OverPictureCase {
  const char* name;
  int32_t picture;
  bool success;
  COLORREF title, subtitle;  // the colours that must be seen
  COLORREF absentTitle;      // a colour the title must not be drawn in
};
void PrintTo(const OverPictureCase&, std::ostream* os) { *os << "see name"; }

class ResultTextOverPicture : public ::testing::TestWithParam<OverPictureCase> {};

TEST_P(ResultTextOverPicture, ReadsOnThePicture) {
  const OverPictureCase& c = GetParam();
  for (int dpi : {96, 144}) {
    TestWindow t;
    t.config.backgroundResourceIds = {c.picture};
    ASSERT_TRUE(t.CreateAsConfigured(dpi));
    InstallerApp& app = *t.app;
    ASSERT_NE(app.pictures.backgroundImage, nullptr);
    ASSERT_NO_FATAL_FAILURE(EnterProgressPage(t));
    t.Finish(c.success, c.success ? FailureReason::kNone : FailureReason::kNetworkUnstable);
    const Frame frame = RenderFrame(app);
    const RECT title = PxRect(app, 40, 158, 540, 196), subtitle = PxRect(app, 60, 200, 520, 244);
    EXPECT_GT(PixelsNear(frame, title, c.title), 20) << dpi;
    EXPECT_EQ(PixelsNear(frame, title, c.absentTitle), 0) << dpi;
    EXPECT_GT(PixelsNear(frame, subtitle, c.subtitle), 10) << dpi;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ResultTextOverPicture,
    ::testing::Values(
        // The near-black title drowns in the dark picture; the red one reads on it.
        OverPictureCase{"dark_success", kFirstBackgroundId, true, kTextWhite, kTextWhite, kTextNearBlack},
        OverPictureCase{"dark_failure", kFirstBackgroundId, false, kTextRed, kTextWhite, kTextNearBlack},
        // On the light one white would not read, nor the red (2.6:1) or grey (3.9:1).
        OverPictureCase{"light_success", kLightPictureId, true, kTextNearBlack, kTextNearBlack, kTextWhite},
        OverPictureCase{"light_failure", kLightPictureId, false, kTextNearBlack, kTextNearBlack, kTextRed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WelcomePage, TextsTurnDarkOnALightPictureUnlessTheirColourIsSet) {
  struct Case {
    const wchar_t* appNameColor;
    COLORREF name;
  } cases[] = {{L"", kTextNearBlack}, {L"#FFFFFF", kTextWhite}};
  for (const Case& c : cases) {
    TestWindow t;
    t.config.backgroundResourceIds = {kLightPictureId};
    t.config.appNameColor = c.appNameColor;
    ASSERT_TRUE(t.CreateAsConfigured(96));
    InstallerApp& app = *t.app;
    const Frame frame = RenderFrame(app);
    // The product name, centred at 122..188.
    EXPECT_GT(PixelsNear(frame, PxRect(app, 0, 122, 580, 188), c.name), 20);
    // The legal line is white by design and turns near-black here whatever the name's colour.
    const WelcomeLayout layout = MeasureWelcomeLayout(app);
    const RECT legal = PxRect(app, layout.legal.x, layout.legal.y, layout.legal.x + layout.legal.w,
                              layout.legal.y + layout.legal.h);
    EXPECT_GT(PixelsNear(frame, legal, kTextNearBlack), 5);
    EXPECT_EQ(PixelsNear(frame, legal, kTextWhite), 0);
  }
}

}  // namespace
}  // namespace tarvendo::test
