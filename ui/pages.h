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
