// The child controls: order, ids, places, sizes, fonts and the language list.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/localization.h"
#include "tests/ui_draw/test_support.h"
#include "ui/window/main_window.h"
#include "ui/pages/widgets.h"

namespace tarvendo {
namespace {

// Records, on this thread, the ids of the windows created directly on `g_parent` in
// order, and the item heights sent to combo boxes.
HWND g_parent = nullptr;
std::vector<int>* g_created = nullptr;
// Set by the hook only for the language combo's creation and never reset.
int g_comboCreationHeight = 0;
std::vector<std::pair<int, int>>* g_itemHeights = nullptr;
// A thread CBT hook that sees each window before it is created; only windows whose parent is the
// test window are recorded, so windows the controls make inside themselves are not.
LRESULT CALLBACK RecordCreation(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && g_created) {
    const CREATESTRUCTW* cs = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    if (cs->hwndParent != g_parent) return CallNextHookEx(nullptr, code, wParam, lParam);
    // For a child window the hMenu field carries its control id.
    const int id = static_cast<int>(reinterpret_cast<INT_PTR>(cs->hMenu));
    g_created->push_back(id);
    if (id == ID_LANGUAGE) g_comboCreationHeight = cs->cy;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
// Sees each message sent on this thread before its window procedure runs; for CB_SETITEMHEIGHT, a
// wParam of -1 is the selection field and 0 the list items.
LRESULT CALLBACK RecordMessages(int code, WPARAM wParam, LPARAM lParam) {
  const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && g_itemHeights && m->message == CB_SETITEMHEIGHT) {
    g_itemHeights->emplace_back(static_cast<int>(m->wParam), static_cast<int>(m->lParam));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// One row of expected placement; `control` fetches the window to check from the app.
struct Expected {
  test::ControlOf control;
  int id;
  int x, y, w, h;  // DIPs; h of the language list is its dropped height
  bool visible;
  // Converted with font - 1 into a FontRole and compared with the control's WM_GETFONT.
  int font;  // 1-based font number, 0: none set
};

// Runs at each DPI from the instantiation at the end, 96 and 144, so every position is checked at
// scales 1 and 1.5.
struct ControlsTest : ::testing::TestWithParam<int> {
  InstallerConfig config;
  InstallerApp app{GetModuleHandleW(nullptr), config};
  std::unique_ptr<test::ParentWindow> parent;
  std::vector<int> created;
  std::vector<std::pair<int, int>> itemHeights;

  // DPI is set before CreateFonts so fonts are sized for it; the install path and language index
  // set here are what the path edit and language list are later expected to show.
  void SetUp() override {
    test::SetDpi(app, GetParam());
    app.attempt.installPath = L"C:\\Program Files\\Tarvendo Notes";
    app.language.index = 4;
    CreateFonts(app);
    parent = std::make_unique<test::ParentWindow>(app);
    ASSERT_NE(parent->hwnd(), nullptr);
  }

  // Both hooks are installed only around CreateControls, and the vector pointers are cleared
  // afterwards so later window creation cannot write into vectors owned by this fixture.
  void CreateRecorded() {
    g_parent = parent->hwnd();
    g_created = &created;
    g_itemHeights = &itemHeights;
    HHOOK creation = SetWindowsHookExW(WH_CBT, RecordCreation, nullptr, GetCurrentThreadId());
    HHOOK messages = SetWindowsHookExW(WH_CALLWNDPROC, RecordMessages, nullptr, GetCurrentThreadId());
    CreateControls(app);
    UnhookWindowsHookEx(messages);
    UnhookWindowsHookEx(creation);
    g_created = nullptr;
    g_itemHeights = nullptr;
  }

  // Expected DIPs go through Px, so one table serves both DPIs.
  void ExpectPlaced(const Expected& e) {
    HWND control = e.control(app);
    ASSERT_NE(control, nullptr) << e.id;
    EXPECT_EQ(GetDlgCtrlID(control), e.id);
    EXPECT_EQ(GetParent(control), parent->hwnd());
    const RECT r = test::ChildRect(control);
    EXPECT_EQ(r.left, Px(app, e.x)) << e.id;
    EXPECT_EQ(r.top, Px(app, e.y)) << e.id;
    EXPECT_EQ(r.right - r.left, Px(app, e.w)) << e.id;
    if (e.id == ID_LANGUAGE) {
      // A combo box's height at creation is its height with the list dropped.
      EXPECT_EQ(g_comboCreationHeight, Px(app, e.h));
    } else {
      EXPECT_EQ(r.bottom - r.top, Px(app, e.h)) << e.id;
    }
    // IsWindowVisible also needs every ancestor visible, which is why the tests show the parent
    // first.
    EXPECT_EQ(IsWindowVisible(control) != FALSE, e.visible) << e.id;
    if (e.font) {
      EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), Font(app, static_cast<FontRole>(e.font - 1)))
          << e.id;
    }
  }
};

TEST_P(ControlsTest, WelcomeControlsAreCreatedInOrderAtTheirPlaces) {
  // SW_SHOWNA shows the parent without activating it; without it every child would read as hidden.
  ShowWindow(parent->hwnd(), SW_SHOWNA);
  CreateRecorded();
  // Creation order is also the order the hook saw, which sets each control's place in the Z order.
  EXPECT_EQ(created, (std::vector<int>{ID_INSTALL, ID_CUSTOM, ID_LICENSE_LINK, ID_LANGUAGE, ID_PATH, ID_BROWSE,
                                       ID_HIDE}));
  const Expected expected[] = {
      {test::OnWelcome<&WelcomePage::installButton>, ID_INSTALL, 130, 187, 320, 75, true, 3},
      {test::OnWelcome<&WelcomePage::customButton>, ID_CUSTOM, 448, 318, 108, 24, true, 5},
      {test::OnWelcome<&WelcomePage::licenseLink>, ID_LICENSE_LINK, 338, 319, 220, 22, true, 0},
      {test::OnWelcome<&WelcomePage::languageCombo>, ID_LANGUAGE, 110, 386, 180, 150, false, 6},
      {test::OnWelcome<&WelcomePage::pathEdit>, ID_PATH, 110, 427, 380, 24, false, 6},
      {test::OnWelcome<&WelcomePage::browseButton>, ID_BROWSE, 496, 427, 34, 24, false, 0},
      {test::OnWelcome<&WelcomePage::hideButton>, ID_HIDE, 455, 281, 84, 24, false, 5},
  };
  for (const Expected& e : expected) ExpectPlaced(e);

  // Owner-drawn buttons, a drop-down list, an edit box with a sunken edge.
  EXPECT_EQ(GetWindowLongW(app.welcome.installButton, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  // The low two style bits hold the combo type.
  EXPECT_EQ(GetWindowLongW(app.welcome.languageCombo, GWL_STYLE) & 3, CBS_DROPDOWNLIST);
  EXPECT_TRUE(GetWindowLongW(app.welcome.pathEdit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_TRUE(GetWindowLongW(app.welcome.pathEdit, GWL_STYLE) & ES_AUTOHSCROLL);
  wchar_t text[300] = {};
  GetWindowTextW(app.welcome.pathEdit, text, 300);
  EXPECT_STREQ(text, L"C:\\Program Files\\Tarvendo Notes");
  // Wine reports item heights of its own, so the requests themselves are checked.
  EXPECT_EQ(itemHeights, (std::vector<std::pair<int, int>>{{-1, Px(app, 22)}, {0, Px(app, 20)}}));
}

// The parent stays hidden here; only the list's contents and selection are checked.
TEST_P(ControlsTest, LanguageListHoldsTheTwelveNamesInOrderWithTheChosenOneSelected) {
  CreateControls(app);
  ASSERT_EQ(SendMessageW(app.welcome.languageCombo, CB_GETCOUNT, 0, 0), kLanguageCount);
  for (int i = 0; i < kLanguageCount; ++i) {
    wchar_t name[64] = {};
    // Checked before CB_GETLBTEXT so the copy cannot overrun the 64-character buffer.
    ASSERT_LT(SendMessageW(app.welcome.languageCombo, CB_GETLBTEXTLEN, i, 0), 64);
    SendMessageW(app.welcome.languageCombo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(name));
    EXPECT_STREQ(name, LanguageDisplayNames()[static_cast<size_t>(i)]) << i;
  }
  // 4 is the language index SetUp chose.
  EXPECT_EQ(SendMessageW(app.welcome.languageCombo, CB_GETCURSEL, 0, 0), 4);
}

// With the custom panel already expanded at creation, its three controls are visible and the hide
// button is not.
TEST_P(ControlsTest, AnOpenPanelShowsItsControlsFromTheStart) {
  ShowWindow(parent->hwnd(), SW_SHOWNA);
  app.welcome.customExpanded = true;
  CreateControls(app);
  for (HWND control : {app.welcome.languageCombo, app.welcome.pathEdit, app.welcome.browseButton})
    EXPECT_TRUE(IsWindowVisible(control));
  EXPECT_FALSE(IsWindowVisible(app.welcome.hideButton));
}

TEST_P(ControlsTest, ResultButtonsAreCreatedHiddenWithTheirFonts) {
  ShowWindow(parent->hwnd(), SW_SHOWNA);
  CreateControls(app);
  CreateResultButtons(app);
  const Expected expected[] = {
      {test::OnResult<&ResultPage::launchButton>, ID_LAUNCH, 140, 300, 220, 44, false, 3},
      {test::OnResult<&ResultPage::openFolderButton>, ID_OPEN_FOLDER, 370, 300, 160, 44, false, 4},
      {test::OnResult<&ResultPage::closeButton>, ID_CLOSE, 280, 354, 120, 28, false, 4},
  };
  for (const Expected& e : expected) ExpectPlaced(e);
  EXPECT_EQ(SendMessageW(app.result.closeButton, WM_ERASEBKGND, 0, 0), 1);  // subclassed too
}

INSTANTIATE_TEST_SUITE_P(Dpi, ControlsTest, ::testing::Values(96, 144));

}  // namespace
}  // namespace tarvendo

namespace tarvendo {
namespace {

// Each combination of two DPIs and two corner modes builds a fresh app and window, so one case's
// region or size cannot leak into the next.
TEST(ApplyWindowShape, ResizesKeepingTheCornerAndCutsTheRoundedRegionUnlessTheSystemRounds) {
  for (int dpi : {96, 144}) {
    for (bool roundedByDwm : {false, true}) {
      InstallerConfig config;
      InstallerApp app(GetModuleHandleW(nullptr), config);
      test::SetDpi(app, dpi);
      app.window.roundedByDwm = roundedByDwm;
      test::ParentWindow window(app);
      ASSERT_NE(window.hwnd(), nullptr);
      // Moves only the window, so the check below can show that ApplyWindowShape keeps the
      // top-left corner while it resizes.
      SetWindowPos(window.hwnd(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

      ApplyWindowShape(app, 470);
      EXPECT_EQ(app.window.height, 470);
      RECT r;
      GetWindowRect(window.hwnd(), &r);
      EXPECT_EQ(r.left, 40);
      EXPECT_EQ(r.top, 30);
      EXPECT_EQ(r.right - r.left, Px(app, 580));
      EXPECT_EQ(r.bottom - r.top, Px(app, 470));

      // GetWindowRgn copies into an existing region, so an empty one is made to receive it and
      // deleted at the end.
      HRGN region = CreateRectRgn(0, 0, 0, 0);
      const int kind = GetWindowRgn(window.hwnd(), region);
      if (roundedByDwm) {
        EXPECT_EQ(kind, ERROR) << dpi;  // no region: the system draws the corners
      } else {
        ASSERT_EQ(kind, COMPLEXREGION) << dpi;
        const int w = Px(app, 580), h = Px(app, 470), corner = Px(app, 14);
        EXPECT_TRUE(PtInRegion(region, w / 2, h - 1));  // the new bottom edge is inside
        EXPECT_TRUE(PtInRegion(region, w - 1, h / 2));
        EXPECT_FALSE(PtInRegion(region, 0, 0));  // corners are cut away
        EXPECT_FALSE(PtInRegion(region, w - 1, h - 1));
        // Half a corner radius in from the corner is inside the rounding, e.g. (7, 7) at 96 DPI.
        EXPECT_TRUE(PtInRegion(region, corner / 2, corner / 2));
      }
      DeleteObject(region);
    }
  }
}

}  // namespace
}  // namespace tarvendo
