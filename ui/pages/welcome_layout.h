#pragma once
// Where the welcome page puts its texts and controls, from the widths of its localized texts:
// a pure function, so that every language's layout can be checked without a window.
#include "ui/theme.h"

namespace tarvendo {

// Widths (DIPs) of the texts the layout depends on, measured at their full size.
// The two shrinkable texts also at the smallest size they may take (fonts come in whole
// pixels, so that is not exactly kMinFitScale of the full width); 0 means "kMinFitScale of it".
struct WelcomeTextWidths {
  int legal = 0;
  int link = 0;
  int toggle = 0;  // the caption with its arrow
  int languageLabel = 0;
  int pathLabel = 0;
  int legalSmallest = 0;
  int toggleSmallest = 0;
};

struct WelcomeLayout {
  ControlPlace legal;        // box of the legal sentence; two lines tall when it wraps
  bool legalWraps = false;
  ControlPlace link;         // the licence link, after the sentence
  ControlPlace toggle;       // the custom-install toggle
  ControlPlace languageLabel;
  ControlPlace pathLabel;
  ControlPlace language;     // the language list
  ControlPlace path;         // the path box
  ControlPlace browse;
};

// The legal line, the licence link and the toggle share one band without overlapping: the
// toggle first takes the width of its caption, the sentence then shrinks (not below
// kMinFitScale), the toggle shrinks too, and only then the sentence wraps onto two lines.
// The panel's label column grows to its widest label and the boxes move right.
// `linkAndToggle` is false where the page shows neither (uninstalling).
// Right to left, everything is mirrored about the page's middle.
WelcomeLayout LayoutWelcome(const WelcomeTextWidths& widths, bool linkAndToggle, bool rightToLeft);

// `place` mirrored about the middle of a page `pageWidth` wide when `rightToLeft`.
ControlPlace Mirrored(const ControlPlace& place, bool rightToLeft, int pageWidth = kWindowWidthDips);

// Width a text needs in its box: its full width, or when `shrunk`, its smallest width
// (`smallest`, or kMinFitScale of the full one rounded up when that is 0), plus `padding`.
int NeededWidth(int textWidth, bool shrunk, int padding, int smallest = 0);

}  // namespace tarvendo
