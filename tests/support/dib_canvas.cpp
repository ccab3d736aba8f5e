/*
 * Wraps a 32-bit top-down DIB section selected into a memory DC, so tests can draw with GDI and
 * then read the pixels straight from memory. The constructor creates the DC and the bitmap and
 * keeps the object the bitmap displaced. The destructor selects that object back before it deletes
 * the bitmap and the DC. Every reader calls GdiFlush first, so batched drawing has reached the
 * bits before they are read.
 */
#include "tests/support/dib_canvas.h"

#include <cstdio>

namespace testsupport {

DibCanvas::DibCanvas(int width, int height) : width_(width), height_(height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, so row 0 of bits_ is the top row and pixel (x, y) is
  // at y * width + x.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  dc_ = CreateCompatibleDC(nullptr);
  bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<const DWORD*>(bits);
  previous_ = SelectObject(dc_, bitmap_);
}

DibCanvas::~DibCanvas() {
  SelectObject(dc_, previous_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

const DWORD* DibCanvas::bits() const {
  GdiFlush();
  return bits_;
}

COLORREF DibCanvas::Pixel(int x, int y) const {
  GdiFlush();
  const DWORD p = bits_[static_cast<size_t>(y) * width_ + x];
  // A DWORD pixel holds 0x00RRGGBB but a COLORREF holds 0x00BBGGRR, so the bytes are reordered:
  // 0x00112233 becomes RGB(0x11, 0x22, 0x33).
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

bool DibCanvas::SaveBmp(const std::wstring& path) const {
  GdiFlush();
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes, rounded up to
  // 16.
  const int stride = (width_ * 3 + 3) & ~3;
  BITMAPFILEHEADER fh = {};
  BITMAPINFOHEADER ih = {};
  ih.biSize = sizeof(ih);
  ih.biWidth = width_;
  ih.biHeight = -height_;
  ih.biPlanes = 1;
  ih.biBitCount = 24;
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof(fh) + sizeof(ih);
  fh.bfSize = fh.bfOffBits + stride * height_;
  fwrite(&fh, sizeof(fh), 1, f);
  fwrite(&ih, sizeof(ih), 1, f);
  std::string row(static_cast<size_t>(stride), '\0');
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const DWORD p = bits_[static_cast<size_t>(y) * width_ + x];
      // 24-bit BMP pixels are stored blue, green, red. The padding bytes at the end of each row
      // are never written and stay zero.
      row[x * 3] = static_cast<char>(p & 0xFF);
      row[x * 3 + 1] = static_cast<char>((p >> 8) & 0xFF);
      row[x * 3 + 2] = static_cast<char>((p >> 16) & 0xFF);
    }
    fwrite(row.data(), 1, row.size(), f);
  }
  fclose(f);
  return true;
}

}  // namespace testsupport
