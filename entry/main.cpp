// Process entry: prepares the process, builds the application object and runs the window.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <delayimp.h>

#include <cwchar>

#include "app/config.h"
#include "app/handles.h"
#include "ui/installer_app.h"
#include "ui/main_window.h"

namespace {

// Every delay-loaded DLL, and the DLLs it imports in turn, comes from System32 only:
// the loader is asked for exactly that instead of its default search.
FARPROC WINAPI LoadFromSystemOnly(unsigned reason, PDelayLoadInfo info) {
  if (reason != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
  return reinterpret_cast<FARPROC>(LoadLibraryExA(info->szDll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

}  // namespace

extern "C" PfnDliHook __pfnDliNotifyHook2 = LoadFromSystemOnly;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // Before anything else can load a DLL: the folder the installer was started from
  // (often Downloads) must never supply one. Delay-loaded DLLs come after this.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  using namespace tarvendo;
  ApplyDpiAwareness();

  INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  // COM outlives the application object: the window's shell calls need it to the end.
  const ComSession com(COINIT_APARTMENTTHREADED);

  int exitCode = 0;
  {
    const InstallerConfig config = LoadConfig(instance);
    {
      InstallerApp app(instance, config);
      if (!CreateMainWindow(app)) {
        wchar_t text[256];
        std::swprintf(text, 256, L"Cannot create window\r\nWin32 error: %lu", GetLastError());
        MessageBoxW(nullptr, text, L"Error", MB_ICONERROR);
        exitCode = 1;
      } else {
        exitCode = RunMessageLoop();
      }
    }  // the application object goes before the configuration it refers to
  }
  return exitCode;
}
