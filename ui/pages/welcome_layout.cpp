#include "ui/pages/welcome_layout.h"

#include <algorithm>
#include <cmath>

#include "ui/window/window_rules.h"

namespace tarvendo {
namespace {

// The band under the Install button that the legal line, the link and the toggle share.
constexpr int kBandLeft = 24;
constexpr int kBandRight = kCustomPlace.x + kCustomPlace.w;
constexpr int kBandGap = 8;
// A sentence on two lines needs more height than one line: the band grows upwards, where
// the picture is empty below the Install button.
constexpr int kLegalWrappedTop = 298;
constexpr int kLegalPadding = 2;
constexpr int kTogglePadding = 4;

// The panel's labels sit in a column left of their boxes, right-aligned to them.
constexpr int kLabelLeft = 8;
constexpr int kLabelRightMin = 104;
constexpr int kLabelRightMax = 200;
constexpr int kLabelGap = 6;
constexpr int kLabelPadding = 2;
constexpr int kLabelHeight = 20;
constexpr int kLanguageLabelTop = 389;
constexpr int kPathLabelTop = 427;

}  // namespace

int NeededWidth(int textWidth, bool shrunk, int padding, int smallest) {
  if (textWidth <= 0) return padding;
  if (!shrunk) return textWidth + padding;
  if (smallest > 0) return smallest + padding;
  return static_cast<int>(std::ceil(textWidth * kMinFitScale)) + padding;
}

ControlPlace Mirrored(const ControlPlace& place, bool rightToLeft, int pageWidth) {
  if (!rightToLeft) return place;
  return {pageWidth - place.x - place.w, place.y, place.w, place.h};
}

WelcomeLayout LayoutWelcome(const WelcomeTextWidths& widths, bool linkAndToggle, bool rightToLeft) {
  WelcomeLayout layout;
  const int linkWidth = linkAndToggle ? LicenseLinkWidth(widths.link) : 0;
  const int fullToggle = std::max(kCustomPlace.w, NeededWidth(widths.toggle, false, kTogglePadding));
  const int shrunkToggle = std::max(kCustomPlace.w, NeededWidth(widths.toggle, true, kTogglePadding, widths.toggleSmallest));
  auto roomForLegal = [&](int toggleWidth) {
    const int others = linkAndToggle ? kBandGap + linkWidth + kBandGap + toggleWidth : 0;
    return kBandRight - kBandLeft - others;
  };

  int toggleWidth = fullToggle;
  int legalWidth = NeededWidth(widths.legal, false, kLegalPadding);
  if (legalWidth > roomForLegal(fullToggle)) {
    const int shrunkLegal = NeededWidth(widths.legal, true, kLegalPadding, widths.legalSmallest);
    if (shrunkLegal <= roomForLegal(fullToggle)) {
      legalWidth = roomForLegal(fullToggle);
    } else if (shrunkLegal <= roomForLegal(shrunkToggle)) {
      toggleWidth = shrunkToggle;
      legalWidth = roomForLegal(shrunkToggle);
    } else {
      // Even both shrunk they do not share one line: the sentence takes a second line.
      legalWidth = roomForLegal(fullToggle);
      layout.legalWraps = true;
    }
  }
  const int legalTop = layout.legalWraps ? kLegalWrappedTop : kLegalTopDips;
  layout.legal = {kBandLeft, legalTop, legalWidth, kLegalBottomDips - legalTop};
  layout.link = {kBandLeft + legalWidth + kBandGap, kLegalTopDips, linkWidth, kLegalBottomDips - kLegalTopDips};
  layout.toggle = {kBandRight - toggleWidth, kCustomPlace.y, toggleWidth, kCustomPlace.h};

  const int widestLabel = std::max(widths.languageLabel, widths.pathLabel);
  const int labelRight = std::clamp(kLabelLeft + widestLabel + kLabelPadding, kLabelRightMin, kLabelRightMax);
  layout.languageLabel = {kLabelLeft, kLanguageLabelTop, labelRight - kLabelLeft, kLabelHeight};
  layout.pathLabel = {kLabelLeft, kPathLabelTop, labelRight - kLabelLeft, kLabelHeight};
  const int boxLeft = labelRight + kLabelGap;
  layout.language = {boxLeft, kLanguagePlace.y, kLanguagePlace.w, kLanguagePlace.h};
  layout.path = {boxLeft, kPathPlace.y, kPathPlace.x + kPathPlace.w - boxLeft, kPathPlace.h};
  layout.browse = kBrowsePlace;

  for (ControlPlace* place : {&layout.legal, &layout.link, &layout.toggle, &layout.languageLabel, &layout.pathLabel,
                              &layout.language, &layout.path, &layout.browse}) {
    *place = Mirrored(*place, rightToLeft);
  }
  return layout;
}

}  // namespace tarvendo
