// Every localized text the window shows, in every language, measured against the box it is
// drawn in at 96 and 144 DPI: shrunk to the smallest allowed size it must fit, so a new
// translation cannot overflow silently.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/localization.h"
#include "tests/ui_window/harness.h"
#include "ui/installer_app.h"
#include "ui/draw.h"
#include "ui/theme.h"
#include "ui/window_rules.h"

namespace tarvendo::test {
namespace {

struct TextBox {
  const wchar_t* key;
  const wchar_t* suffix;
  int points;
  bool bold;
  int widthDips;  // 0: the toggle, whose room depends on the legal line
};

// Keys drawn on the pages and the popup, with the size and box they are drawn in.
// "Legal" is capped by design and cut at its box; the step keys are never painted (the hidden
// progress bar carries them).
constexpr TextBox kBoxes[] = {
    {L"Install", L"", 22, true, 315},    {L"Custom", L" ^", 9, false, 0},      {L"Language", L":", 9, false, 104},
    {L"Path", L":", 9, false, 104},      {L"License", L"", 9, false, 230},     {L"Hide", L"", 9, false, 84},
    {L"WaitHint", L"", 9, false, 405},   {L"Done", L"", 18, true, 500},        {L"Failed", L"", 16, true, 500},
    {L"Launch", L"", 12, true, 220},     {L"Reinstall", L"", 12, true, 220},   {L"OpenDir", L"", 11, false, 160},
    {L"Close", L"", 11, false, 120},
};

int MeasureDips(HDC dc, const std::wstring& text, int points, bool bold, int dpi, const wchar_t* face) {
  HFONT font = CreateFontW(-MulDiv(points, dpi, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, face);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE extent = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, old);
  DeleteObject(font);
  return static_cast<int>(std::ceil(extent.cx * 96.0 / dpi));
}

TEST(TextFit, EveryLocalizedTextFitsItsBoxInEveryLanguage) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  for (int dpi : {96, 144}) {
    for (int language = 1; language < kLanguageCount; ++language) {
      const bool rtl = IsRightToLeftLanguage(language);
      const wchar_t* face = UiFontFamily(rtl);
      int lang = language;
      const int legal = LegalLineWidth(MeasureDips(dc, localize(lang, L"", L"Legal"), 9, false, dpi, face));
      const int link = LicenseLinkWidth(MeasureDips(dc, localize(lang, L"", L"License"), 9, false, dpi, face));
      for (const TextBox& box : kBoxes) {
        const std::wstring text = localize(lang, L"", box.key) + box.suffix;
        const int width = MeasureDips(dc, text, box.points, box.bold, dpi, face);
        const int room = box.widthDips > 0
                             ? box.widthDips
                             : ToggleWidth(width, kCustomPlace.w, kCustomPlace.x + kCustomPlace.w - (legal + link));
        EXPECT_LE(width * kMinFitScale, room)
            << "language " << language << " at " << dpi << " DPI: key "
            << std::string(box.key, box.key + wcslen(box.key)) << " is " << width << " DIPs for " << room;
      }
    }
  }
  DeleteDC(dc);
}

// The shrink rule itself: never below 80 %, never above the natural size.
TEST(TextFit, ShrinkAndRoomRules) {
  struct Case {
    double text, box, scale;
  };
  for (const Case& c : {Case{100, 120, 1.0}, Case{100, 100, 1.0}, Case{100, 90, 0.9}, Case{100, 80, 0.8},
                        Case{100, 50, 0.8}, Case{0, 10, 1.0}}) {
    EXPECT_DOUBLE_EQ(FitScale(c.text, c.box), c.scale) << c.text << " in " << c.box;
  }
  EXPECT_EQ(ToggleWidth(100, 108, 200), 108) << "fits shrunk: keeps its width";
  EXPECT_EQ(ToggleWidth(160, 108, 200), 132) << "grows to the shrunk caption";
  EXPECT_EQ(ToggleWidth(300, 108, 150), 150) << "never past the link";
}

}  // namespace
}  // namespace tarvendo::test
