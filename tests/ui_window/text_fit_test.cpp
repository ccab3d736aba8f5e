// Every localized text the window shows fits its box in every language at 96 and 144 DPI:
// shrunk, never below the smallest size allowed, or wrapped where the box has the height,
// never cut. Measured with the window's own fonts and GDI+ text code, against the real
// controls' rectangles and the boxes the pages paint into.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/localization.h"
#include "app/settings_format.h"
#include "app/text.h"
#include "tests/ui_window/harness.h"
#include "ui/draw/draw.h"
#include "ui/draw/gdiplus_scoped.h"
#include "ui/pages/pages.h"
#include "ui/pages/popup.h"
#include "ui/theme.h"
#include "ui/pages/welcome_layout.h"
#include "ui/pages/widgets.h"
#include "ui/window/window_rules.h"

namespace tarvendo::test {
namespace {

// FitScale is box over text, kept between 0.8 and 1. So 90 in 100 gives 0.9, 50 in 100 stays at
// 0.8, and an empty text gives 1. NeededWidth adds the padding: 100 + 4 = 104. Shrunk, 101 × 0.8 =
// 80.8 plus 4 rounds up to 85. A measured smallest width of 86 gives 86 + 4 = 90.
TEST(TextFit, ShrinkRules) {
  struct Case {
    double text, box, scale;
  };
  for (const Case& c : {Case{100, 120, 1.0}, Case{100, 100, 1.0}, Case{100, 90, 0.9}, Case{100, 80, 0.8},
                        Case{100, 50, 0.8}, Case{0, 10, 1.0}}) {
    EXPECT_DOUBLE_EQ(FitScale(c.text, c.box), c.scale) << c.text << " in " << c.box;
  }
  // Whole pixels: the layout reserves a measured smallest width when it has one.
  EXPECT_EQ(NeededWidth(100, false, 4), 104);
  EXPECT_EQ(NeededWidth(101, true, 4), 85);
  EXPECT_EQ(NeededWidth(101, true, 4, 86), 90);
  EXPECT_EQ(NeededWidth(0, true, 2), 2);
}

// Edges are half-open, so two places that only touch do not overlap.
bool Overlap(const ControlPlace& a, const ControlPlace& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Lies within 0 to width and has a width greater than zero.
bool Inside(const ControlPlace& a, int width) { return a.x >= 0 && a.x + a.w <= width && a.w > 0; }

// The band's three parts and the panel's labels and boxes never overlap and stay on the
// page; a long text takes room in the order the layout promises; right to left mirrors all.
TEST(TextFit, WelcomeLayoutSharesTheBand) {
  struct Case {
    const char* name;
    WelcomeTextWidths widths;
    bool linkAndToggle;
    bool wraps;
    int toggleWidth;  // 0: not checked
    // The expected left edge, in the left-to-right layout, of both the path box and the language
    // list.
    int pathLeft;
  };
  // Each row widens one text at a time. The toggle is 108 with a short caption and 154 with a long
  // one. It falls to 124 once the sentence also needs room, and goes back to 154 when the sentence
  // wraps instead.
  const Case cases[] = {
      {"short texts keep the drawn places", {200, 95, 85, 55, 70}, true, false, 108, 110},
      {"long toggle takes its caption's width", {200, 95, 150, 55, 70}, true, false, 154, 110},
      {"long sentence shrinks first", {300, 95, 150, 55, 70}, true, false, 154, 110},
      {"then the toggle shrinks", {320, 120, 150, 55, 70}, true, false, 124, 110},
      {"then the sentence wraps", {420, 120, 150, 55, 70}, true, true, 154, 110},
      {"no link and toggle: the whole band", {500, 120, 150, 55, 70}, false, false, 0, 110},
      {"a long label widens its column", {200, 95, 85, 60, 137}, true, false, 108, 153},
      {"the label column has a limit", {200, 95, 85, 60, 400}, true, false, 108, 206},
  };
  for (const Case& c : cases) {
    for (bool rtl : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (rtl ? " (right to left)" : ""));
      const WelcomeLayout l = LayoutWelcome(c.widths, c.linkAndToggle, rtl);
      EXPECT_EQ(l.legalWraps, c.wraps);
      // The left-to-right layout of the same widths, which every right-to-left place must mirror.
      const WelcomeLayout ltr = LayoutWelcome(c.widths, c.linkAndToggle, false);
      for (auto member : {&WelcomeLayout::legal, &WelcomeLayout::link, &WelcomeLayout::toggle,
                          &WelcomeLayout::languageLabel, &WelcomeLayout::pathLabel, &WelcomeLayout::language,
                          &WelcomeLayout::path, &WelcomeLayout::browse}) {
        const ControlPlace& place = l.*member;
        const ControlPlace& plain = ltr.*member;
        // Mirroring keeps the width and moves the left edge to the page width minus the old right
        // edge.
        EXPECT_EQ(place.x, rtl ? kWindowWidthDips - plain.x - plain.w : plain.x);
        EXPECT_EQ(place.w, plain.w);
      }
      EXPECT_TRUE(Inside(l.legal, kWindowWidthDips));
      if (c.linkAndToggle) {
        EXPECT_TRUE(Inside(l.link, kWindowWidthDips));
        EXPECT_TRUE(Inside(l.toggle, kWindowWidthDips));
        EXPECT_FALSE(Overlap(l.legal, l.link));
        EXPECT_FALSE(Overlap(l.link, l.toggle));
        EXPECT_FALSE(Overlap(l.legal, l.toggle));
        EXPECT_EQ(l.toggle.w, c.toggleWidth);
        // The link follows the sentence in reading order.
        if (rtl) {
          EXPECT_LT(l.link.x, l.legal.x);
        } else {
          EXPECT_GT(l.link.x, l.legal.x);
        }
      } else {
        // With no link or toggle, the sentence gets the whole 502-DIP band.
        EXPECT_EQ(l.legal.w, 502) << "the sentence alone fits the band";
      }
      EXPECT_EQ(ltr.path.x, c.pathLeft);
      EXPECT_EQ(ltr.language.x, c.pathLeft);
      EXPECT_EQ(ltr.path.x + ltr.path.w, kPathPlace.x + kPathPlace.w) << "the path box keeps its right end";
      for (const ControlPlace* label : {&l.languageLabel, &l.pathLabel}) {
        EXPECT_TRUE(Inside(*label, kWindowWidthDips));
        EXPECT_FALSE(Overlap(*label, l.language));
        EXPECT_FALSE(Overlap(*label, l.path));
      }
      EXPECT_FALSE(Overlap(l.path, l.browse));
    }
  }
}

TEST(TextFit, MirroredPlaces) {
  struct Case {
    ControlPlace place;
    bool rightToLeft;
    int x;
  };
  for (const Case& c : {Case{kInstallPlace, true, 130}, Case{kHidePlace, true, 41}, Case{kLaunchPlace, true, 220},
                        Case{kOpenFolderPlace, true, 50}, Case{kBrowsePlace, true, 50}, Case{kHidePlace, false, 455},
                        Case{{0, 5, 580, 10}, true, 0}}) {
    // Right to left moves x to width − x − w, and left to right leaves it as it is. The full-width
    // {0, 5, 580, 10} mirrors to 0, so the default width here is 580.
    const ControlPlace mirrored = Mirrored(c.place, c.rightToLeft);
    EXPECT_EQ(mirrored.x, c.x) << c.place.x << "," << c.place.w;
    EXPECT_EQ(mirrored.y, c.place.y);
    EXPECT_EQ(mirrored.w, c.place.w);
    EXPECT_EQ(mirrored.h, c.place.h);
  }
  // With the popup's own width of 450 passed in: 450 − 200 − 100 = 150.
  EXPECT_EQ(Mirrored({200, 145, 100, 28}, true, 450).x, 150) << "the popup mirrors about its own middle";
}

// Maps both corners of the control's screen rectangle into the parent's client coordinates.
RECT ClientRectOf(HWND parent, HWND control) {
  RECT rc = {};
  GetWindowRect(control, &rc);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

// Arabic puts on the right what the other languages put on the left, in the real window:
// controls of a fixed width mirror exactly, the band reads from the right.
TEST(TextFit, ArabicMirrorsTheControls) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    TestWindow english, arabic;
    english.config.language = L"en";
    arabic.config.language = L"ar";
    ASSERT_TRUE(english.Create(0, dpi));
    ASSERT_TRUE(arabic.Create(0, dpi));
    ASSERT_TRUE(arabic.app->language.rightToLeft);
    ASSERT_FALSE(english.app->language.rightToLeft);
    // The result buttons are made on the way to the result page, after the language is set.
    for (TestWindow* w : {&english, &arabic}) CreateResultButtons(*w->app);
    // The window's width in pixels at this DPI, the axis that the Arabic controls mirror about.
    const int width = Px(*arabic.app, kWindowWidthDips);
    for (int id : {ID_INSTALL, ID_BROWSE, ID_HIDE, ID_LAUNCH, ID_OPEN_FOLDER, ID_CLOSE}) {
      const RECT e = ClientRectOf(english.window(), GetDlgItem(english.window(), id));
      const RECT a = ClientRectOf(arabic.window(), GetDlgItem(arabic.window(), id));
      // Mirrored in DIPs, then rounded to pixels: half a DIP may round either way.
      EXPECT_NEAR(a.left, width - e.right, 1) << id;
      EXPECT_EQ(a.top, e.top) << id;
      EXPECT_EQ(a.right - a.left, e.right - e.left) << id;
    }
    const RECT link = ClientRectOf(arabic.window(), arabic.app->welcome.licenseLink);
    const RECT toggle = ClientRectOf(arabic.window(), arabic.app->welcome.customButton);
    const RECT path = ClientRectOf(arabic.window(), arabic.app->welcome.pathEdit);
    const RECT browse = ClientRectOf(arabic.window(), arabic.app->welcome.browseButton);
    // In Arabic the custom toggle lies left of the licence link and near the page's left edge.
    EXPECT_LT(toggle.right, link.left) << "the toggle stands on the left, after the link in reading order";
    EXPECT_LE(toggle.left, Px(*arabic.app, 24));
    EXPECT_GT(path.left, browse.right) << "the path box reads from the right, its button on its left";
    const WelcomeLayout layout = MeasureWelcomeLayout(*arabic.app);
    EXPECT_GE(Px(*arabic.app, layout.legal.x), link.right) << "the sentence before the link, on the right";
    // The sentence's right edge ends at 556 DIPs.
    EXPECT_EQ(Px(*arabic.app, layout.legal.x + layout.legal.w), Px(*arabic.app, 556));
  }
}

// Entry i holds language index i + 1, because index 0 is Auto. The fit test asserts this for each
// code.
constexpr const wchar_t* kCodes[] = {L"zh-CN", L"zh-TW", L"en", L"de", L"fr", L"ja",
                                     L"it",    L"ru",    L"tr", L"ar", L"pl"};

// One text against its box, in device pixels.
struct Fit {
  std::wstring where;
  std::wstring text;
  double needed;  // width it takes once shrunk as far as allowed (or its wrapped height)
  // The available width or height in pixels. A fit fails only when needed is greater than room.
  double room;
};

// Measures on its own memory DC and collects every misfit, so one run reports all failing texts
// instead of stopping at the first.
class Measurer {
 public:
  explicit Measurer(InstallerApp& app) : app_(app), dc_(CreateCompatibleDC(nullptr)) {}
  ~Measurer() {
    if (dc_) DeleteDC(dc_);
  }
  std::vector<Fit> failures;

  // One line, shrunk by the window's own rule.
  void OneLine(const std::wstring& where, HFONT font, const std::wstring& text, const RECT& box) {
    // When ShrunkFont returns no font, the text is measured with the original one. Both the width
    // and the height must fit.
    ScopedGdiObject<HFONT> smaller = ShrunkFont(dc_, font, text, box.right - box.left);
    const SIZE size = Extent(smaller ? smaller.get() : font, text);
    Check(where, text, size.cx, box.right - box.left);
    Check(where + L" (height)", text, size.cy, box.bottom - box.top);
  }

  // One line shrunk, or else wrapped at full size into the box's height.
  void OneLineOrWrapped(const std::wstring& where, HFONT font, const std::wstring& text, const RECT& box) {
    const int width = box.right - box.left;
    ScopedGdiObject<HFONT> smaller = ShrunkFont(dc_, font, text, width);
    if (Extent(smaller ? smaller.get() : font, text).cx <= width) {
      OneLine(where, font, text, box);
      return;
    }
    HGDIOBJ old = SelectObject(dc_, font);
    RECT wrapped = {0, 0, width, 0};
    // DT_CALCRECT only measures. It keeps the width and sets bottom to the wrapped height, and
    // right grows past the width when a single word is longer than the box.
    DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &wrapped,
              DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc_, old);
    Check(where + L" (wrapped)", text, wrapped.right, width);
    Check(where + L" (wrapped height)", text, wrapped.bottom, box.bottom - box.top);
  }

  // GDI+ text as DrawGdiplusText draws it; `box` in units of `scale`d pixels.
  void Gdiplus(const std::wstring& where, const std::wstring& text, const Gdiplus::RectF& box, const TextStyle& style,
               double scale = 1) {
    ScopedGraphics graphics;
    gp::GdipCreateFromHDC(dc_, graphics.out());
    ASSERT_TRUE(graphics);
    DrawContext ctx{graphics};
    // ClearType grid fitting changes glyph advances, so it is set before measuring.
    ctx.Check(gp::GdipSetTextRenderingHint(graphics, Gdiplus::TextRenderingHintClearTypeGridFit));
    // Scales the world transform, so a box given in DIPs is measured at its size in device pixels.
    if (scale != 1) {
      ctx.Check(gp::GdipScaleWorldTransform(graphics, static_cast<float>(scale), static_cast<float>(scale),
                                            Gdiplus::MatrixOrderPrepend));
    }
    const Gdiplus::RectF bounds = MeasureGdiplusText(ctx, text, box, style);
    EXPECT_EQ(ctx.status, Gdiplus::Ok) << Narrow(where);
    EXPECT_GT(bounds.Width, 0) << Narrow(where) << " measured nothing";
    // Allows half a pixel for rounding in the floating-point measurement.
    Check(where, text, bounds.Width, box.Width + 0.5);
    Check(where + L" (height)", text, bounds.Height, box.Height + 0.5);
  }

  RECT Client(HWND control) {
    RECT rc = {};
    GetClientRect(control, &rc);
    return rc;
  }

  // Converts each edge of a DIP place to pixels separately, so the box's pixel edges round the
  // same way as the placed controls.
  RECT Box(const ControlPlace& place) {
    return {Px(app_, place.x), Px(app_, place.y), Px(app_, place.x + place.w), Px(app_, place.y + place.h)};
  }

 private:
  SIZE Extent(HFONT font, const std::wstring& text) {
    HGDIOBJ old = SelectObject(dc_, font);
    SIZE size = {};
    GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc_, old);
    return size;
  }
  // Records only texts that overflow. A text exactly as wide as its room fits.
  void Check(const std::wstring& where, const std::wstring& text, double needed, double room) {
    if (needed > room) failures.push_back({where, text, needed, room});
  }
  static std::string Narrow(const std::wstring& text) { return WideToUtf8(text); }

  InstallerApp& app_;
  HDC dc_;
};

// Checks every page of one window: welcome, progress, result after success and failure, and both
// popups.
void MeasureWindow(TestWindow& w, Measurer& m, const std::wstring& tag) {
  InstallerApp& app = *w.app;
  const WelcomeLayout layout = MeasureWelcomeLayout(app);
  HFONT small = Font(app, FontRole::Small);
  HFONT panel = Font(app, FontRole::Panel);

  // Welcome page: the band under the Install button and the custom panel.
  m.OneLineOrWrapped(tag + L"legal line", small, Localize(app, L"Legal"), m.Box(layout.legal));
  // In uninstall mode the toggle and licence link are not measured.
  if (!app.run.uninstall) {
    // The toggle's caption is measured with each arrow suffix, so both fit.
    for (const wchar_t* arrow : {L" ^", L" v"}) {
      m.OneLine(tag + L"custom toggle", small, Localize(app, L"Custom") + arrow, m.Client(app.welcome.customButton));
    }
    // The link is sized to its text, never shrunk.
    RECT link = m.Client(app.welcome.licenseLink);
    m.OneLine(tag + L"licence link", small, Localize(app, L"License"), link);
  }
  m.OneLineOrWrapped(tag + L"language label", panel, Localize(app, L"Language") + L":", m.Box(layout.languageLabel));
  m.OneLineOrWrapped(tag + L"path label", panel, Localize(app, L"Path") + L":", m.Box(layout.pathLabel));
  {
    // The list's field, short of its drop-down arrow.
    RECT field = m.Client(app.welcome.languageCombo);
    // The field loses the drop-down arrow's width, taken as the scroll bar width, and keeps a
    // 20-DIP height.
    field.right -= GetSystemMetrics(SM_CXVSCROLL);
    field.bottom = field.top + Px(app, 20);
    m.OneLine(tag + L"language list", panel, LanguageDisplayNames()[app.language.index], field);
  }
  const RECT install = m.Client(app.welcome.installButton);
  const ControlCaption installCaption =
      CaptionOf(app, ID_INSTALL, static_cast<float>(install.right), static_cast<float>(install.bottom));
  m.Gdiplus(tag + L"Install button", installCaption.text, installCaption.box, installCaption.style);

  // Progress page.
  const RECT hide = m.Client(app.welcome.hideButton);
  const ControlCaption hideCaption =
      CaptionOf(app, ID_HIDE, static_cast<float>(hide.right), static_cast<float>(hide.bottom));
  m.Gdiplus(tag + L"Hide button", hideCaption.text, hideCaption.box, hideCaption.style);
  m.OneLineOrWrapped(tag + L"wait hint", small, Localize(app, L"WaitHint"), m.Box(kWaitHintPlace));

  // Result page, after a success and after a failure.
  CreateResultButtons(app);
  LayoutControls(app);
  for (bool succeeded : {true, false}) {
    app.result.succeeded = succeeded;
    // The title font is 18 after a success and 16 after a failure.
    ScopedGdiObject<HFONT> title(CreateTitleFont(app, succeeded ? 18 : 16));
    m.OneLineOrWrapped(tag + L"result title", title.get(), Localize(app, succeeded ? L"Done" : L"Failed"),
                       m.Box(kResultTitlePlace));
    for (int id : {ID_LAUNCH, ID_OPEN_FOLDER, ID_CLOSE}) {
      const RECT rc = m.Client(GetDlgItem(app.window.handle, id));
      const ControlCaption caption = CaptionOf(app, id, static_cast<float>(rc.right), static_cast<float>(rc.bottom));
      m.Gdiplus(tag + L"result button " + std::to_wstring(id), caption.text, caption.box, caption.style);
    }
  }
  std::vector<std::wstring> subtitles = {w.config.appName + L" " + Localize(app, L"Done"),
                                         ReplaceAll(Localize(app, L"UninstallRemoved"), L"{app}", w.config.appName)};
  // Every failure the result page can show (a refusal for room has a message box), with a
  // detail of a typical length.
  for (const FailureWording& row : FailureTable()) {
    const FailureReason reason = row.reason;
    // kNone and kNoRoom are skipped because the result page never shows their wording.
    if (reason == FailureReason::kNone || reason == FailureReason::kNoRoom) continue;
    Failure failure = FailureAt(reason, L"C:\\Program Files\\Tarvendo Notes\\Tarvendo Notes Helper.exe");
    // A need of 1536 MiB against 320 MiB free, so the wording carries both sizes.
    failure.neededBytes = 1536 * 1024 * 1024ull;
    failure.freeBytes = 320 * 1024 * 1024ull;
    subtitles.push_back(FailureText(failure, app.language.index));
  }
  for (const std::wstring& subtitle : subtitles) {
    m.OneLineOrWrapped(tag + L"result subtitle", Font(app, FontRole::Body), subtitle, m.Box(kResultSubtitlePlace));
  }
  // Restores the failure state that the success loop changed.
  app.result.succeeded = false;

  // The popup in both its uses, with its buttons.
  for (PopupMode mode : {PopupMode::ExitPrompt, PopupMode::IdleReminder}) {
    const PopupText message = PopupMessage(app, mode);
    // The popup's box is in DIPs, so it is measured at the window's scale.
    m.Gdiplus(tag + L"popup message", message.text, message.box, message.style, app.window.scale);
  }
  // Opens the real exit prompt to measure its buttons' client rectangles, and closes it again
  // afterwards.
  ShowConfirm(app, PopupMode::ExitPrompt);
  ASSERT_NE(app.popup.window, nullptr);
  m.OneLine(tag + L"popup OK", small, Localize(app, L"OK"), m.Client(app.popup.okButton));
  m.OneLine(tag + L"popup Install", small, Localize(app, L"Install"), m.Client(app.popup.installButton));
  CloseConfirm(app, false);
}

// Every language from index 1 on, at two DPIs, for install and for uninstall, each on a fresh
// window. All misfits are gathered into one report.
TEST(TextFit, EveryLocalizedTextFitsItsBox) {
  std::vector<Fit> failures;
  for (int dpi : {96, 144}) {
    for (int language = 1; language < kLanguageCount; ++language) {
      for (bool uninstall : {false, true}) {
        TestWindow w;
        w.config.language = kCodes[language - 1];
        ASSERT_TRUE(w.Create(0, dpi));
        ASSERT_EQ(w.app->language.index, language);
        ASSERT_EQ(w.app->window.dpi, dpi);
        // The uninstall flag is set after Create, so the controls are laid out again for it.
        w.app->run.uninstall = uninstall;
        LayoutControls(*w.app);
        Measurer m(*w.app);
        std::wstring tag = std::wstring(kCodes[language - 1]) + L" " + std::to_wstring(dpi) + L" DPI" +
                           (uninstall ? L" uninstall: " : L": ");
        MeasureWindow(w, m, tag);
        failures.insert(failures.end(), m.failures.begin(), m.failures.end());
      }
    }
  }
  // One line per misfit: where it is, the text, the pixels it needs and the room it has.
  std::ostringstream table;
  for (const Fit& f : failures) {
    table << WideToUtf8(f.where) << " \"" << WideToUtf8(f.text) << "\": " << f.needed << " px in " << f.room << "\n";
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " texts do not fit:\n" << table.str();
}

}  // namespace
}  // namespace tarvendo::test
