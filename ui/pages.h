#pragma once
// The three page drawers of the main window, in DIPs.
#include "ui/draw.h"
#include "ui/installer_app.h"

namespace tarvendo {

void DrawWelcomePage(DrawContext& ctx, InstallerApp& app, int w, int h);
void DrawProgressPage(DrawContext& ctx, InstallerApp& app, int w, int h);
void DrawResultPage(DrawContext& ctx, InstallerApp& app, int w, int h);
// The drawer of app.page.
void DrawCurrentPage(DrawContext& ctx, InstallerApp& app, int w, int h);

}  // namespace tarvendo

namespace tarvendo {

// Subtitle of the result page: the finish text or "<appName> <Done>" after success;
// after a failure the message as received, except the two failure keys, which are localized.
std::wstring ResultSubtitle(InstallerApp& app);

}  // namespace tarvendo
