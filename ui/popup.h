#pragma once
// The exit prompt and the idle reminder.
#include "ui/installer_app.h"

namespace tarvendo {

constexpr wchar_t kConfirmWindowClass[] = L"TarvendoExitConfirm";

void ShowConfirm(InstallerApp& app, PopupMode mode);
void CloseConfirm(InstallerApp& app, bool destroyMain);
// Size, place, buttons and shape of an open popup again at app.scale (after a DPI change).
void RescaleConfirm(InstallerApp& app);

}  // namespace tarvendo
