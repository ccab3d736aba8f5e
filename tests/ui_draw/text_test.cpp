// Text: the GDI+ family fall-back, GDI text runs and the accented title.
#include <gtest/gtest.h>

#include "tests/ui_draw/test_support.h"
#include "ui/draw/assets.h"
#include "ui/draw/colors.h"
#include "ui/draw/crossfade.h"
#include "ui/draw/draw.h"
#include "ui/window/frame.h"
#include "ui/draw/gdiplus_holders.h"
#include "ui/window/main_window.h"

namespace tarvendo {
namespace {

using test::ColourDistance;
using test::DibCanvas;

// A family name that the first test confirms GDI+ refuses before relying on it; the caption loop
// reuses it.
constexpr wchar_t kMissingFamily[] = L"Tarvendo No Such Family";

// Counts the pixels of the half-open `area` whose largest channel difference from `colour` is at
// most `tolerance`. A tolerance of 0 counts exact matches only, so softened edge pixels of red
// text are not counted.
int CountNear(const DibCanvas& c, COLORREF colour, int tolerance, RECT area) {
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) n += ColourDistance(c.Pixel(x, y), colour) <= tolerance;
  }
  return n;
}

// Each test gets a fresh config and an app built on the test executable's module handle.
struct TextTest : ::testing::Test {
  InstallerConfig config;
  InstallerApp app{GetModuleHandleW(nullptr), config};
};

// The buffer is zero-initialised, so the returned string is terminated even if the call writes
// nothing.
std::wstring FamilyName(Gdiplus::GpFontFamily* family) {
  wchar_t name[LF_FACESIZE] = {};
  gp::GdipGetFamilyName(family, name, LANG_NEUTRAL);
  return name;
}

TEST_F(TextTest, MissingFamilyFallsBackToGenericSansSerif) {
  // The fixture is meaningful only if GDI+ really refuses the name.
  Gdiplus::GpFontFamily* raw = nullptr;
  // If GDI+ accepted the name, the fallback would never run, so the test stops instead of passing
  // without testing anything.
  ASSERT_NE(gp::GdipCreateFontFamilyFromName(kMissingFamily, nullptr, &raw), Gdiplus::Ok);

  UniqueGpFontFamily fallback(CreateFontFamilyOrFallback(kMissingFamily));
  ASSERT_TRUE(fallback);
  UniqueGpFontFamily generic;
  ASSERT_EQ(gp::GdipGetGenericFontFamilySansSerif(generic.put()), Gdiplus::Ok);
  // The two families come from separate calls, so their names are compared rather than their
  // handles.
  EXPECT_EQ(FamilyName(fallback.get()), FamilyName(generic.get()));

  // A family that exists is used itself (the prefix maps the UI face to an installed one).
  UniqueGpFontFamily ui(CreateFontFamilyOrFallback(kUiFontFamily));
  ASSERT_TRUE(ui);
  EXPECT_NE(FamilyName(ui.get()), FamilyName(generic.get()));
}

TEST_F(TextTest, CaptionsAreDrawnEvenWhenTheFamilyIsMissing) {
  // The same caption is drawn once with the real UI family and once with the missing one, and both
  // passes must leave ink.
  for (const wchar_t* family : {kUiFontFamily, kMissingFamily}) {
    DibCanvas canvas(200, 60);
    ComposeFrame(app, canvas.dc(), 200, 60, [&](DrawContext& ctx, int w, int h) {
      TextStyle style;
      style.points = 14;
      style.colour = 0xFF000000;
      style.family = family;
      DrawGdiplusText(ctx, L"Install Now", Gdiplus::RectF(0, 0, static_cast<float>(w), static_cast<float>(h)), style);
      EXPECT_EQ(ctx.status, Gdiplus::Ok);
    });
    // More than 40 pixels within 60 of black show that text was drawn. The streamed length tells
    // the two passes apart in a failure message.
    EXPECT_GT(CountNear(canvas, RGB(0, 0, 0), 60, {0, 0, 200, 60}), 40) << std::wstring(family).size();
  }
}

TEST_F(TextTest, TextRunAdvancesByTheTextWidthPlusTheGapAndStopsAtTheLimit) {
  CreateFonts(app);
  HFONT font = Font(app, FontRole::Brand);
  DibCanvas canvas(300, 40);
  SIZE extent = {};
  // Measures "Tar" in the same font, apart from DrawTextRun, and restores the previous font
  // afterwards, so the expected advance does not depend on the code under test.
  HGDIOBJ previous = SelectObject(canvas.dc(), font);
  GetTextExtentPoint32W(canvas.dc(), L"Tar", 3, &extent);
  SelectObject(canvas.dc(), previous);
  const COLORREF colourBefore = GetTextColor(canvas.dc());
  const int modeBefore = GetBkMode(canvas.dc());

  TextRun run = {10, 290, 0, 40, canvas.dc(), font, 3};
  DrawTextRun(run, L"Tar", RGB(255, 0, 0));
  // If "Tar" measures 30 pixels, x becomes 10 + 30 + 3 = 43.
  EXPECT_EQ(run.x, 10 + extent.cx + 3);
  // DrawTextRun must leave the text colour, the background mode and the selected font exactly as
  // it found them.
  EXPECT_EQ(GetTextColor(canvas.dc()), colourBefore);
  EXPECT_EQ(GetBkMode(canvas.dc()), modeBefore);
  EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_FONT), previous);
  // Exact red inside the measured columns shows that the run drew from its starting x.
  EXPECT_GT(CountNear(canvas, RGB(255, 0, 0), 0, {10, 0, 10 + extent.cx, 40}), 10);

  DrawTextRun(run, L"", RGB(0, 0, 255));  // empty: nothing moves
  EXPECT_EQ(run.x, 10 + extent.cx + 3);
  // With x at the limit, nothing more may be drawn and x stays put. The blue count over the whole
  // canvas also covers the empty call above.
  run.x = run.limit;
  DrawTextRun(run, L"more", RGB(0, 0, 255));
  EXPECT_EQ(run.x, run.limit);
  EXPECT_EQ(CountNear(canvas, RGB(0, 0, 255), 0, {0, 0, 300, 40}), 0);
}

TEST_F(TextTest, AccentedTitleColoursTheFirstTwoLetters) {
  CreateFonts(app);
  HFONT font = Font(app, FontRole::AppName);  // large, so every letter has solid pixels
  DibCanvas canvas(400, 60);
  RECT white = {0, 0, 400, 60};
  FillRect(canvas.dc(), &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // Three equal letters let each letter's column band be predicted from one letter's width. The 1
  // is the spacing that x1 and x2 below assume.
  DrawAccentedTitle(canvas.dc(), font, L"TTT", RECT{0, 0, 400, 60}, 1, RGB(0, 0, 0));

  SIZE letter = {};
  HGDIOBJ previous = SelectObject(canvas.dc(), font);
  GetTextExtentPoint32W(canvas.dc(), L"T", 1, &letter);
  SelectObject(canvas.dc(), previous);
  // Letter n starts at n × (width + 1): a width of 20 puts the bands at 0, 21 and 42.
  const int x1 = letter.cx + 1, x2 = 2 * (letter.cx + 1);
  // The first letter takes the purple accent, the second the cyan accent, and the third the black
  // passed in.
  EXPECT_GT(CountNear(canvas, RGB(0x9A, 0x45, 0xFF), 0, {0, 0, letter.cx, 60}), 5);
  EXPECT_GT(CountNear(canvas, RGB(0x18, 0xD7, 0xFF), 0, {x1, 0, x1 + letter.cx, 60}), 5);
  EXPECT_GT(CountNear(canvas, RGB(0, 0, 0), 0, {x2, 0, x2 + letter.cx, 60}), 5);
  // No accent colour leaks into the rest.
  EXPECT_EQ(CountNear(canvas, RGB(0x9A, 0x45, 0xFF), 0, {x1, 0, 400, 60}), 0);
}

}  // namespace
}  // namespace tarvendo
