// Writes a PNG of each page and popup state of the installer window in every language,
// plus the keyboard focus cues, and the result pages over a dark and a light picture; each
// failure is a real failed install, and its log (English) is kept beside its picture:
//   window_screenshots.exe <output folder> <suffix>
// The DPI is the system's (the script switches the prefix between 96 and 144).
#include <windows.h>
#include <objbase.h>
#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <string>

#include "app/run_log.h"
#include "tests/ui_window/harness.h"
#include "ui/draw/gdiplus_holders.h"
#include "ui/window/main_window.h"

using namespace tarvendo;
using namespace tarvendo::test;

namespace {

const CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Lets the window and its popup paint and reach the X server before reading the screen.
// Nothing is forced to repaint: the picture shows what the window itself painted.
void Settle() {
  const ULONGLONG until = GetTickCount64() + 400;
  while (GetTickCount64() < until) {
    Pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

bool SaveScreenRect(const RECT& rect, const std::wstring& path) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  const UniqueWindowDc screen = GetWindowDc(nullptr);
  const UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
  const UniqueGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(screen.get(), w, h));
  {
    const UniqueSelection selected = SelectInto(memory.get(), bitmap.get());
    BitBlt(memory.get(), 0, 0, w, h, screen.get(), rect.left, rect.top, SRCCOPY | CAPTUREBLT);
  }
  UniqueGpImage image;
  gp::GdipCreateBitmapFromHBITMAP(bitmap.get(), nullptr, reinterpret_cast<Gdiplus::GpBitmap**>(image.put()));
  const bool saved = image && gp::GdipSaveImageToFile(image.get(), path.c_str(), &kPngEncoder, nullptr) == Gdiplus::Ok;
  return saved;
}

// Pictures of this program's resources besides the sample's three.
constexpr int32_t kDarkPictureId = 214;
constexpr int32_t kLightPictureId = 215;

struct Shot {
  const wchar_t* name;
  std::function<void(TestWindow&)> prepare;
  int32_t picture = 0;  // the only background; 0 for the sample's
};

void ToProgress(TestWindow& t, int percent) {
  t.Command(ID_INSTALL);
  t.HoldWorker();
  t.Progress(percent, L"Extracting");
}

// A refusal of Install Now: what the path box holds and where it came from.
struct Refusal {
  const wchar_t* name;
  std::wstring folder;
  enum { kTyped, kDirSwitch, kSettings } origin;
};

// Captures the first message box titled `title` that shows within the deadline, then
// closes it; the thread that opened it waits in the box until then.
UniqueJoinedThread CaptureBox(const std::wstring& title, const std::wstring& path, bool& saved) {
  return testsupport::StartThread([title, path, &saved] {
    const ULONGLONG deadline = GetTickCount64() + 15000;
    HWND box = nullptr;
    while (!(box = FindWindowW(L"#32770", title.c_str())) && GetTickCount64() < deadline) Sleep(20);
    if (!box) return;
    Sleep(400);  // its text painted and on the X server, as Settle gives a window
    RECT rect;
    GetWindowRect(box, &rect);
    saved = SaveScreenRect(rect, path);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
}

// A drive letter this system does not have.
std::wstring MissingDrive() {
  const DWORD drives = GetLogicalDrives();
  for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter) {
    if (!(drives & (1u << (letter - L'A')))) return std::wstring(1, letter) + L":\\";
  }
  return L"Q:\\";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_screenshots <output folder> <suffix>\n");
    return 2;
  }
  const std::wstring folder = argv[1];
  const std::wstring suffix = argv[2];
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ApplyDpiAwareness();
  TempFolder nothingInstalled;  // success without a program to start keeps the result page
  std::wstring failureLog;      // where the failed install of the language on show logs

  const auto succeed = [&](TestWindow& t) {
    SetWindowTextW(t.app->welcome.pathEdit, nothingInstalled.path.c_str());
    ToProgress(t, 100);
    t.Finish(true);
  };
  const auto fail = [&](TestWindow& t) {
    // A real attempt: this program carries no payload, so the worker fails, and the page
    // words it in the language on show while the log words it in English.
    RunLog log;
    std::wstring error;
    if (OpenRunLog(log, failureLog, error)) t.app->run.log = &log;
    t.Command(ID_INSTALL);
    PumpUntil([&] { return t.app->page == Page::Result; }, 60000);
    t.app->run.log = nullptr;
  };
  const Shot shots[] = {
      {L"welcome", [](TestWindow&) {}},
      {L"welcome-custom", [](TestWindow& t) { t.Command(ID_CUSTOM); }},
      {L"progress-0", [](TestWindow& t) { ToProgress(t, 0); }},
      {L"progress-60", [](TestWindow& t) { ToProgress(t, 60); }},
      {L"success", succeed},
      {L"failure", fail},
      {L"success-dark", succeed, kDarkPictureId},
      {L"failure-dark", fail, kDarkPictureId},
      {L"success-light", succeed, kLightPictureId},
      {L"failure-light", fail, kLightPictureId},
      {L"exit-prompt", [](TestWindow& t) { t.Send(WM_CLOSE); }},
      {L"reminder", [](TestWindow& t) { t.Timer(TIMER_IDLE_REMINDER); }},
      {L"focus-install",
       [](TestWindow& t) {
         SetFocus(t.app->welcome.installButton);
         t.Send(WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
       }},
      {L"focus-custom",
       [](TestWindow& t) {
         SetFocus(t.app->welcome.customButton);
         t.Send(WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
       }},
  };
  // Language codes in list order (index 1..11), for the file names.
  const wchar_t* const codes[] = {L"auto", L"zh-CN", L"zh-TW", L"en", L"de", L"fr", L"ja",
                                  L"it",   L"ru",    L"tr",    L"ar", L"pl"};

  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // Each refusal text of the folder check once, from the path box at Install Now.
  const Refusal refusals[] = {
      {L"refused-device-name", L"C:\\Apps\\CON", Refusal::kTyped},
      {L"refused-colon", L"C:\\Acme\\D:\\x", Refusal::kTyped},
      {L"refused-dot", L"C:\\Apps\\Acme.", Refusal::kTyped},
      {L"refused-device-path", L"\\\\?\\C:\\Acme", Refusal::kTyped},
      {L"refused-file", std::wstring(self) + L"\\Acme", Refusal::kTyped},
      {L"refused-drive", MissingDrive() + L"Acme", Refusal::kTyped},
      {L"refused-placeholder", L"{Unknown}\\Acme", Refusal::kSettings},
      {L"refused-quote", L"C:\\Acme\\\"", Refusal::kDirSwitch},
  };

  int failures = 0;
  for (int language = 1; language < 12; ++language) {
    const std::wstring prefix = folder + L"\\" + codes[language] + L"-";
    for (const Refusal& refusal : refusals) {
      TestWindow t;
      t.config = LoadConfig(GetModuleHandleW(nullptr));
      if (!t.CreateAsConfigured()) return 1;
      SendMessageW(t.app->welcome.languageCombo, CB_SETCURSEL, static_cast<WPARAM>(language), 0);
      t.Command(ID_LANGUAGE, CBN_SELCHANGE);
      if (refusal.origin == Refusal::kSettings) t.config.defaultDir = refusal.folder;
      if (refusal.origin == Refusal::kDirSwitch) t.app->run.dirSwitch = refusal.folder;
      SetWindowTextW(t.app->welcome.pathEdit, refusal.folder.c_str());
      const std::wstring path = prefix + refusal.name + L"-" + suffix + L".png";
      bool saved = false;
      {
        UniqueJoinedThread capture = CaptureBox(t.config.appName, path, saved);
        t.Command(ID_INSTALL);  // returns once the box is closed
      }
      if (!saved) {
        std::fwprintf(stderr, L"no box for %ls\n", path.c_str());
        ++failures;
      } else {
        std::wprintf(L"%ls\n", path.c_str());
      }
    }
    // The box of a /LOG= file that cannot be written, as the installer shows it before anything else.
    const InstallerConfig config = LoadConfig(GetModuleHandleW(nullptr));
    const std::wstring path = prefix + L"refused-log-" + suffix + L".png";
    bool saved = false;
    {
      UniqueJoinedThread capture = CaptureBox(config.appName, path, saved);
      const std::wstring text = LogRefusalText(language, L"C:\\Logs\\setup.log", L"The system cannot find the path specified.");
      MessageBoxW(nullptr, text.c_str(), config.appName.c_str(), MB_OK | MB_ICONERROR);
    }
    if (!saved) ++failures;
  }

  for (int language = 1; language < 12; ++language) {
    for (const Shot& shot : shots) {
      TestWindow t;
      t.config = LoadConfig(GetModuleHandleW(nullptr));
      if (shot.picture) t.config.backgroundResourceIds = {shot.picture};
      if (!t.CreateAsConfigured()) {
        std::fprintf(stderr, "cannot create the window\n");
        return 1;
      }
      SetForegroundWindow(t.window());
      failureLog = folder + L"\\" + codes[language] + L"-" + shot.name + L"-" + suffix + L".log";
      SendMessageW(t.app->welcome.languageCombo, CB_SETCURSEL, static_cast<WPARAM>(language), 0);
      t.Command(ID_LANGUAGE, CBN_SELCHANGE);
      shot.prepare(t);
      Settle();
      RECT rect;
      GetWindowRect(t.window(), &rect);
      const std::wstring path =
          folder + L"\\" + codes[language] + L"-" + shot.name + L"-" + suffix + L".png";
      if (!SaveScreenRect(rect, path)) {
        std::fwprintf(stderr, L"could not write %ls\n", path.c_str());
        ++failures;
      } else {
        std::wprintf(L"%ls\n", path.c_str());
      }
    }
  }
  CoUninitialize();
  return failures ? 1 : 0;
}
