// Writes PNGs of the drawing primitives and of every owner-drawn widget in every state,
// at the system DPI given on the command line, for review by eye.
//   wine gallery.exe OUTPUT_FOLDER DPI
#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "app/config.h"
#include "ui/draw/assets.h"
#include "ui/draw/colors.h"
#include "ui/draw/crossfade.h"
#include "ui/draw/draw.h"
#include "ui/window/frame.h"
#include "ui/draw/gdiplus_scoped.h"
#include "ui/window/main_window.h"
#include "ui/pages/widgets.h"

using namespace tarvendo;

namespace {

// Passed to GdipSaveImageToFile as the encoder id.
const CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// A 32-bit DIB in a memory DC.
struct Canvas {
  // Made in the default member initializer, before the constructor body uses it. With nullptr the
  // DC is compatible with the screen.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  int width, height;
  Canvas(int w, int h) : width(w), height(h) {
    BITMAPINFO info = {};
    // A negative height makes the DIB top-down, so row 0 is the top of the picture.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
    void* bits = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    previous = SelectObject(dc, bitmap);
    RECT all = {0, 0, w, h};
    // Anything a painter leaves untouched stays white in the PNG.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    // Puts the original bitmap back first, since a bitmap still selected into a DC must not be
    // deleted.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  bool Save(const std::wstring& path) {
    // Flushes batched GDI calls so all drawing has reached the DIB bits before GDI+ reads them.
    GdiFlush();
    SelectObject(dc, previous);  // the bitmap is read while no DC holds it
    Gdiplus::GpBitmap* image = nullptr;
    bool ok = gp::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) == Gdiplus::Ok &&
              gp::GdipSaveImageToFile(image, path.c_str(), &kPngEncoder, nullptr) == Gdiplus::Ok;
    if (image) gp::GdipDisposeImage(image);
    // Reselected so the canvas stays drawable after a save. Every save prints a wrote or FAILED
    // line.
    SelectObject(dc, bitmap);
    std::wprintf(L"%ls %ls\n", ok ? L"wrote" : L"FAILED", path.c_str());
    return ok;
  }
};

struct Gallery {
  std::wstring folder;
  int dpi;
  std::wstring Path(const std::wstring& name) const {
    // For folder "out", dpi 144 and name "hide_hot", this gives "out\144dpi_hide_hot.png".
    return folder + L"\\" + std::to_wstring(dpi) + L"dpi_" + name + L".png";
  }
};

LRESULT CALLBACK PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// Creates a hidden popup with no window logic of its own and stores it in app.window.handle so the
// controls made later have a parent. On failure it returns null.
HWND CreateStandIn(InstallerApp& app) {
  WNDCLASSEXW wc = {sizeof(wc)};
  wc.lpfnWndProc = PlainProc;
  wc.hInstance = app.instance;
  wc.lpszClassName = L"TarvendoGalleryWindow";
  RegisterClassExW(&wc);
  app.window.handle = CreateWindowExW(0, wc.lpszClassName, L"gallery", WS_POPUP | WS_CLIPCHILDREN, 0, 0, Px(app, 580),
                                      Px(app, 470), nullptr, nullptr, app.instance, nullptr);
  return app.window.handle;
}

void Frame(InstallerApp& app, const Gallery& g, const std::wstring& name, int w, int h, const PagePainter& paint) {
  Canvas canvas(Px(app, w), Px(app, h));
  // Paints a whole frame through ComposeFrame with the given painter, the same path the window's
  // pages take.
  ComposeFrame(app, canvas.dc, canvas.width, canvas.height, paint);
  canvas.Save(g.Path(name));
}

void Widget(InstallerApp& app, const Gallery& g, HWND control, UINT state, const std::wstring& name) {
  RECT rc;
  GetClientRect(control, &rc);
  Canvas canvas(rc.right, rc.bottom);
  // Builds the DRAWITEMSTRUCT an owner-drawn button's parent would receive: full redraw, the given
  // state flags, the canvas DC and the control's client rectangle, so PaintControl draws one state
  // offline.
  DRAWITEMSTRUCT item = {ODT_BUTTON, static_cast<UINT>(GetDlgCtrlID(control)), 0, ODA_DRAWENTIRE, state,
                         control, canvas.dc, rc, 0};
  PaintControl(app, item);
  canvas.Save(g.Path(name));
}

void Backdrops(InstallerApp& app, const Gallery& g, const std::wstring& suffix) {
  // Shared by both sizes: backdrop, logo and caption buttons drawn at 580x360 and at the taller
  // 580x470.
  auto welcomeLike = [&app](DrawContext& ctx, int w, int h) {
    DrawBackdrop(ctx, app, static_cast<float>(w), static_cast<float>(h));
    DrawLogo(ctx, app, w);
    DrawCaptionButtons(ctx, app, w);
  };
  Frame(app, g, L"backdrop" + suffix, 580, 360, welcomeLike);
  Frame(app, g, L"backdrop_panel" + suffix, 580, 470, welcomeLike);
}

void Widgets(InstallerApp& app, const Gallery& g) {
  struct State {
    UINT flags;
    const wchar_t* name;
  };
  const State plainHotPressed[] = {{0, L"normal"}, {ODS_HOTLIGHT, L"hot"}, {ODS_SELECTED, L"pressed"}};
  for (const State& s : plainHotPressed) {
    Widget(app, g, app.welcome.browseButton, s.flags, std::wstring(L"browse_") + s.name);
    Widget(app, g, app.welcome.licenseLink, s.flags, std::wstring(L"license_") + s.name);
    Widget(app, g, app.welcome.hideButton, s.flags, std::wstring(L"hide_") + s.name);
    Widget(app, g, app.result.openFolderButton, s.flags, std::wstring(L"openfolder_") + s.name);
    Widget(app, g, app.result.closeButton, s.flags, std::wstring(L"close_") + s.name);
    // The launch button's look follows app.result.succeeded, so it is drawn once as launch and
    // once as reinstall.
    app.result.succeeded = true;
    Widget(app, g, app.result.launchButton, s.flags, std::wstring(L"launch_") + s.name);
    app.result.succeeded = false;
    Widget(app, g, app.result.launchButton, s.flags, std::wstring(L"reinstall_") + s.name);
  }
  for (bool expanded : {false, true}) {
    // The custom button's look comes from customExpanded rather than from state flags, so the flag
    // is reset after the loop.
    app.welcome.customExpanded = expanded;
    Widget(app, g, app.welcome.customButton, 0, expanded ? L"custom_expanded" : L"custom_collapsed");
  }
  app.welcome.customExpanded = false;
  const State installStates[] = {{0, L"normal"}, {0, L"hover"}, {ODS_SELECTED, L"pressed"}};
  for (const State& s : installStates) {
    // The install button's hover comes from installHover rather than ODS_HOTLIGHT, so the "hover"
    // entry carries flag 0 and sets installHover by its name.
    app.welcome.installHover = std::wstring(s.name) == L"hover";
    Widget(app, g, app.welcome.installButton, s.flags, std::wstring(L"install_") + s.name);
  }
  app.welcome.installHover = false;
  // The same button under other accents.
  const COLORREF accent = app.window.accent;
  const std::pair<COLORREF, const wchar_t*> accents[] = {
      {RGB(0x16, 0x77, 0xFF), L"1677FF"}, {RGB(0xE0, 0x30, 0x30), L"E03030"}, {RGB(0x2E, 0xA0, 0x60), L"2EA060"}};
  for (const auto& [colour, name] : accents) {
    app.window.accent = colour;
    Widget(app, g, app.welcome.installButton, 0, std::wstring(L"install_accent_") + name);
  }
  app.window.accent = accent;

  // Index 0 hovers nothing, 1 the minimize button and 2 the close button, matching the names
  // array.
  for (int hover = 0; hover < 3; ++hover) {
    app.window.hoverMinimize = hover == 1;
    app.window.hoverClose = hover == 2;
    const wchar_t* names[] = {L"caption_normal", L"caption_minimize_hover", L"caption_close_hover"};
    Frame(app, g, names[hover], 120, 40, [&app](DrawContext& ctx, int w, int h) {
      DrawBackdrop(ctx, app, static_cast<float>(w), static_cast<float>(h));
      DrawCaptionButtons(ctx, app, w);
    });
  }
  app.window.hoverMinimize = app.window.hoverClose = false;
}

void CrossFades(InstallerApp& app, const Gallery& g) {
  // A fade needs two backgrounds, so with fewer nothing is written.
  if (app.pictures.backgrounds.size() < 2) return;
  app.pictures.currentBackground = 0;
  app.pictures.nextBackground = 1;
  app.pictures.transitionActive = true;
  // Captures the start, a point 425 ms in, and kCrossFadeMs of the fade from background 0 to 1.
  for (int elapsed : {0, 425, kCrossFadeMs}) {
    app.pictures.transitionElapsed = elapsed;
    Frame(app, g, L"crossfade_" + std::to_wstring(elapsed) + L"ms", 580, 260, [&app](DrawContext& ctx, int w, int) {
      DrawBackground(ctx, app, static_cast<float>(w), 260);
    });
  }
  app.pictures.transitionActive = false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::wprintf(L"usage: gallery OUTPUT_FOLDER DPI\n");
    return 2;
  }
  // Anything below 96 is raised to 96, and non-numeric text, which _wtoi reads as 0, also gives
  // 96.
  Gallery g{argv[1], std::max(96, _wtoi(argv[2]))};
  InstallerConfig config;
  config.appName = L"Tarvendo Notes";
  config.backgroundResourceIds = {211, 212, 213};
  InstallerApp app(GetModuleHandleW(nullptr), config);
  app.window.dpi = g.dpi;
  // For example, 144 DPI gives a scale of 1.5.
  app.window.scale = g.dpi / 96.0;
  CreateFonts(app);
  LoadAssets(app);
  if (!CreateStandIn(app)) return 1;
  CreateControls(app);
  CreateResultButtons(app);

  Backdrops(app, g, L"_picture");
  Widgets(app, g);
  CrossFades(app, g);

  // Without pictures: the light-blue decoration, the placeholder logo, white control backdrops.
  const OwnedImage* picture = app.pictures.backgroundImage;
  // The logo and its icon are taken out and the background pointer cleared so drawing falls back
  // to the plain look. All three are put back before the window is destroyed.
  OwnedImage logo = std::move(app.pictures.logoImage);
  HICON icon = app.pictures.logoIcon.release();
  app.pictures.backgroundImage = nullptr;
  Backdrops(app, g, L"_plain");
  Widget(app, g, app.welcome.installButton, 0, L"install_no_picture");
  Widget(app, g, app.welcome.licenseLink, 0, L"license_no_picture");
  app.pictures.backgroundImage = picture;
  app.pictures.logoImage = std::move(logo);
  app.pictures.logoIcon.reset(icon);
  DestroyWindow(app.window.handle);
  return 0;
}
