#pragma once
// Colours of the texts drawn over the background picture, chosen from the picture on show
// under each text's box and kept until the picture or the layout changes.
#include <windows.h>

#include <vector>

#include "ui/draw/readable_text.h"

namespace tarvendo {

struct InstallerApp;

struct TextColourChoices {
  const void* picture = nullptr;  // the picture the choices were made for, with its size
  UINT pictureWidth = 0, pictureHeight = 0;
  int bandHeight = 0;
  struct Choice {
    PixelBox box;
    COLORREF wanted;
    double needed;
    TextFallback fallback;
    COLORREF chosen;
  };
  std::vector<Choice> choices;
};

// The colour to draw `wanted` text in over the still picture band, `boxDips` in DIPs of the
// band. Without a picture the text keeps its colour.
COLORREF TextColourOverPicture(const InstallerApp& app, PixelBox boxDips, COLORREF wanted, double needed,
                               TextFallback fallback = TextFallback::WhiteOrDark);

}  // namespace tarvendo
