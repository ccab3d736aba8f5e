#pragma once
// Scoped holders for GDI+ and GDI objects that live for one drawing call.
#include <windows.h>

#include "ui/draw/gdiplus_holders.h"

namespace tarvendo {

// Owns one native GDI+ object and deletes it with `Deleter` at scope end.
template <typename T, auto Deleter>
class GpScoped {
 public:
  GpScoped() = default;
  explicit GpScoped(T* object) : object_(object) {}
  GpScoped(const GpScoped&) = delete;
  GpScoped& operator=(const GpScoped&) = delete;
  ~GpScoped() {
    if (object_) Deleter(object_);
  }
  T** out() { return &object_; }
  T* get() const { return object_; }
  T* release() {
    T* object = object_;
    object_ = nullptr;
    return object;
  }
  void reset(T* object = nullptr) {
    if (object_ && object_ != object) Deleter(object_);
    object_ = object;
  }
  operator T*() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

using ScopedSolidFill = GpScoped<Gdiplus::GpSolidFill, gp::GdipDeleteBrush>;
using ScopedLineBrush = GpScoped<Gdiplus::GpLineGradient, gp::GdipDeleteBrush>;
using ScopedPen = GpScoped<Gdiplus::GpPen, gp::GdipDeletePen>;
using ScopedPath = GpScoped<Gdiplus::GpPath, gp::GdipDeletePath>;
using ScopedGraphics = GpScoped<Gdiplus::GpGraphics, gp::GdipDeleteGraphics>;
using ScopedBitmap = GpScoped<Gdiplus::GpBitmap, gp::GdipDisposeImage>;
using ScopedAttributes = GpScoped<Gdiplus::GpImageAttributes, gp::GdipDisposeImageAttributes>;
using ScopedFontFamily = GpScoped<Gdiplus::GpFontFamily, gp::GdipDeleteFontFamily>;
using ScopedFont = GpScoped<Gdiplus::GpFont, gp::GdipDeleteFont>;
using ScopedStringFormat = GpScoped<Gdiplus::GpStringFormat, gp::GdipDeleteStringFormat>;
using ScopedMatrix = GpScoped<Gdiplus::GpMatrix, gp::GdipDeleteMatrix>;

// Selects a GDI object into a DC and selects the previous one back at scope end.
class ScopedSelect {
 public:
  ScopedSelect(HDC dc, HGDIOBJ object) : dc_(dc), previous_(object ? SelectObject(dc, object) : nullptr) {}
  ScopedSelect(const ScopedSelect&) = delete;
  ScopedSelect& operator=(const ScopedSelect&) = delete;
  ~ScopedSelect() {
    if (previous_) SelectObject(dc_, previous_);
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// A GDI object (brush, pen, bitmap, font) deleted when its holder ends or is reset.
template <typename Handle>
class ScopedGdiObject {
 public:
  ScopedGdiObject() = default;
  explicit ScopedGdiObject(Handle handle) : handle_(handle) {}
  ScopedGdiObject(const ScopedGdiObject&) = delete;
  ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;
  ScopedGdiObject(ScopedGdiObject&& other) noexcept : handle_(other.release()) {}
  ScopedGdiObject& operator=(ScopedGdiObject&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~ScopedGdiObject() { reset(); }
  void reset(Handle handle = nullptr) {
    if (handle_ && handle_ != handle) DeleteObject(handle_);
    handle_ = handle;
  }
  Handle release() {
    Handle handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  Handle handle_ = nullptr;
};

// An icon made by LoadImage/CreateIcon, destroyed when its holder ends or is reset.
class ScopedIcon {
 public:
  ScopedIcon() = default;
  explicit ScopedIcon(HICON icon) : icon_(icon) {}
  ScopedIcon(const ScopedIcon&) = delete;
  ScopedIcon& operator=(const ScopedIcon&) = delete;
  ~ScopedIcon() { reset(); }
  void reset(HICON icon = nullptr) {
    if (icon_ && icon_ != icon) DestroyIcon(icon_);
    icon_ = icon;
  }
  HICON release() {
    HICON icon = icon_;
    icon_ = nullptr;
    return icon;
  }
  HICON get() const { return icon_; }
  explicit operator bool() const { return icon_ != nullptr; }

 private:
  HICON icon_ = nullptr;
};

// A memory DC deleted at scope end.
class ScopedMemoryDC {
 public:
  explicit ScopedMemoryDC(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
  ScopedMemoryDC(const ScopedMemoryDC&) = delete;
  ScopedMemoryDC& operator=(const ScopedMemoryDC&) = delete;
  ~ScopedMemoryDC() {
    if (dc_) DeleteDC(dc_);
  }
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HDC dc_;
};

// Saves text colour, background mode and font of a DC and restores them at scope end.
class ScopedTextState {
 public:
  ScopedTextState(HDC dc, HFONT font)
      : dc_(dc),
        colour_(GetTextColor(dc)),
        mode_(SetBkMode(dc, TRANSPARENT)),
        font_(font ? SelectObject(dc, font) : nullptr) {}
  ScopedTextState(const ScopedTextState&) = delete;
  ScopedTextState& operator=(const ScopedTextState&) = delete;
  ~ScopedTextState() {
    if (font_) SelectObject(dc_, font_);
    SetBkMode(dc_, mode_);
    SetTextColor(dc_, colour_);
  }

 private:
  HDC dc_;
  COLORREF colour_;
  int mode_;
  HGDIOBJ font_;
};

}  // namespace tarvendo
