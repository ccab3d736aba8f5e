#pragma once
// The off-screen frame of the main window, its shape, and control backdrops.
#include <windows.h>

#include <functional>
#include <vector>

#include "ui/draw/draw_context.h"
#include "ui/draw/gdiplus_holders.h"

namespace tarvendo {

struct InstallerApp;

// One WM_PAINT of the main window: off-screen white buffer, DIP-scaled graphics,
// `drawPage`(ctx, W, H) in logical units, then one copy to the screen.
using PagePainter = std::function<void(DrawContext& ctx, int w, int h)>;
void PaintFrame(InstallerApp& app, HWND window, const PagePainter& drawPage);

// Same frame composed into a caller's memory DC of cw x ch pixels (tests, benchmarks).
void ComposeFrame(InstallerApp& app, HDC target, int cw, int ch, const PagePainter& drawPage);

// The window's whole picture as it first shows: the page and the faces of its owner-drawn
// controls, composed while the window is still hidden and put on screen in one copy right
// after it shows, so that nobody sees it black or half-drawn.
struct WholeWindowFrame {
  UniqueGdiObject<HBITMAP> bitmap;
  int width = 0;
  int height = 0;
};
// An owner-drawn control of the first frame, by its id and its place in the client area.
// The faces are drawn from these, so the controls themselves may come after the frame.
struct FirstFrameFace {
  int id = 0;
  RECT box = {};
};
using ControlPainter = std::function<void(const DRAWITEMSTRUCT& item)>;
// The painter gets each face as its control would, at (0, 0) of a surface of the face's
// size, with no control handle. False, with nothing made, when no surface can be had.
bool ComposeWholeWindow(InstallerApp& app, HWND window, const PagePainter& drawPage,
                        const ControlPainter& paintControl, const std::vector<FirstFrameFace>& faces,
                        WholeWindowFrame& frame);
// Copies the frame over the whole client area, the controls' places included.
void ShowWholeWindow(HWND window, const WholeWindowFrame& frame);

// Resizes the window to heightDips and re-cuts its rounded region when needed.
void ApplyWindowShape(InstallerApp& app, int heightDips);

// Height (DIPs) of the picture band on a page `pageHeightDips` tall: the page's own height
// when it is shorter than the picture band.
int BackdropBandHeight(int pageHeightDips);

// Paints the picture under an owner-drawn control so that it looks transparent.
void PaintControlBackdrop(const InstallerApp& app, const DRAWITEMSTRUCT& item);

}  // namespace tarvendo
