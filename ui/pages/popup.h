#pragma once
// The exit prompt and the idle reminder.
#include <string>

#include "ui/draw/draw.h"
#include "ui/window/installer_app.h"

namespace tarvendo {

constexpr wchar_t kConfirmWindowClass[] = L"TarvendoExitConfirm";

// The popup's message in the current language: text, box (DIPs of the popup) and style.
struct PopupText {
  std::wstring text;
  Gdiplus::RectF box;
  TextStyle style;
};
PopupText PopupMessage(InstallerApp& app, PopupMode mode);

void ShowConfirm(InstallerApp& app, PopupMode mode);
void CloseConfirm(InstallerApp& app, bool destroyMain);
// Size, place, buttons and shape of an open popup again at app.scale (after a DPI change).
void RescaleConfirm(InstallerApp& app);

}  // namespace tarvendo
