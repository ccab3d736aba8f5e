/*
 * Pure functions that turn a scale, a client point, a page and picture counts into the window's
 * decisions. They decide which title zone a point lies in and what hit test, hover and click
 * follow from it, which slide comes next and whether it is ready, how long the progress fill and
 * the licence link are, and which command may act on which page. TitleHitTest, HoverAt and ClickAt
 * all classify through ClassifyTitlePoint, so they share the same zone bounds. No function here
 * touches a window or keeps state.
 */
#include "ui/window/window_rules.h"

#include <algorithm>
#include <cmath>

#include "app/localization.h"
#include "app/setting_rules.h"
#include "app/settings_format.h"
#include "app/text.h"
#include "ui/window/control_ids.h"
#include "ui/theme.h"

namespace tarvendo {
namespace {

// Rounds to the nearest pixel, halves away from zero: at scale 1.25, kCloseLeft 546 gives 682.5,
// so 683.
int ToPx(double scale, double dips) { return static_cast<int>(std::lround(dips * scale)); }

constexpr double kProgressTrackDips = 350;
constexpr double kProgressStubDips = 6;
constexpr int kLinkPadding = 10;
constexpr int kLinkMin = 96;
// Picture 0 belongs to the welcome page, so three pictures leave two slides to alternate (1, 2, 1,
// …); with two there would be nothing to change to.
constexpr size_t kSlideshowMinPictures = 3;
constexpr int kFadeHalfMs = 425;
constexpr int kDotSize = 7;
constexpr int kDotGap = 9;

}  // namespace

// The glyph band is tested first, so the drag band is what lies around and under it. At scale 1,
// (550, 10) is Close, (530, 10) is Minimize, (530, 38) and (100, 10) are Drag, and (100, 45) is
// None.
TitleZone ClassifyTitlePoint(double scale, int x, int y) {
  if (y < ToPx(scale, kGlyphBandBottom)) {
    if (x >= ToPx(scale, kCloseLeft)) return TitleZone::Close;
    if (x >= ToPx(scale, kMinimizeLeft)) return TitleZone::Minimize;
  }
  if (y < ToPx(scale, kDragBandBottom)) return TitleZone::Drag;
  return TitleZone::None;
}

// Glyphs answer HTCLIENT so that their presses arrive as client mouse messages. The drag band
// answers HTCAPTION so the system moves the window. 0 tells the caller to use the default answer.
LRESULT TitleHitTest(double scale, int x, int y) {
  switch (ClassifyTitlePoint(scale, x, y)) {
    case TitleZone::Minimize:
    case TitleZone::Close:
      return HTCLIENT;
    case TitleZone::Drag:
      return HTCAPTION;
    case TitleZone::None:
      break;
  }
  return 0;
}

HoverState HoverAt(Page page, double scale, int x, int y) {
  if (page == Page::Progress) return {};
  const TitleZone zone = ClassifyTitlePoint(scale, x, y);
  return {zone == TitleZone::Minimize, zone == TitleZone::Close};
}

// On the progress page the glyph zones turn into Drag: nothing there closes or minimizes the
// installer.
ClickAction ClickAt(Page page, double scale, int x, int y) {
  const TitleZone zone = ClassifyTitlePoint(scale, x, y);
  if (page != Page::Progress) {
    if (zone == TitleZone::Close) return ClickAction::OpenExitPrompt;
    if (zone == TitleZone::Minimize) return ClickAction::Minimize;
  }
  return zone == TitleZone::None ? ClickAction::None : ClickAction::Drag;
}

// Wraps to 1, never to 0: with count 4 the order is 1, 2, 3, 1. A current of 0 also moves on to 1.
size_t NextSlide(size_t current, size_t count) {
  const size_t next = current + 1;
  return next >= count ? 1 : next;
}

size_t FirstProgressSlide(size_t count) { return count >= 2 ? 1 : 0; }

bool SlideshowRuns(size_t count) { return count >= kSlideshowMinPictures; }

// With expected 4, a wanted 4 becomes 1; if only picture 0 is ready (ready 1), then 1 < 1 fails
// and the turn waits. With expected 1, any wanted becomes 0.
SlideTurn ResolveSlideTurn(size_t wanted, size_t ready, size_t expected) {
  if (wanted >= expected) wanted = expected >= 2 ? 1 : 0;
  return {wanted, wanted < ready};
}

size_t ActiveSlideDot(size_t current, size_t next, bool fading, int elapsedMs) {
  return fading && elapsedMs >= kFadeHalfMs ? next : current;
}

// The row is dots × 7 plus (dots − 1) × 9 wide. For w 560 and 3 dots: 21 + 18 = 39, so the row
// starts at (560 − 39) / 2 = 260.5.
double SlideDotsLeft(int w, int dots) {
  return (w - ((dots - 1) * kDotGap + dots * kDotSize)) / 2.0;
}

int ClampPercent(int percent) { return std::clamp(percent, 0, 100); }

// 0 % or less draws nothing, 1 % gives 3.5, which is raised to the 6-DIP stub, 50 % gives 175, and
// anything above 100 % is held at 350.
double ProgressFillLength(int percent) {
  const double fraction = std::clamp(percent / 100.0, 0.0, 1.0);
  if (fraction <= 0) return 0;
  return std::max(fraction * kProgressTrackDips, kProgressStubDips);
}

// A 70-DIP text gets the 96-DIP minimum; a 120-DIP text gets 130.
int LicenseLinkWidth(int linkTextDips) { return std::max(linkTextDips + kLinkPadding, kLinkMin); }

std::wstring BrandLabel(std::wstring_view publisher, std::wstring_view appName) {
  if (!publisher.empty()) return std::wstring(publisher);
  if (!appName.empty()) return std::wstring(appName);
  return L"Tarvendo";
}

bool IsHttpsUrl(std::wstring_view url) { return url.size() >= 8 && StartsWithNoCase(url, L"https://"); }

std::wstring LicenseLinkTarget(std::wstring_view licenseUrl, std::wstring_view url) {
  if (IsWebLink(ClassifyLink(licenseUrl))) return std::wstring(licenseUrl);
  if (IsWebLink(ClassifyLink(url))) return std::wstring(url);
  return {};
}

// Only the "ar" record counts. Its column is compared with the index, and when kLanguages has no
// such record the answer is false.
bool IsRightToLeftLanguage(int languageIndex) {
  for (const LanguageRecord& record : kLanguages) {
    if (record.code == std::string_view("ar")) return record.column == languageIndex;
  }
  return false;
}

// Unknown ids are refused. Install and Launch are also refused while a job object still exists.
bool CommandBelongsToPage(int id, Page page, bool jobRunning, bool popupOpen) {
  switch (id) {
    case ID_INSTALL:
      return page == Page::Welcome && !jobRunning;
    case ID_BROWSE:
    case ID_LANGUAGE:
    case ID_CUSTOM:
      return page == Page::Welcome;
    case ID_LICENSE_LINK:
      return true;  // opening the licence starts, launches and closes nothing
    case ID_LAUNCH:
      return page == Page::Result && !jobRunning;
    case ID_OPEN_FOLDER:
    case ID_CLOSE:
      return page == Page::Result;
    case ID_CONFIRM_OK:
    case ID_CONFIRM_INSTALL:
      return popupOpen && page == Page::Welcome;
    case ID_HIDE:
      return page == Page::Progress;
    default:
      return false;
  }
}

// Auto (0), CB_ERR (−1) and any index at or past kLanguageCount all fall back to `detected`.
int LanguageFromSelection(LRESULT selection, int detected) {
  if (selection <= 0 || selection >= kLanguageCount) return detected;
  return static_cast<int>(selection);
}

}  // namespace tarvendo
