#pragma once
// The child controls of the main window and their painters.
#include <windows.h>

#include <string_view>
#include <vector>

#include "ui/draw/draw.h"
#include "ui/draw/draw_context.h"
#include "ui/window/frame.h"
#include "ui/window/installer_app.h"
#include "ui/pages/welcome_layout.h"

namespace tarvendo {

// 101, 110, 104, 105, 106, 102, 116 in this order. The first three are the first frame's
// (shown unless `firstVisible` is false: the window makes them after that frame is on
// screen, hidden until they are in place); the folded panel's and Hide are made hidden.
void CreateControls(InstallerApp& app, bool firstVisible = true);
// The faces of the first frame's controls where LayoutControls puts them (101 and, unless
// uninstalling, 110 and 104): the frame is composed from these before the controls exist.
std::vector<FirstFrameFace> FirstFrameFaces(InstallerApp& app);
// 111, 112, 113, hidden (first visit of the result page).
void CreateResultButtons(InstallerApp& app);
HWND CreateOwnerDrawButton(InstallerApp& app, int id, int x, int y, int w, int h, bool visible = true);
// Every control's window text is its visible, localized caption (what screen readers announce).
void ApplyControlTexts(InstallerApp& app);
// The hidden progress bar, made on first use, at `percent` with the step's text.
void UpdateProgressBar(InstallerApp& app, int percent, const std::wstring& stepText);
// Sets every control's font from app.window.fonts again (after the fonts were remade).
void ApplyControlFonts(InstallerApp& app);
// WM_DRAWITEM painter chosen by control id; other ids are ignored.
void PaintControl(InstallerApp& app, const DRAWITEMSTRUCT& item);
// Face gradient of the Install button: derived from the accent, darker when
// pressed, brighter when hovered.
struct InstallFaceColours {
  COLORREF top;
  COLORREF bottom;
};
InstallFaceColours InstallFace(COLORREF accent, bool pressed, bool hover);

// The caption a painted button draws: its text, box (pixels of the control `w` by `h`) and style.
struct ControlCaption {
  std::wstring text;
  Gdiplus::RectF box;
  TextStyle style;
};
ControlCaption CaptionOf(InstallerApp& app, int id, float w, float h, UINT itemState = 0);

// Width of `text` in `font` on `dc`, in DIPs.
int TextWidthDips(const InstallerApp& app, HDC dc, HFONT font, std::wstring_view text);
// The welcome page's layout for the current language and scale, from its texts' widths.
WelcomeLayout MeasureWelcomeLayout(InstallerApp& app);
// Moves and sizes every control to its place for the current language (mirrored right to
// left) and scale; again whenever either changes.
void LayoutControls(InstallerApp& app);

// A font `base` shrunk (not below kMinFitScale) so that `text` fits `boxWidth` pixels; empty
// when it already fits.
ScopedGdiObject<HFONT> ShrunkFont(HDC dc, HFONT base, std::wstring_view text, int boxWidth);
// Single-line GDI text in `box`, shrunk to fit, in the app's reading order.
void DrawFittedText(const InstallerApp& app, HDC dc, HFONT font, std::wstring_view text, RECT box, COLORREF colour,
                    UINT format);

// Whether `text` fits `boxWidth` pixels on one line once shrunk as far as allowed.
bool FitsOneLineShrunk(HDC dc, HFONT font, std::wstring_view text, int boxWidth);
// `text` in `box`: on one line, shrunk to fit, when it fits so; otherwise wrapped at its own
// size and centred vertically. `align` is DT_LEFT, DT_CENTER or DT_RIGHT.
void DrawTextInBox(const InstallerApp& app, HDC dc, HFONT font, std::wstring_view text, RECT box, COLORREF colour,
                   UINT align);

// Minimise and close glyphs on the main frame (DIPs).
void DrawCaptionButtons(DrawContext& ctx, const InstallerApp& app, int w);

}  // namespace tarvendo
