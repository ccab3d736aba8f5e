/*
 * Attaches the InstallerApp passed at creation to the window, then hands each later message to
 * HandleMessage. HandleMessage paints the whole client area white, claims background erasing, and
 * on destruction stops the idle-reminder timer and ends the message loop; everything else gets
 * default handling.
 */
#include "ui/main_window.h"

namespace tarvendo {
namespace {

LRESULT HandleMessage(InstallerApp& app, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      KillTimer(window, TIMER_IDLE_REMINDER);
      PostQuitMessage(0);
      return 0;
    // Returning nonzero marks the background as erased, so it is not cleared before WM_PAINT fills
    // it.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      RECT client;
      GetClientRect(window, &client);
      FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      EndPaint(window, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE is the earliest message carrying lpCreateParams; storing the pointer here serves
  // every message after it.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* app = static_cast<InstallerApp*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(app));
    if (app) app->mainWindow = window;
  }
  auto* app = reinterpret_cast<InstallerApp*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages before WM_NCCREATE, or with no app passed, get default handling.
  if (!app) return DefWindowProcW(window, message, wParam, lParam);
  return HandleMessage(*app, window, message, wParam, lParam);
}

}  // namespace tarvendo
