// Frames per second of the progress page's picture band during a cross-fade, painted
// the way PaintFrame does (memory DC, DIP-scaled graphics, one copy out), at scale 1.5.
//   wine paint_bench.exe [frames]
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "app/config.h"
#include "ui/draw/assets.h"
#include "ui/draw/colors.h"
#include "ui/draw/crossfade.h"
#include "ui/draw/draw.h"
#include "ui/window/frame.h"
#include "ui/draw/gdiplus_scoped.h"
#include "ui/window/installer_app.h"

using namespace tarvendo;

namespace {

constexpr int kDpi = 144;
constexpr int kPageWidthDips = 580;
constexpr int kPageHeightDips = 345;
constexpr int kBandHeightDips = 260;
constexpr int kTimerStepMs = 30;
constexpr double kTimerFps = 1000.0 / kTimerStepMs;

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / frequency.QuadPart;
}

// Paints `frames` frames with the fade advancing one timer step each; returns frames per second.
// `layered` draws each picture through GDI+ on its own instead of DrawBackground's composed fade.
double Run(InstallerApp& app, int frames, bool layered = false) {
  const int cw = Px(app, kPageWidthDips), ch = Px(app, kPageHeightDips);
  HDC screen = GetDC(nullptr);
  ScopedMemoryDC buffer(screen), target(screen);
  ScopedGdiObject<HBITMAP> bufferBitmap(CreateCompatibleBitmap(screen, cw, ch));
  ScopedGdiObject<HBITMAP> targetBitmap(CreateCompatibleBitmap(screen, cw, ch));
  ReleaseDC(nullptr, screen);
  ScopedSelect b(buffer.get(), bufferBitmap.get()), t(target.get(), targetBitmap.get());
  const PagePainter band = [&app, layered](DrawContext& ctx, int w, int) {
    if (layered) {
      DrawCrossFadeLayers(ctx, app.pictures.backgrounds[app.pictures.currentBackground],
                          app.pictures.backgrounds[app.pictures.nextBackground], static_cast<float>(w), kBandHeightDips,
                          CrossFadeEasing(app.pictures.transitionElapsed));
      return;
    }
    DrawBackground(ctx, app, static_cast<float>(w), kBandHeightDips);
  };
  app.pictures.currentBackground = 0;
  app.pictures.nextBackground = 1;
  app.pictures.transitionActive = true;
  const double start = Now();
  for (int i = 0; i < frames; ++i) {
    app.pictures.transitionElapsed = (i * kTimerStepMs) % kCrossFadeMs;
    ComposeFrame(app, buffer.get(), cw, ch, band);
    BitBlt(target.get(), 0, 0, cw, ch, buffer.get(), 0, 0, SRCCOPY);
  }
  GdiFlush();
  return frames / (Now() - start);
}

void Report(const wchar_t* name, double fps) {
  std::wprintf(L"%-36ls %8.1f %12.1f %9.1fx\n", name, fps, kTimerFps, fps / kTimerFps);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int frames = argc > 1 ? std::max(1, _wtoi(argv[1])) : 120;
  InstallerConfig config;
  config.backgroundResourceIds = {212, 213};
  InstallerApp app(GetModuleHandleW(nullptr), config);
  app.window.dpi = kDpi;
  app.window.scale = kDpi / 96.0;

  std::wprintf(L"Progress band %d x %d px (scale %.1f), cross-fade of two 1792 x 1104 pictures, %d frames\n",
               Px(app, kPageWidthDips), Px(app, kBandHeightDips), app.window.scale, frames);
  std::wprintf(L"%-36ls %8ls %12ls %10ls\n", L"pictures", L"fps", L"timer fps", L"headroom");

  // As decoded: every frame reads and resamples the full-size pictures.
  for (int id : {212, 213}) app.pictures.backgrounds.push_back(LoadImageResource(app.instance, id));
  if (!app.pictures.backgrounds[0] || !app.pictures.backgrounds[1]) {
    std::wprintf(L"pictures missing\n");
    return 1;
  }
  app.pictures.backgroundImage = &app.pictures.backgrounds[0];
  Report(L"full size, as decoded", Run(app, frames));

  // As LoadAssets keeps them: pre-scaled once to the band at this scale.
  app.pictures.backgrounds.clear();
  LoadAssets(app);
  Report(L"pre-scaled at load (LoadAssets)", Run(app, frames));
  Report(L"pre-scaled, GDI+ layer by layer", Run(app, std::max(1, frames / 10), true));
  return 0;
}
