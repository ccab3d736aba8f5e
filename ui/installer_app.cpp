#include "ui/installer_app.h"

#include <cmath>

#include "app/install_path.h"
#include "app/localization.h"
#include "ui/window_rules.h"

namespace tarvendo {

InstallerApp::InstallerApp(HINSTANCE moduleHandle, const InstallerConfig& settings)
    : instance(moduleHandle), config(&settings) {
  Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, background thread kept
  Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr);
  installPath = resolveInstallPath(RawInstallPath(settings));
  languageIndex = detectLanguage(settings.language);
  rightToLeft = IsRightToLeftLanguage(languageIndex);
  customExpanded = false;
}

InstallerApp::~InstallerApp() {
  job.reset();  // joins a worker that is still running
  // Every GDI+ object goes before GDI+ itself shuts down.
  logoImage.reset();
  backgroundImage = nullptr;
  backgrounds.clear();
  if (gdiplusToken) Gdiplus::GdiplusShutdown(gdiplusToken);
}

HFONT Font(const InstallerApp& app, FontRole role) { return app.fonts[FontSlot(role)].get(); }

int Px(const InstallerApp& app, double dips) { return static_cast<int>(std::lround(dips * app.scale)); }

std::wstring Localize(InstallerApp& app, std::wstring_view key) {
  return localize(app.languageIndex, app.config->language, key);
}

}  // namespace tarvendo
