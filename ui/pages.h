#pragma once
// The three page drawers of the main window, in DIPs.
#include <string>

#include "ui/draw_context.h"

namespace tarvendo {
struct InstallerApp;
}

namespace tarvendo {

void DrawWelcomePage(DrawContext& ctx, InstallerApp& app, int w, int h);
void DrawProgressPage(DrawContext& ctx, InstallerApp& app, int w, int h);
void DrawResultPage(DrawContext& ctx, InstallerApp& app, int w, int h);
// The drawer of app.page.
void DrawCurrentPage(DrawContext& ctx, InstallerApp& app, int w, int h);


// Subtitle of the result page: the finish text or "<appName> <Done>" after success;
// after a failure the message as received, except the two failure keys, which are localized.
std::wstring ResultSubtitle(InstallerApp& app);

}  // namespace tarvendo
