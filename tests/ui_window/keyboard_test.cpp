// The keyboard path and the names screen readers read, driven by key messages to the
// real window (the message loop's routing is HandleNavigationKey).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui_window/harness.h"
#include "ui/window/installer_app.h"
#include "ui/window/keyboard.h"

namespace tarvendo::test {
namespace {

// Sets or clears the Shift bit in this thread's keyboard state, so that code reading the key state
// sees Shift held or released. It then hands a WM_KEYDOWN to HandleNavigationKey first. Only when
// that declines the key are key-down and key-up dispatched straight to the target window.
void Key(InstallerApp& app, WPARAM key, bool shift = false) {
  BYTE state[256] = {};
  GetKeyboardState(state);
  state[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(state);
  MSG msg = {};
  // The key goes to the focused control, as a real key would, and falls back to the main window
  // when nothing has the focus.
  msg.hwnd = GetFocus() ? GetFocus() : app.window.handle;
  msg.message = WM_KEYDOWN;
  msg.wParam = key;
  if (!HandleNavigationKey(app, msg)) {
    DispatchMessageW(&msg);
    msg.message = WM_KEYUP;  // a button clicks on the release of Space
    DispatchMessageW(&msg);
  }
  // The keyboard state persists on the thread, so a Shift left set here would make the next plain
  // Tab walk backwards.
  state[VK_SHIFT] = 0;
  SetKeyboardState(state);
  // No pumping: the worker's own finish must not arrive before the test holds it.
}

// Presses Tab, or Shift+Tab when `backwards`, `steps` times, and records the control id holding
// the focus after each press. GetDlgCtrlID yields 0 for a null focus, so a focus that leaves the
// window shows up as 0 in the list.
std::vector<int> TabWalk(InstallerApp& app, int steps, bool backwards) {
  std::vector<int> ids;
  for (int i = 0; i < steps; ++i) {
    Key(app, VK_TAB, backwards);
    ids.push_back(GetDlgCtrlID(GetFocus()));
  }
  return ids;
}

// `language` is the list row given to ChooseLanguage, `panel` opens the custom panel first, and
// `forwards` is the expected focus order from the first control that Tab reaches.
struct TabCase {
  const char* name;
  int language;
  bool panel;
  std::vector<int> forwards;
};
void PrintTo(const TabCase&, std::ostream* os) { *os << "see name"; }

class TabOrderTest : public ::testing::TestWithParam<TabCase> {};

// Tab walks the visible controls in reading order and wraps; Shift+Tab walks back.
TEST_P(TabOrderTest, FollowsReadingOrder) {
  const TabCase& c = GetParam();
  TestWindow t;
  ASSERT_TRUE(t.Create());
  InstallerApp& app = *t.app;
  t.ChooseLanguage(c.language);
  if (c.panel) t.Command(ID_CUSTOM);
  SetForegroundWindow(app.window.handle);
  SetFocus(app.window.handle);
  // With the english case n is 3, so four presses expect Install, License, Custom and then Install
  // again, the fourth press wrapping round.
  const int n = static_cast<int>(c.forwards.size());
  std::vector<int> expected = c.forwards;
  expected.push_back(c.forwards.front());  // wraps
  EXPECT_EQ(TabWalk(app, n + 1, false), expected);
  std::vector<int> back;
  // The forward walk ends on forwards[0], so Shift+Tab from there reaches the last control first.
  // For english that gives Custom, License, Install, and n presses end back on the first control.
  for (int i = n - 1; i >= 0; --i) back.push_back(c.forwards[static_cast<size_t>(i)]);  // from the first, back
  EXPECT_EQ(TabWalk(app, n, true), back);
}

// In the right-to-left case the expected order swaps the custom button with the license link and
// Browse with the path field.
INSTANTIATE_TEST_SUITE_P(
    Table, TabOrderTest,
    ::testing::Values(TabCase{"english", 3, false, {ID_INSTALL, ID_LICENSE_LINK, ID_CUSTOM}},
                      TabCase{"english_panel",
                              3,
                              true,
                              {ID_INSTALL, ID_LICENSE_LINK, ID_CUSTOM, ID_LANGUAGE, ID_PATH, ID_BROWSE}},
                      TabCase{"arabic_right_to_left",
                              10,
                              true,
                              {ID_INSTALL, ID_CUSTOM, ID_LICENSE_LINK, ID_LANGUAGE, ID_BROWSE, ID_PATH}}),
    [](const auto& info) { return std::string(info.param.name); });

// Enter is the page's main action, Esc the close glyph or the popup's close corner,
// and neither starts, launches or closes anything during the installation.
TEST(KeyboardPath, EnterAndEscapeOnEveryPage) {
  TestWindow t;
  ASSERT_TRUE(t.Create());
  InstallerApp& app = *t.app;
  SetForegroundWindow(app.window.handle);
  SetFocus(app.window.handle);

  Key(app, VK_ESCAPE);
  ASSERT_NE(app.popup.window, nullptr) << "Esc on the welcome page opens the exit prompt";
  EXPECT_EQ(app.popup.mode, PopupMode::ExitPrompt);
  Key(app, VK_ESCAPE);
  EXPECT_EQ(app.popup.window, nullptr) << "Esc in the popup dismisses it";
  EXPECT_TRUE(IsWindow(app.window.handle));
  EXPECT_TRUE(IsWindowEnabled(app.window.handle));

  Key(app, VK_RETURN);
  ASSERT_EQ(app.page, Page::Progress) << "Enter is Install Now";
  t.HoldWorker();
  // The job pointer is kept so that each key below can be checked for not replacing it with a new
  // job.
  const InstallJob* job = app.attempt.job.get();
  for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE), WPARAM(VK_SPACE), WPARAM(VK_TAB)}) {
    Key(app, key);
    EXPECT_EQ(app.page, Page::Progress) << key;
    EXPECT_EQ(app.attempt.job.get(), job) << key;
    EXPECT_EQ(app.popup.window, nullptr) << key;
  }
  // The pump lets anything the close request posted run before the window is checked.
  t.Send(WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4
  Pump();
  ASSERT_TRUE(IsWindow(app.window.handle)) << "Alt+F4 closes nothing during the installation";

  // After a failure the main action is Reinstall, so Enter leads back to the progress page with a
  // job set.
  t.Finish(false, FailureReason::kInstallIncomplete);
  Key(app, VK_RETURN);
  EXPECT_EQ(app.page, Page::Progress) << "Enter is Reinstall after a failure";
  EXPECT_NE(app.attempt.job, nullptr);
}

TEST(KeyboardPath, AltF4OnTheWelcomePageIsTheCloseGlyph) {
  TestWindow t;
  ASSERT_TRUE(t.Create());
  t.Send(WM_SYSCOMMAND, SC_CLOSE, 0);
  Pump();
  ASSERT_NE(t.app->popup.window, nullptr);
  EXPECT_EQ(t.app->popup.mode, PopupMode::ExitPrompt);
}

// Owner-drawn buttons show the dotted cue only once the keyboard cues are on.
TEST(KeyboardPath, FocusCueFollowsTheKeyboardCueState) {
  TestWindow t;
  ASSERT_TRUE(t.Create(1));
  InstallerApp& app = *t.app;
  HWND button = app.welcome.customButton;
  // Clearing UISF_HIDEFOCUS turns the focus cues on. The pump lets the change travel down to the
  // child controls.
  t.Send(WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  Pump();
  EXPECT_FALSE(SendMessageW(button, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) << "the state reaches the children";

  RECT rc;
  GetClientRect(button, &rc);
  // Paints the custom button into an off-screen canvas by sending WM_DRAWITEM to the main window
  // with the given item state. Each call returns its own canvas, so the three states can be
  // compared pixel by pixel.
  auto paint = [&](UINT state) {
    auto canvas = std::make_unique<DibCanvas>(rc.right, rc.bottom);
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_BUTTON;
    item.CtlID = ID_CUSTOM;
    item.hwndItem = button;
    item.hDC = canvas->dc();
    item.rcItem = rc;
    item.itemState = state;
    t.Send(WM_DRAWITEM, ID_CUSTOM, reinterpret_cast<LPARAM>(&item));
    return canvas;
  };
  auto plain = paint(0);
  auto focused = paint(ODS_FOCUS);
  auto hidden = paint(ODS_FOCUS | ODS_NOFOCUSRECT);
  // A dotted rectangle around the button changes more pixels than one row is wide. With
  // ODS_NOFOCUSRECT the drawing must match the plain one exactly.
  int differing = 0, differingHidden = 0;
  for (int y = 0; y < rc.bottom; ++y) {
    for (int x = 0; x < rc.right; ++x) {
      differing += plain->Pixel(x, y) != focused->Pixel(x, y);
      differingHidden += plain->Pixel(x, y) != hidden->Pixel(x, y);
    }
  }
  EXPECT_GT(differing, rc.right) << "a dotted cue around the focused control";
  EXPECT_EQ(differingHidden, 0) << "no cue while the cues are hidden";
}

// `language` is the list row to choose, and the other fields are the captions expected in that
// language.
struct TextCase {
  const char* name;
  int language;
  const wchar_t* install;
  const wchar_t* custom;
  const wchar_t* browse;
  const wchar_t* hide;
  const wchar_t* reinstall;
};
void PrintTo(const TextCase&, std::ostream* os) { *os << "see name"; }

// Reads at most 255 characters, so a longer caption would compare as cut short.
std::wstring TextOf(HWND control) {
  wchar_t text[256] = {};
  GetWindowTextW(control, text, 256);
  return text;
}

class WindowTexts : public ::testing::TestWithParam<TextCase> {};

// Every interactive control carries its visible caption as its window text, in the
// language chosen, and follows a change of language.
TEST_P(WindowTexts, AreTheLocalizedCaptions) {
  const TextCase& c = GetParam();
  TestWindow t;
  ASSERT_TRUE(t.Create());
  InstallerApp& app = *t.app;
  t.ChooseLanguage(c.language);
  EXPECT_EQ(TextOf(app.welcome.installButton), c.install);
  EXPECT_EQ(TextOf(app.welcome.customButton), c.custom);
  EXPECT_EQ(TextOf(app.welcome.browseButton), c.browse);
  EXPECT_EQ(TextOf(app.welcome.licenseLink), Localize(app, L"License"));
  EXPECT_FALSE(TextOf(app.welcome.licenseLink).empty());

  // Closing on the welcome page opens the exit prompt, whose install button shares the Install
  // caption.
  t.Send(WM_CLOSE);
  ASSERT_NE(app.popup.window, nullptr);
  EXPECT_EQ(TextOf(app.popup.installButton), c.install);
  EXPECT_EQ(TextOf(app.popup.okButton), Localize(app, L"OK"));
  SendMessageW(app.popup.window, WM_CLOSE, 0, 0);

  t.Command(ID_INSTALL);
  t.HoldWorker();
  EXPECT_EQ(TextOf(app.welcome.hideButton), c.hide);
  // The bar stays hidden, yet it keeps the position and carries the localized step name as its
  // window text.
  t.Progress(40, L"Extracting");
  ASSERT_NE(app.progress.bar, nullptr);
  EXPECT_FALSE(IsWindowVisible(app.progress.bar));
  EXPECT_EQ(SendMessageW(app.progress.bar, PBM_GETPOS, 0, 0), 40);
  EXPECT_EQ(TextOf(app.progress.bar), Localize(app, L"Extracting"));
  t.Progress(75, L"CopyFiles");
  EXPECT_EQ(SendMessageW(app.progress.bar, PBM_GETPOS, 0, 0), 75);
  EXPECT_EQ(TextOf(app.progress.bar), Localize(app, L"CopyFiles"));

  // An incomplete install turns the result page's launch button into Reinstall.
  t.Finish(false, FailureReason::kInstallIncomplete);
  EXPECT_EQ(TextOf(app.result.launchButton), c.reinstall);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowTexts,
                         ::testing::Values(TextCase{"english", 3, L"Install Now", L"Custom Install", L"Browse",
                                                    L"Hide", L"Reinstall"},
                                           TextCase{"german", 4, L"Jetzt installieren", L"Benutzerdefiniert",
                                                    L"Durchsuchen", L"Ausblenden", L"Neu installieren"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvendo::test
