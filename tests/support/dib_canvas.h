#pragma once
// A memory DC whose pixels the tests can read.
#include <windows.h>

#include <string>

namespace testsupport {

// A 32-bit top-down DIB selected into a memory DC, so pixels can be read directly.
class DibCanvas {
 public:
  DibCanvas(int width, int height);
  ~DibCanvas();
  DibCanvas(const DibCanvas&) = delete;
  DibCanvas& operator=(const DibCanvas&) = delete;
  HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }
  COLORREF Pixel(int x, int y) const;
  // Pixels as 0x00RRGGBB, row by row from the top, after pending drawing is flushed.
  const DWORD* bits() const;
  // Writes the canvas as a 24-bit BMP (for looking at a failure).
  bool SaveBmp(const std::wstring& path) const;

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  const DWORD* bits_ = nullptr;
};

}  // namespace testsupport
