#pragma once
// The window's look in one place: palette, metrics in DIPs, control places, timings and font roles.
#include <windows.h>

#include <cstddef>

#include "app/config.h"  // kDefaultAccent and kWhite of the settings
#include "ui/picture_band.h"

namespace tarvendo {

// Palette (COLORREF 0x00BBGGRR). The accent of the Install button comes from the settings
// (kDefaultAccent) or the picture; the other blue parts of the window keep the brand blue.
constexpr COLORREF kBrandBlue = RGB(0x16, 0x77, 0xFF);
constexpr COLORREF kAccentPressed = RGB(0x09, 0x58, 0xD9);
constexpr COLORREF kAccentHot = RGB(0x40, 0x9E, 0xFF);
constexpr COLORREF kPanelFiller = RGB(0xFA, 0xFC, 0xFF);
constexpr COLORREF kPanelText = RGB(0x3A, 0x3A, 0x3A);
constexpr COLORREF kDarkText = RGB(0x18, 0x18, 0x18);
constexpr COLORREF kSubtitleText = RGB(0x72, 0x72, 0x72);

// Window metrics. The collapsed window is the picture band (ui/picture_band.h).
constexpr int kWindowWidthDips = kPictureBandWidthDips;
constexpr int kWindowHeightDips = kPictureBandHeightDips;
constexpr int kCornerDips = 14;
constexpr int kCollapsedHeightDips = kWindowHeightDips;
constexpr int kExpandedHeightDips = 470;
constexpr int kInstallPageHeightDips = 345;
// After a success the "Close" text button sits at 354..382, below 345: the page grows
// so that it can be seen and clicked.
constexpr int kResultSuccessHeightDips = 400;
// The custom panel starts below the welcome picture band.
constexpr int kPanelTopDips = kPictureBandHeightDips;

// Places of the child controls, in DIPs of the client area.
struct ControlPlace {
  int x, y, w, h;
};
constexpr ControlPlace kInstallPlace = {130, 187, 320, 75};
constexpr ControlPlace kBrowsePlace = {496, 427, 34, 24};
constexpr ControlPlace kLicensePlace = {338, 319, 220, 22};
constexpr ControlPlace kLanguagePlace = {110, 386, 180, 150};
constexpr ControlPlace kPathPlace = {110, 427, 380, 24};
constexpr ControlPlace kCustomPlace = {448, 318, 108, 24};
constexpr ControlPlace kHidePlace = {455, 281, 84, 24};
constexpr ControlPlace kLaunchPlace = {140, 300, 220, 44};
constexpr ControlPlace kLaunchFailurePlace = {200, 292, 220, 44};
constexpr ControlPlace kOpenFolderPlace = {370, 300, 160, 44};
constexpr ControlPlace kClosePlace = {280, 354, 120, 28};
// The legal line and the licence link share this band of the welcome page.
constexpr int kLegalTopDips = 314;
constexpr int kLegalBottomDips = 338;

// Timings.
constexpr UINT kIdleReminderMs = 30000;
constexpr UINT kSlideshowMs = 4500;
constexpr UINT kCrossFadeStepMs = 30;

// Face of all GDI and GDI+ text, but Arabic: it has no Arabic letters. "Segoe UI" has them
// on every Windows since Vista.
inline constexpr wchar_t kUiFontFamily[] = L"Microsoft YaHei UI";
inline constexpr wchar_t kArabicFontFamily[] = L"Segoe UI";
constexpr const wchar_t* UiFontFamily(bool rightToLeft) { return rightToLeft ? kArabicFontFamily : kUiFontFamily; }

// Smallest share of its size a text is shrunk to so that it fits its box.
constexpr double kMinFitScale = 0.8;

// The window's GDI fonts by what they are for.
enum class FontRole {
  AppName,        // 24 pt bold, the product name on the welcome page
  Brand,          // 12 pt bold, the publisher in the corner
  ButtonCaption,  // 14 pt, Install and Launch
  Body,           // 11 pt, result texts and secondary buttons
  Small,          // 9 pt, legal line, toggle, hints
  Panel,          // 9 pt, the custom panel's labels and boxes
  Link,           // 10 pt underlined
};
constexpr size_t kFontCount = 7;

struct FontStyle {
  int points;
  int weight;
  bool underline;
};
constexpr FontStyle kFontStyles[kFontCount] = {
    {24, FW_BOLD, false}, {12, FW_BOLD, false},   {14, FW_NORMAL, false}, {11, FW_NORMAL, false},
    {9, FW_NORMAL, false}, {9, FW_NORMAL, false}, {10, FW_NORMAL, true},
};
constexpr size_t FontSlot(FontRole role) { return static_cast<size_t>(role); }

}  // namespace tarvendo
