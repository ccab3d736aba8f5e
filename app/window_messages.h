#pragma once
// The window messages this program defines for itself, in one place so that no two share
// an id. Workers post them to the window (or to a message-only window without one).
#include <windows.h>

namespace tarvendo {

// Install worker: wParam percent 0..100; lParam a heap std::wstring* holding a status key,
// or null (TakeMessageText takes it over).
constexpr UINT WM_INSTALL_PROGRESS = WM_USER + 1;
// Install worker, its last message: wParam 1 success, 0 failure; lParam a heap
// InstallResult*, or null (TakeInstallResult takes it over).
constexpr UINT WM_INSTALL_FINISHED = WM_USER + 2;
// Picture thread: a picture is ready (or failed); no payload.
constexpr UINT WM_PICTURES_READY = WM_USER + 3;

}  // namespace tarvendo
