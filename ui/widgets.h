#pragma once
// The child controls of the main window and their painters.
#include <windows.h>

#include <string_view>

#include "ui/draw_context.h"
#include "ui/installer_app.h"

namespace tarvendo {

// 101, 110, 104, 105, 106, 102, 116 in this order, right after the main window exists.
void CreateControls(InstallerApp& app);
// 111, 112, 113, hidden (first visit of the result page).
void CreateResultButtons(InstallerApp& app);
HWND CreateOwnerDrawButton(InstallerApp& app, int id, int x, int y, int w, int h);
// Every control's window text is its visible, localized caption (what screen readers announce).
void ApplyControlTexts(InstallerApp& app);
// The hidden progress bar, made on first use, at `percent` with the step's text.
void UpdateProgressBar(InstallerApp& app, int percent, const std::wstring& stepText);
// Sets every control's font from app.fonts again (after the fonts were remade).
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

// Width of `text` in `font` on `dc`, in DIPs.
int TextWidthDips(const InstallerApp& app, HDC dc, HFONT font, std::wstring_view text);
// Right end (DIPs) of the legal sentence's box, where the licence link starts.
int LegalLineRight(InstallerApp& app, HDC dc);
// Places the licence link after the legal sentence; again whenever the language or the scale changes.
void LayoutLicenseLink(InstallerApp& app);

// A font `base` shrunk (not below kMinFitScale) so that `text` fits `boxWidth` pixels; empty
// when it already fits.
ScopedGdiObject<HFONT> ShrunkFont(HDC dc, HFONT base, std::wstring_view text, int boxWidth);
// Single-line GDI text in `box`, shrunk to fit, in the app's reading order.
void DrawFittedText(const InstallerApp& app, HDC dc, HFONT font, std::wstring_view text, RECT box, COLORREF colour,
                    UINT format);

// Minimise and close glyphs on the main frame (DIPs).
void DrawCaptionButtons(DrawContext& ctx, const InstallerApp& app, int w);

}  // namespace tarvendo
