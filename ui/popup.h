#pragma once
// The exit prompt (mode 0) and the idle reminder (mode 1).
#include "ui/installer_app.h"

namespace tarvendo {

constexpr wchar_t kConfirmWindowClass[] = L"TarvendoExitConfirm";

void ShowConfirm(InstallerApp& app, BYTE mode);
void CloseConfirm(InstallerApp& app, bool destroyMain);

}  // namespace tarvendo
