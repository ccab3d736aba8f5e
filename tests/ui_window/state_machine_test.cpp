// The page state machine, driven by messages to the real window.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "app/run_log.h"
#include "engine/install/install_job.h"
#include "tests/support/temp_environment.h"
#include "tests/ui_window/harness.h"
#include "ui/pages/pages.h"
#include "ui/window/window_actions.h"

namespace tarvendo::test {
namespace {

// Each value stands for one user or worker event. Apply turns it into messages to the real window,
// and each row of kRows lists these values in the order they happen.
enum class Ev {
  Install,        // "Install Now"; the real worker's messages are held back
  InstallAndRun,  // "Install Now", then the real worker runs to its end
  Custom,
  Close,          // WM_CLOSE (Alt+F4, taskbar)
  ClickClose,     // left button on the close glyph
  ClickMinimize,  // left button on the minimise glyph
  IdleTick,
  PopupOk,
  PopupInstall,
  PopupCloseGlyph,
  FinishOk,
  FinishFail,
  FinishNullFail,
  Launch,  // "Launch Now" / "Reinstall"
  CloseButton,
  Hide,
  Pump,
};

// Sends the messages for one event. The events that start the worker (Install, PopupInstall,
// Launch) are followed by HoldWorker, so a row decides the outcome through its Finish events. An
// ASSERT in this void helper only leaves Apply, so the caller wraps each call in
// ASSERT_NO_FATAL_FAILURE.
void Apply(TestWindow& t, Ev ev) {
  InstallerApp& app = *t.app;
  switch (ev) {
    case Ev::Install:
      t.Command(ID_INSTALL);
      t.HoldWorker();
      break;
    case Ev::InstallAndRun:
      t.Command(ID_INSTALL);
      // Pumps messages until the real worker's final message has moved the page to Result. If that
      // never happens, the assertion fails.
      ASSERT_TRUE(PumpUntil([&] { return app.page == Page::Result; }));
      break;
    case Ev::Custom:
      t.Command(ID_CUSTOM);
      break;
    case Ev::Close:
      t.Send(WM_CLOSE);
      break;
    case Ev::ClickClose:
      t.Click(560, 15);
      break;
    case Ev::ClickMinimize:
      // The same row as the close glyph, 30 DIPs further left.
      t.Click(530, 15);
      break;
    case Ev::IdleTick:
      t.Timer(TIMER_IDLE_REMINDER);
      break;
    case Ev::PopupOk:
      // The popup events need an open popup. Without one, the assertion ends Apply before anything
      // is sent.
      ASSERT_TRUE(app.popup.window);
      // A synchronous WM_COMMAND with BN_CLICKED and the button's handle in lParam, the same
      // message a real click on the button produces.
      SendMessageW(app.popup.window, WM_COMMAND, MAKEWPARAM(ID_CONFIRM_OK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(app.popup.okButton));
      break;
    case Ev::PopupInstall:
      ASSERT_TRUE(app.popup.window);
      SendMessageW(app.popup.window, WM_COMMAND, MAKEWPARAM(ID_CONFIRM_INSTALL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(app.popup.installButton));
      t.HoldWorker();
      break;
    case Ev::PopupCloseGlyph: {
      ASSERT_TRUE(app.popup.window);
      RECT client;
      GetClientRect(app.popup.window, &client);
      // Presses the left button 12 DIPs in from the popup's right edge and 14 DIPs down. The Px
      // conversion lands this on the close corner at any DPI.
      SendMessageW(app.popup.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.right - Px(app, 12), Px(app, 14)));
      break;
    }
    case Ev::FinishOk:
      t.Finish(true);
      break;
    case Ev::FinishFail:
      t.Finish(false, FailureReason::kExtractionFailed);
      break;
    case Ev::FinishNullFail:
      // A failed finish that carries no result detail. WorkerMessagesTakeNullStrings checks that
      // it becomes kInstallIncomplete.
      t.FinishWithoutResult(false);
      break;
    case Ev::Launch:
      t.Command(ID_LAUNCH);
      t.HoldWorker();
      break;
    case Ev::CloseButton:
      t.Command(ID_CLOSE);
      break;
    case Ev::Hide:
      t.Command(ID_HIDE);
      break;
    case Ev::Pump:
      // Lets posted messages run. The rows that close or destroy something end with Pump so that
      // this work is done before the state is checked.
      Pump();
      break;
  }
}

// The defaults describe the untouched welcome page, so a row spells out fields only up to the last
// one that differs. A bare {false} expects a destroyed window, and the test then checks nothing
// else.
struct Expect {
  bool alive = true;
  Page page = Page::Welcome;
  // Compared as one vector, so both the set and the order of the control IDs must match.
  std::vector<int> visible;
  // The restored height: 360 on the welcome page, 470 with the panel open, 345 on the progress and
  // failure pages, 400 on the success page.
  int heightDips = 360;
  // Timer IDs that must be running. An empty list means none may run.
  std::vector<UINT_PTR> timers;
  // 0 is the exit prompt and 1 the idle reminder, as used in the rows below.
  int popup = -1;  // -1 none, else its mode
  // The window moves that t.moves counted. The rows where the install is running and a glyph is
  // clicked expect exactly one.
  int moves = 0;
  bool iconic = false;
};

struct Row {
  const char* name;
  std::vector<Ev> events;
  Expect expect;
};
// Test names carry the case; ctest shows no raw bytes.
void PrintTo(const Row&, std::ostream* os) { *os << "see name"; }

const std::vector<int> kWelcome = {ID_INSTALL, ID_LICENSE_LINK, ID_CUSTOM};
// With the custom panel open, the browse button, language list and path box join the welcome
// page's controls.
const std::vector<int> kWelcomeOpen = {ID_INSTALL, ID_BROWSE, ID_LICENSE_LINK, ID_LANGUAGE, ID_PATH, ID_CUSTOM};
const std::vector<int> kProgress = {ID_HIDE};
const std::vector<int> kFailure = {ID_LAUNCH};
const std::vector<int> kSuccess = {ID_LAUNCH, ID_OPEN_FOLDER, ID_CLOSE};
// Only the untouched welcome page keeps the idle reminder timer. Opening the panel, showing a
// popup or leaving the page stops it.
const std::vector<UINT_PTR> kIdle = {TIMER_IDLE_REMINDER};

// Each row starts from a fresh window, and its name becomes the test name, so names must be unique
// and use only letters, digits and underscores. For example, reminder_shown_once opens the
// reminder, dismisses it, opens and dismisses the exit prompt, then ticks again, and still ends
// with no popup and no timer.
const Row kRows[] = {
    {"welcome", {}, {true, Page::Welcome, kWelcome, 360, kIdle}},
    {"custom_opens_panel_and_stops_idle", {Ev::Custom}, {true, Page::Welcome, kWelcomeOpen, 470, {}}},
    {"custom_twice_closes_panel", {Ev::Custom, Ev::Custom}, {true, Page::Welcome, kWelcome, 360, {}}},
    {"custom_before_idle_means_no_reminder", {Ev::Custom, Ev::IdleTick}, {true, Page::Welcome, kWelcomeOpen, 470, {}}},
    {"close_glyph_opens_exit_prompt", {Ev::ClickClose}, {true, Page::Welcome, kWelcome, 360, {}, 0}},
    {"close_message_opens_exit_prompt", {Ev::Close}, {true, Page::Welcome, kWelcome, 360, {}, 0}},
    {"close_while_prompt_open_keeps_one_prompt", {Ev::Close, Ev::Close, Ev::Pump}, {true, Page::Welcome, kWelcome, 360, {}, 0}},
    {"exit_prompt_ok_ends", {Ev::ClickClose, Ev::PopupOk, Ev::Pump}, {false}},
    {"exit_prompt_dismissed_restarts_idle", {Ev::ClickClose, Ev::PopupCloseGlyph}, {true, Page::Welcome, kWelcome, 360, kIdle}},
    {"exit_prompt_install_now", {Ev::ClickClose, Ev::PopupInstall}, {true, Page::Progress, kProgress, 345, {}}},
    {"idle_opens_reminder", {Ev::IdleTick}, {true, Page::Welcome, kWelcome, 360, {}, 1}},
    {"reminder_dismissed_no_restart", {Ev::IdleTick, Ev::PopupCloseGlyph}, {true, Page::Welcome, kWelcome, 360, {}}},
    {"reminder_shown_once",
     {Ev::IdleTick, Ev::PopupCloseGlyph, Ev::ClickClose, Ev::PopupCloseGlyph, Ev::IdleTick},
     {true, Page::Welcome, kWelcome, 360, {}}},
    {"reminder_install_now", {Ev::IdleTick, Ev::PopupInstall}, {true, Page::Progress, kProgress, 345, {}}},
    {"welcome_minimise_glyph", {Ev::ClickMinimize}, {true, Page::Welcome, kWelcome, 360, kIdle, -1, 0, true}},
    {"install", {Ev::Install}, {true, Page::Progress, kProgress, 345, {}}},
    {"install_with_open_panel", {Ev::Custom, Ev::Install}, {true, Page::Progress, kProgress, 345, {}}},
    {"close_ignored_during_install", {Ev::Install, Ev::Close, Ev::Pump}, {true, Page::Progress, kProgress, 345, {}}},
    {"close_glyph_drags_during_install", {Ev::Install, Ev::ClickClose, Ev::Pump}, {true, Page::Progress, kProgress, 345, {}, -1, 1}},
    {"minimise_glyph_drags_during_install", {Ev::Install, Ev::ClickMinimize}, {true, Page::Progress, kProgress, 345, {}, -1, 1}},
    {"hide_minimises_during_install", {Ev::Install, Ev::Hide}, {true, Page::Progress, kProgress, 345, {}, -1, 0, true}},
    {"failure", {Ev::Install, Ev::FinishFail}, {true, Page::Result, kFailure, 345, {}}},
    {"failure_with_null_message", {Ev::Install, Ev::FinishNullFail}, {true, Page::Result, kFailure, 345, {}}},
    {"success_with_nothing_to_launch", {Ev::Install, Ev::FinishOk}, {true, Page::Result, kSuccess, 400, {}}},
    {"real_worker_reports_failure", {Ev::InstallAndRun}, {true, Page::Result, kFailure, 345, {}}},
    {"reinstall_starts_again", {Ev::Install, Ev::FinishFail, Ev::Launch}, {true, Page::Progress, kProgress, 345, {}}},
    {"reinstall_then_success", {Ev::Install, Ev::FinishFail, Ev::Launch, Ev::FinishOk}, {true, Page::Result, kSuccess, 400, {}}},
    {"result_close_message", {Ev::Install, Ev::FinishFail, Ev::Close}, {false}},
    {"result_close_button", {Ev::Install, Ev::FinishOk, Ev::CloseButton, Ev::Pump}, {false}},
    {"result_close_glyph", {Ev::Install, Ev::FinishOk, Ev::ClickClose, Ev::Pump}, {false}},
};

class StateMachine : public ::testing::TestWithParam<Row> {};

TEST_P(StateMachine, Transition) {
  const Row& row = GetParam();
  TestWindow t;
  ASSERT_TRUE(t.Create());
  InstallerApp& app = *t.app;
  // Taken before any event runs, because app.window.handle is expected to be null once the window
  // is destroyed, and IsWindow needs the old handle.
  HWND window = app.window.handle;
  for (Ev ev : row.events) {
    ASSERT_NO_FATAL_FAILURE(Apply(t, ev));
  }
  const Expect& e = row.expect;
  // IsWindow returns a BOOL, so it is turned into a bool before the comparison.
  ASSERT_EQ(IsWindow(window) != FALSE, e.alive);
  if (!e.alive) {
    EXPECT_EQ(app.window.handle, nullptr);
    EXPECT_EQ(app.popup.window, nullptr);
    return;
  }
  EXPECT_EQ(app.page, e.page);
  EXPECT_EQ(VisibleControls(window), e.visible);
  // Setting the first member to sizeof fills in the length field, which GetWindowPlacement
  // requires.
  WINDOWPLACEMENT placement = {sizeof(placement)};
  GetWindowPlacement(window, &placement);  // the restored size, also while minimised
  // The height is checked both in pixels and in the app's own DIP value, so the stored value and
  // the real window must agree.
  EXPECT_EQ(placement.rcNormalPosition.bottom - placement.rcNormalPosition.top, Px(app, e.heightDips));
  EXPECT_EQ(app.window.height, e.heightDips);
  EXPECT_EQ(RunningTimers(window), e.timers);
  // With no popup the main window must be enabled. With a popup, its mode, its buttons and its
  // uniqueness are checked.
  if (e.popup < 0) {
    EXPECT_EQ(app.popup.window, nullptr);
    EXPECT_TRUE(IsWindowEnabled(window));
  } else {
    ASSERT_TRUE(app.popup.window && IsWindow(app.popup.window));
    EXPECT_EQ(static_cast<int>(app.popup.mode), e.popup);
    EXPECT_FALSE(IsWindowEnabled(window)) << "the main window is disabled while the popup is open";
    EXPECT_EQ(IsWindowVisible(app.popup.okButton) != FALSE, e.popup == 0) << "\"OK\" only in the exit prompt";
    EXPECT_TRUE(IsWindowVisible(app.popup.installButton));
    // Exactly one popup of its class.
    int popups = 0;
    // Walks every top-level window of the popup's class. Only those owned by this thread are
    // counted, so windows from other processes don't change the count.
    for (HWND w = FindWindowExW(nullptr, nullptr, L"TarvendoExitConfirm", nullptr); w;
         w = FindWindowExW(nullptr, w, L"TarvendoExitConfirm", nullptr)) {
      if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId()) ++popups;
    }
    EXPECT_EQ(popups, 1);
  }
  EXPECT_EQ(t.moves, e.moves);
  EXPECT_EQ(IsIconic(window) != FALSE, e.iconic);
}

INSTANTIATE_TEST_SUITE_P(Table, StateMachine, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A null text in a progress message still updates the percentage, and a finish without a result
// becomes an incomplete-install failure.
TEST(StateMachineDetails, WorkerMessagesTakeNullStrings) {
  TestWindow t;
  ASSERT_TRUE(t.Create());
  t.Command(ID_INSTALL);
  t.HoldWorker();
  t.Progress(42, nullptr);
  EXPECT_EQ(t.app->progress.percent, 42);
  t.Progress(64, L"Extracting");
  EXPECT_EQ(t.app->progress.percent, 64);
  t.FinishWithoutResult(false);
  EXPECT_EQ(t.app->page, Page::Result);
  EXPECT_FALSE(t.app->result.succeeded);
  EXPECT_EQ(t.app->result.failure.reason, FailureReason::kInstallIncomplete) << "a failure without its detail";
  EXPECT_EQ(t.app->attempt.job, nullptr) << "the finished job is destroyed";
}

// The real worker runs to its end with no payload to extract and reports a corrupted package.
TEST(StateMachineDetails, RealWorkerFailureTextReachesTheResultPage) {
  TestWindow t;
  ASSERT_TRUE(t.Create());
  t.Command(ID_INSTALL);
  ASSERT_TRUE(PumpUntil([&] { return t.app->page == Page::Result; }));
  // The test program carries no payload resource.
  EXPECT_EQ(t.app->result.failure.reason, FailureReason::kPackageCorrupted);
  EXPECT_EQ(t.app->attempt.job, nullptr);
}

// The real worker fails (the test program carries no payload) under a language the
// settings chose: the page words the failure in it, the log of the same run in English.
TEST(StateMachineDetails, FailureReadsInThePersonsLanguageWhileTheLogStaysEnglish) {
  // The language code to configure, the subtitle expected on the result page, and whether the
  // layout must run right to left.
  struct Case {
    const wchar_t* code;
    const wchar_t* shown;
    bool rightToLeft;
  };
  const Case cases[] = {
      {L"ja", L"インストーラーが破損しています。もう一度ダウンロードしてください。", false},
      {L"ar", L"برنامج التثبيت تالف. يرجى تنزيله مرة أخرى.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.code)));
    // The file name holds the process ID and the language code, so two cases or two runs of the
    // test never write to the same log.
    const std::wstring logPath = testsupport::CurrentTempFolder() + L"tarvendo_failure_log_" +
                                 std::to_wstring(GetCurrentProcessId()) + L"_" + c.code + L".txt";
    {
      TestWindow t;
      t.config.language = c.code;
      ASSERT_TRUE(t.Create());
      RunLog log;
      std::wstring error;
      ASSERT_TRUE(OpenRunLog(log, logPath, error)) << testing::PrintToString(error);
      t.app->run.log = &log;
      t.Command(ID_INSTALL);
      ASSERT_TRUE(PumpUntil([&] { return t.app->page == Page::Result; }));
      EXPECT_EQ(t.app->result.failure.reason, FailureReason::kPackageCorrupted);
      EXPECT_EQ(t.app->language.rightToLeft, c.rightToLeft);
      EXPECT_EQ(ResultSubtitle(*t.app), c.shown);
      // The log is declared after the window and is destroyed first, so the app must drop its
      // pointer to the log before the scope ends.
      t.app->run.log = nullptr;
    }
    const std::string bytes = testsupport::ReadFileBytes(logPath);
    DeleteFileW(logPath.c_str());
    EXPECT_NE(bytes.find("Progress 5% Preparing"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("Installation failed: Embedded package corrupted\r\n"), std::string::npos) << bytes;
    // Any byte with its high bit set belongs to non-ASCII text. An English-only log has no such
    // byte.
    const auto foreign = std::find_if(bytes.begin(), bytes.end(), [](char ch) { return (ch & 0x80) != 0; });
    EXPECT_EQ(foreign, bytes.end()) << "only English in the log:\n" << bytes;
  }
}

TEST(StateMachineDetails, ResultButtonsArePlacedByOutcome) {
  TestWindow t;
  ASSERT_TRUE(t.Create(1));  // with a picture: controls show the band behind them
  InstallerApp& app = *t.app;
  // Turns a control's top-left corner from screen coordinates into the main window's client
  // coordinates, in pixels.
  const auto origin = [&](HWND control) {
    RECT rc;
    GetWindowRect(control, &rc);
    POINT pt = {rc.left, rc.top};
    ScreenToClient(app.window.handle, &pt);
    return std::pair<int, int>(pt.x, pt.y);
  };
  t.Command(ID_INSTALL);
  t.HoldWorker();
  t.Finish(false, FailureReason::kCopyFailed);
  // After a failure, the launch button ("Reinstall") stands alone at 200, 292 DIPs.
  EXPECT_EQ(origin(app.result.launchButton), std::make_pair(Px(app, 200), Px(app, 292)));
  // Shown buttons paint themselves without waiting for the pointer.
  Pump();
  HDC dc = GetDC(app.result.launchButton);
  // A point inside the button's face, checked once the pump has let the button paint itself.
  const COLORREF face = GetPixel(dc, Px(app, 12), Px(app, 22));
  ReleaseDC(app.result.launchButton, dc);
  EXPECT_EQ(face, RGB(0x16, 0x77, 0xFF)) << std::hex << face;
  t.Command(ID_LAUNCH);
  t.HoldWorker();
  // Reinstall goes back to the progress page, which hides the result buttons.
  EXPECT_FALSE(IsWindowVisible(app.result.launchButton));
  t.Finish(true);
  // After a success there are three buttons: launch and open folder share one row at y 300, and
  // close sits below them at y 354.
  EXPECT_EQ(origin(app.result.launchButton), std::make_pair(Px(app, 140), Px(app, 300)));
  EXPECT_EQ(origin(app.result.openFolderButton), std::make_pair(Px(app, 370), Px(app, 300)));
  EXPECT_EQ(origin(app.result.closeButton), std::make_pair(Px(app, 280), Px(app, 354)));
  // "Close" is a bare caption: below the picture band it sits on the page's filler.
  Pump();
  HDC closeDc = GetDC(app.result.closeButton);
  const COLORREF underClose = GetPixel(closeDc, Px(app, 3), Px(app, 25));
  ReleaseDC(app.result.closeButton, closeDc);
  EXPECT_EQ(underClose, RGB(0xFA, 0xFC, 0xFF)) << std::hex << underClose;
  // Every button of the page can be seen: inside the client area.
  RECT client;
  GetClientRect(app.window.handle, &client);
  // Checks each button's bottom-right corner against the client rectangle, so no button is cut off
  // at any DPI.
  for (HWND button : {app.result.launchButton, app.result.openFolderButton, app.result.closeButton}) {
    RECT rc;
    GetWindowRect(button, &rc);
    POINT corner = {rc.right, rc.bottom};
    ScreenToClient(app.window.handle, &corner);
    EXPECT_LE(corner.x, client.right);
    EXPECT_LE(corner.y, client.bottom) << "button " << GetDlgCtrlID(button) << " is cut off";
  }
}

TEST(StateMachineDetails, InstallTakesTheTypedFolderAndKeepsThePreviousOneWhenEmpty) {
  TestWindow t;
  ASSERT_TRUE(t.Create());
  InstallerApp& app = *t.app;
  // The default folder that the window starts with. It must not be empty for the later comparisons
  // to mean anything.
  const std::wstring initial = app.attempt.installPath;
  ASSERT_FALSE(initial.empty());
  t.Command(ID_CUSTOM);
  SetWindowTextW(app.welcome.pathEdit, L"C:\\Typed Folder\\App");
  t.Command(ID_INSTALL);
  ASSERT_TRUE(app.attempt.job);
  EXPECT_EQ(app.attempt.installPath, L"C:\\Typed Folder\\App");
  // The typed folder reaches only attempt.installPath and the job's installDir. The job's copy of
  // the settings keeps the packed default folder.
  EXPECT_EQ(app.attempt.job->config.defaultDir, app.config->defaultDir) << "the settings themselves stay as packed";
  EXPECT_EQ(app.attempt.job->installDir, L"C:\\Typed Folder\\App");
  // The shortcut and PATH options are copied into the job from the welcome page's current choices.
  EXPECT_EQ(app.attempt.job->config.createShortcut, app.welcome.optionShortcut);
  EXPECT_EQ(app.attempt.job->config.addToPath, app.welcome.optionAddToPath);
  t.HoldWorker();
  // A failure puts the Reinstall button on the page, and that button sends ID_LAUNCH.
  t.Finish(false, FailureReason::kCopyFailed);

  SetWindowTextW(app.welcome.pathEdit, L"");
  t.Command(ID_LAUNCH);  // "Reinstall"
  ASSERT_TRUE(app.attempt.job);
  EXPECT_EQ(app.attempt.job->installDir, L"C:\\Typed Folder\\App") << "an empty box keeps the previous folder";
  t.HoldWorker();
}

TEST(StateMachineDetails, LanguageChoiceAndAuto) {
  TestWindow t;
  ASSERT_TRUE(t.Create());
  InstallerApp& app = *t.app;
  // The language index detected at start-up, which Auto must restore later.
  const int detected = app.language.index;
  t.Command(ID_CUSTOM);
  // Choosing index 4 from the list switches the localized texts at once, as the Install caption
  // shows.
  t.ChooseLanguage(4);
  EXPECT_EQ(app.language.index, 4);
  EXPECT_EQ(Localize(app, L"Install"), L"Jetzt installieren");

  // Only the list's selection moves to 6. The command that follows is a drop-down notice, not a
  // selection change, so the index stays at 4.
  SendMessageW(app.welcome.languageCombo, CB_SETCURSEL, 6, 0);
  t.Command(ID_LANGUAGE, CBN_DROPDOWN);  // only a selection change counts
  EXPECT_EQ(app.language.index, 4);

  // Index 0 is Auto. It goes back to the detected language, and the list then shows that
  // language's entry rather than Auto.
  t.ChooseLanguage(0);  // "Auto"
  EXPECT_EQ(app.language.index, detected);
  EXPECT_EQ(SendMessageW(app.welcome.languageCombo, CB_GETCURSEL, 0, 0), detected)
      << "Auto shows the detected language";
}

TEST(StateMachineDetails, PopupIsCentredOnTheMainWindowAndItsBodyDrags) {
  TestWindow t;
  ASSERT_TRUE(t.Create());
  InstallerApp& app = *t.app;
  // Moves the main window off the screen's origin, so the centring checks below use real offsets.
  SetWindowPos(app.window.handle, nullptr, 37, 51, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  t.Click(560, 15);
  ASSERT_TRUE(app.popup.window);
  RECT main, popup;
  GetWindowRect(app.window.handle, &main);
  GetWindowRect(app.popup.window, &popup);
  EXPECT_EQ(popup.right - popup.left, Px(app, 450));
  EXPECT_EQ(popup.bottom - popup.top, Px(app, 190));
  // Centring with integer division: a 580-pixel-wide window at x 37 would put a 450-pixel popup's
  // left edge at 37 + 130 / 2 = 102.
  EXPECT_EQ(popup.left, main.left + ((main.right - main.left) - Px(app, 450)) / 2);
  EXPECT_EQ(popup.top, main.top + ((main.bottom - main.top) - Px(app, 190)) / 2);
  EXPECT_EQ(GetWindow(app.popup.window, GW_OWNER), app.window.handle);

  // From here on, t.popupMoves counts the popup's moves.
  t.WatchPopup();
  // A press on the body, clear of the close corner, starts a move and leaves the popup open.
  SendMessageW(app.popup.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Px(app, 100), Px(app, 100)));
  EXPECT_EQ(t.popupMoves, 1);
  EXPECT_TRUE(app.popup.window) << "a click on the body moves, it does not close";
  // The header left of the close corner drags too.
  SendMessageW(app.popup.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Px(app, 300), Px(app, 10)));
  EXPECT_EQ(t.popupMoves, 2);
  // Closing the popup clears app.popup.window and enables the main window again.
  SendMessageW(app.popup.window, WM_CLOSE, 0, 0);
  EXPECT_EQ(app.popup.window, nullptr);
  EXPECT_TRUE(IsWindow(app.window.handle)) << "closing the popup keeps the installer";
  EXPECT_TRUE(IsWindowEnabled(app.window.handle));
}

}  // namespace
}  // namespace tarvendo::test
