#pragma once
// The three page drawers of the main window, in DIPs.
#include <string>

#include <windows.h>

#include "ui/draw/draw_context.h"
#include "ui/theme.h"

namespace tarvendo {
struct InstallerApp;
}

namespace tarvendo {

// Boxes (DIPs) of texts the pages paint; mirrored right to left.
constexpr ControlPlace kWaitHintPlace = {44, 292, 405, 38};
constexpr ControlPlace kPercentPlace = {401, 270, 48, 26};
constexpr ControlPlace kResultTitlePlace = {40, 158, kWindowWidthDips - 80, 38};
constexpr ControlPlace kResultSubtitlePlace = {60, 200, kWindowWidthDips - 120, 44};

// Bold face of the result page's title at `points`, at the window's DPI. Caller deletes it.
HFONT CreateTitleFont(const InstallerApp& app, int points);

void DrawWelcomePage(DrawContext& ctx, InstallerApp& app, int w, int h);
void DrawProgressPage(DrawContext& ctx, InstallerApp& app, int w, int h);
void DrawResultPage(DrawContext& ctx, InstallerApp& app, int w, int h);
// The drawer of app.page.
void DrawCurrentPage(DrawContext& ctx, InstallerApp& app, int w, int h);


// Subtitle of the result page: the finish text or "<appName> <Done>" after success;
// after a failure the message as received, except the two failure keys, which are localized.
std::wstring ResultSubtitle(const InstallerApp& app);

}  // namespace tarvendo
