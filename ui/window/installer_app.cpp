#include "ui/window/installer_app.h"

#include <cmath>

#include "app/install_path.h"
#include "app/localization.h"
#include "ui/draw/picture_preparation.h"
#include "ui/window/window_rules.h"

namespace tarvendo {

InstallerApp::InstallerApp(HINSTANCE moduleHandle, const InstallerConfig& settings)
    : instance(moduleHandle), config(&settings) {
  Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, background thread kept
  Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr);
  attempt.installPath = resolveInstallPath(RawInstallPath(settings));
  // The one place the detected language is resolved: every lookup after reads it.
  language.index = detectLanguage(settings.language);
  language.rightToLeft = IsRightToLeftLanguage(language.index);
}

InstallerApp::~InstallerApp() {
  attempt.job.reset();  // joins a worker that is still running
  pictures.firstFrameDecoder.reset();
  pictures.preparation.reset();  // stops the picture thread before its pictures and GDI+ go
  // Every GDI+ object goes before GDI+ itself shuts down.
  pictures.logoImage.reset();
  pictures.backgroundImage = nullptr;
  pictures.backdropBand = {};
  pictures.backgrounds.clear();
  if (gdiplusToken) Gdiplus::GdiplusShutdown(gdiplusToken);
}

HFONT Font(const InstallerApp& app, FontRole role) { return app.window.fonts[FontSlot(role)].get(); }

int Px(const InstallerApp& app, double dips) { return static_cast<int>(std::lround(dips * app.window.scale)); }

std::wstring_view UninstallWording(std::wstring_view key) {
  struct Pair {
    std::wstring_view install, uninstall;
  };
  static constexpr Pair kWording[] = {
      {L"Install", L"UninstallButton"},  {L"Legal", L"UninstallQuestion"}, {L"WaitHint", L"UninstallWaitHint"},
      {L"Done", L"UninstallDone"},       {L"Failed", L"UninstallFailed"},  {L"Reinstall", L"UninstallRetry"},
  };
  for (const Pair& pair : kWording) {
    if (pair.install == key) return pair.uninstall;
  }
  return key;
}

std::wstring Localize(const InstallerApp& app, std::wstring_view key) {
  return LocalizedText(app.language.index, app.run.uninstall ? UninstallWording(key) : key);
}

}  // namespace tarvendo
