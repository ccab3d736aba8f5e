#pragma once
// A real installer window in the test process, and the probes the window tests share.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/config.h"
#include "ui/window/installer_app.h"
#include "tests/support/dib_canvas.h"
#include "tests/support/test_files.h"

namespace tarvendo::test {

// Picture colours of pictures.rc (resource 211 + i), as COLORREF.
extern const COLORREF kPictureColours[5];

struct TestWindow {
  InstallerConfig config;
  std::unique_ptr<InstallerApp> app;
  int moves = 0;       // SC_MOVE requests seen by the main window (swallowed)
  int popupMoves = 0;  // same for the popup

  TestWindow();
  ~TestWindow();
  // Creates the window with `pictures` backgrounds (0 = none at all) at `dpi`.
  bool Create(int pictures = 0, int dpi = 96);
  // Creates the window from `config` as it stands (its pictures, the system DPI when dpi is 0).
  bool CreateAsConfigured(int dpi = 0);
  HWND window() const { return app->window.handle; }
  // Sends (not posts) a message to the main window.
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  void Command(int id, int notification = 0);
  // Picks row `selection` of the panel's language list, as a click in the list does.
  void ChooseLanguage(int selection);
  void Timer(UINT_PTR id);
  // Client point in DIPs converted with the window's scale.
  LPARAM ClientPoint(double xDips, double yDips) const;
  void Click(double xDips, double yDips);
  void MouseMove(double xDips, double yDips);
  // Lets the real worker finish and drops what it posted, so that a test can
  // deliver its own completion.
  void HoldWorker();
  void Finish(bool success, const Failure& failure = {});
  void Finish(bool success, FailureReason reason) { Finish(success, FailureOf(reason)); }
  void FinishWithoutResult(bool success);  // a null lParam
  void Progress(int percent, const wchar_t* key);
  // Starts recording (and swallowing) SC_MOVE on the popup, if open.
  void WatchPopup();
};

// Dispatches every queued message of this thread (a WM_QUIT is dropped).
void Pump();
// Pumps until `done` or the deadline; true when `done` held.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);

// True when the timer exists; it is started again with `periodMs` afterwards.
bool TimerRunning(HWND window, UINT_PTR id, UINT periodMs);
std::vector<UINT_PTR> RunningTimers(HWND window);

// Ids of the main window's controls that are visible.
std::vector<int> VisibleControls(HWND window);


// A fresh empty folder under the temporary folder; removed with its files.
struct TempFolder {
  std::wstring path;
  TempFolder();
  ~TempFolder();
};

using testsupport::DibCanvas;
using testsupport::ReadFileBytes;
using testsupport::WindowsPathOfUnix;

}  // namespace tarvendo::test
