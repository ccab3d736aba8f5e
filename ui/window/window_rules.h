#pragma once
// Decisions of the main window as plain functions of plain values, so that the
// window procedure and the page drawers stay thin and the rules can be tested.
#include <windows.h>

#include <string>
#include <string_view>

#include "ui/pages/page.h"

namespace tarvendo {

// Title-bar bands in DIPs (client coordinates).
constexpr int kGlyphBandBottom = 36;
constexpr int kMinimizeLeft = 514;
constexpr int kCloseLeft = 546;
constexpr int kDragBandBottom = 40;
constexpr int kGlyphInvalidLeft = 512;

// What a point of the client area is, compared in pixels against Px of the DIP bounds.
enum class TitleZone { None, Minimize, Close, Drag };
TitleZone ClassifyTitlePoint(double scale, int x, int y);

// Answer to WM_NCHITTEST for a client point: HTCLIENT, HTCAPTION, or 0 for "default".
LRESULT TitleHitTest(double scale, int x, int y);

struct HoverState {
  bool minimize = false;
  bool close = false;
};
// The glyphs react on the welcome and result pages, never on the progress page.
HoverState HoverAt(Page page, double scale, int x, int y);

enum class ClickAction { None, OpenExitPrompt, Minimize, Drag };
ClickAction ClickAt(Page page, double scale, int x, int y);

// Slideshow: pictures 1..count-1 in turn; picture 0 belongs to the welcome page.
size_t NextSlide(size_t current, size_t count);
// Picture shown on entering the progress page.
size_t FirstProgressSlide(size_t count);
bool SlideshowRuns(size_t count);
// Where the band goes when picture `wanted` has its turn, with `ready` of `expected` pictures
// prepared: a turn past the end wraps to picture 1 (picture 0 with fewer than two pictures);
// `ready` is false while that picture is still being prepared, and then the band waits for it.
struct SlideTurn {
  size_t picture;
  bool ready;
};
SlideTurn ResolveSlideTurn(size_t wanted, size_t ready, size_t expected);
// Dot that is lit: the incoming picture once a fade is half-way through.
size_t ActiveSlideDot(size_t current, size_t next, bool fading, int elapsedMs);
// Left edge (DIPs) of the centred row of `dots` slide dots on a page `w` wide.
double SlideDotsLeft(int w, int dots);

int ClampPercent(int percent);
// Length in DIPs of the progress fill; 0 draws none, and a started bar is at least a stub.
double ProgressFillLength(int percent);

// Width of the license link control from the width of its text (DIPs).
int LicenseLinkWidth(int linkTextDips);

// Brand label of the welcome page.
std::wstring BrandLabel(std::wstring_view publisher, std::wstring_view appName);

// The post-install page is opened only over https.
bool IsHttpsUrl(std::wstring_view url);

// The page the licence link opens: `licenseUrl`, else `url`, whichever is a web address;
// empty when neither is, and the welcome page then shows no link.
std::wstring LicenseLinkTarget(std::wstring_view licenseUrl, std::wstring_view url);

// Languages written from right to left (Arabic).
bool IsRightToLeftLanguage(int languageIndex);

// Whether command `id` may act on `page` (a job running or not, the popup open or not).
bool CommandBelongsToPage(int id, Page page, bool jobRunning, bool popupOpen);

// Language index of a combo selection: invalid picks and "Auto" (0) mean "detect".
int LanguageFromSelection(LRESULT selection, int detected);

}  // namespace tarvendo
