#pragma once
// Frames of the main window composed into a memory DC, and pixel probes on them.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/window/installer_app.h"

namespace tarvendo::test {

struct Frame {
  int width = 0;
  int height = 0;
  double scale = 1;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top-down

  COLORREF At(int x, int y) const;
  COLORREF AtDips(double x, double y) const;
};

// The current page, composed exactly as a paint would compose it.
Frame RenderFrame(InstallerApp& app);

// Single-line GDI text drawn alone into a white w x h DIB (the reference for text checks).
Frame RenderText(HFONT font, const std::wstring& text, int w, int h, COLORREF colour, UINT format);

// Pixels of the rectangle whose luminance is below `threshold` ("ink").
std::vector<bool> InkMask(const Frame& frame, const RECT& rect, int threshold);

struct InkBox {
  int left = -1, right = -1;  // -1 when there is no ink
};
InkBox InkColumns(const Frame& frame, const RECT& rect, bool (*isInk)(COLORREF));

int Luminance(COLORREF c);
int TextWidth(HFONT font, const std::wstring& text);

}  // namespace tarvendo::test
