#pragma once
// Starting things for the person at the keyboard: the installed program, the success
// page, the licence link. An elevated installer must not hand them its admin token.
#include <windows.h>

#include <string>

namespace tarvendo {

enum class LaunchRoute {
  Direct,         // ShellExecuteW from this process: the child gets this process's token
  DesktopShell,   // the desktop shell (Explorer) starts it, with the person's own token
};

// Elevated, only the desktop shell's route: when it fails nothing is started, since
// the fallback would run the program as administrator. Otherwise the direct call.
LaunchRoute ChooseLaunchRoute(bool elevated);

// Asks the desktop shell to open `file` (a program, a folder or a web address) with
// `parameters` in `folder`. False when the shell or a step on the way is missing.
bool ShellExecuteFromDesktop(const std::wstring& file, const std::wstring& parameters, const std::wstring& folder,
                             const wchar_t* verb, int show);

// Opens `file` on the route ChooseLaunchRoute(elevated) gives. True when it started.
bool OpenForPerson(HWND owner, const std::wstring& file, const std::wstring& folder, const wchar_t* verb, int show,
                   bool elevated);

}  // namespace tarvendo
