// Faults of the window that a mouse-only run on one monitor never shows: focus left on
// hidden buttons, commands reaching buttons of other pages, a popup placed over a minimised
// window, a button subclass that ate mouse moves, a backdrop painted twice, a backdrop
// cropped from the wrong band, the cursor over the title glyphs, and the popup closing
// while its owner is still disabled.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/text.h"
#include "tests/support/dib_canvas.h"
#include "tests/ui_window/frame_probe.h"
#include "tests/ui_window/harness.h"
#include "ui/window/frame.h"
#include "ui/draw/gdiplus_scoped.h"
#include "ui/window/installer_app.h"

namespace tarvendo::test {
namespace {

// The command a row sends, and the page it is sent on.
struct CommandCase {
  const char* name;
  bool failedFirst;  // on the result page after a failure; otherwise on the progress page
  int command;
};
void PrintTo(const CommandCase&, std::ostream* os) { *os << "see name"; }

class CommandsOfOtherPages : public ::testing::TestWithParam<CommandCase> {};

// A command for a button that the page does not show changes nothing: no second job,
// no launch, no page switch.
TEST_P(CommandsOfOtherPages, AreIgnored) {
  const CommandCase& c = GetParam();
  TestWindow t;
  ASSERT_TRUE(t.Create());
  t.Command(ID_INSTALL);
  t.HoldWorker();
  if (c.failedFirst) t.Finish(false, FailureReason::kInstallIncomplete);
  const Page page = t.app->page;
  const InstallJob* job = t.app->attempt.job.get();
  t.Command(c.command);
  Pump();
  ASSERT_TRUE(IsWindow(t.window())) << "nothing closed the window";
  EXPECT_EQ(t.app->page, page);
  EXPECT_EQ(t.app->attempt.job.get(), job) << "no job was started or replaced";
}

INSTANTIATE_TEST_SUITE_P(Table, CommandsOfOtherPages,
                         ::testing::Values(CommandCase{"install_while_installing", false, ID_INSTALL},
                                           CommandCase{"launch_while_installing", false, ID_LAUNCH},
                                           CommandCase{"close_button_while_installing", false, ID_CLOSE},
                                           CommandCase{"custom_while_installing", false, ID_CUSTOM},
                                           CommandCase{"install_on_the_result_page", true, ID_INSTALL},
                                           CommandCase{"hide_on_the_result_page", true, ID_HIDE}),
                         [](const auto& info) { return std::string(info.param.name); });

void PressSpace(HWND target) {
  SendMessageW(target, WM_KEYDOWN, VK_SPACE, 0x00390001);
  SendMessageW(target, WM_CHAR, L' ', 0x00390001);
  SendMessageW(target, WM_KEYUP, VK_SPACE, 0xC0390001);
  // No pumping: the worker's own finish must not arrive before the test holds it.
}

// Hiding a focused button hands the focus on, so that Space cannot reach it.
TEST(HiddenButtons, KeepNoFocusAndSpaceStartsNothing) {
  TestWindow t;
  ASSERT_TRUE(t.Create());
  InstallerApp& app = *t.app;
  SetForegroundWindow(app.window.handle);
  SetFocus(app.welcome.installButton);
  ASSERT_EQ(GetFocus(), app.welcome.installButton);
  PressSpace(app.welcome.installButton);  // Space on the focused Install button installs
  ASSERT_EQ(app.page, Page::Progress);
  t.HoldWorker();
  const InstallJob* job = app.attempt.job.get();
  HWND focus = GetFocus();
  EXPECT_TRUE(focus == nullptr || focus == app.window.handle || IsWindowVisible(focus))
      << "focus left on a hidden control";
  PressSpace(focus ? focus : app.window.handle);
  EXPECT_EQ(app.page, Page::Progress);
  EXPECT_EQ(app.attempt.job.get(), job) << "Space on the progress page started a second job";

  // After "Reinstall" the hidden "Launch Now" must not keep the focus either.
  t.Finish(false, FailureReason::kInstallIncomplete);
  SetFocus(app.result.launchButton);
  ASSERT_EQ(GetFocus(), app.result.launchButton);
  t.Command(ID_LAUNCH);
  t.HoldWorker();
  ASSERT_EQ(app.page, Page::Progress);
  focus = GetFocus();
  EXPECT_NE(focus, app.result.launchButton);
  EXPECT_TRUE(focus == nullptr || focus == app.window.handle || IsWindowVisible(focus));
}

// The idle reminder of a minimised window: the window comes back first, and the popup
// sits over it on the screen.
TEST(MinimisedWindow, PopupIsPlacedOverTheRestoredWindow) {
  for (bool byTimer : {true, false}) {
    SCOPED_TRACE(byTimer ? "idle reminder" : "close from the taskbar");
    TestWindow t;
    ASSERT_TRUE(t.Create());
    InstallerApp& app = *t.app;
    ShowWindow(app.window.handle, SW_MINIMIZE);
    Pump();
    ASSERT_TRUE(IsIconic(app.window.handle));
    if (byTimer) {
      t.Timer(TIMER_IDLE_REMINDER);
    } else {
      t.Send(WM_CLOSE);
    }
    Pump();
    ASSERT_NE(app.popup.window, nullptr);
    EXPECT_FALSE(IsIconic(app.window.handle));
    RECT main, popup;
    GetWindowRect(app.window.handle, &main);
    GetWindowRect(app.popup.window, &popup);
    EXPECT_GE(popup.left, main.left);
    EXPECT_GE(popup.top, main.top);
    EXPECT_LE(popup.right, main.right);
    EXPECT_LE(popup.bottom, main.bottom);
    EXPECT_GE(popup.left, 0);
    EXPECT_GE(popup.top, 0);
    EXPECT_LE(popup.right, GetSystemMetrics(SM_CXSCREEN));
  }
}

// Press, drag off, release: the face lets go once the pointer leaves, and nothing installs.
TEST(InstallButton, PressDragOffAndReleaseDoesNotInstall) {
  TestWindow t;
  ASSERT_TRUE(t.Create());
  InstallerApp& app = *t.app;
  HWND button = app.welcome.installButton;
  RECT rc;
  GetClientRect(button, &rc);
  SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.right / 2, rc.bottom / 2));
  ASSERT_TRUE(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
  SendMessageW(button, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(rc.right / 2, rc.bottom / 2));
  EXPECT_TRUE(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) << "still over the button";
  const LPARAM outside = MAKELPARAM(static_cast<WORD>(rc.right + 40), static_cast<WORD>(rc.bottom + 40));
  SendMessageW(button, WM_MOUSEMOVE, MK_LBUTTON, outside);
  EXPECT_FALSE(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) << "the face stays pressed off the button";
  SendMessageW(button, WM_LBUTTONUP, 0, outside);
  Pump();
  EXPECT_EQ(app.page, Page::Welcome);
  EXPECT_EQ(app.attempt.job, nullptr);
  EXPECT_TRUE(app.welcome.installHover) << "the hover bookkeeping still ran";
}

// Brushes of `colour` that a paint into an enhanced metafile created.
int BrushesOf(HENHMETAFILE meta, COLORREF colour) {
  struct Count {
    COLORREF colour;
    int n = 0;
  } count{colour};
  EnumEnhMetaFile(
      nullptr, meta,
      [](HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) -> int {
        auto* c = reinterpret_cast<Count*>(data);
        if (record->iType == EMR_CREATEBRUSHINDIRECT) {
          const auto* brush = reinterpret_cast<const EMRCREATEBRUSHINDIRECT*>(record);
          if (brush->lb.lbColor == c->colour) ++c->n;
        }
        return 1;
      },
      &count, nullptr);
  return count.n;
}

int FillerBrushesWhilePainting(InstallerApp& app, HWND control) {
  RECT rc;
  GetClientRect(control, &rc);
  HDC screen = GetDC(nullptr);
  HDC meta = CreateEnhMetaFileW(screen, nullptr, nullptr, nullptr);
  ReleaseDC(nullptr, screen);
  if (!meta) return -1;
  DRAWITEMSTRUCT item = {};
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
  item.hwndItem = control;
  item.hDC = meta;
  item.rcItem = rc;
  PaintControlBackdrop(app, item);
  HENHMETAFILE done = CloseEnhMetaFile(meta);
  const int n = BrushesOf(done, kPanelFiller);
  DeleteEnhMetaFile(done);
  return n;
}

// The backdrop paints the picture straight away: the panel colour only where the control
// reaches below the picture band ("Close" after a success), never first under the picture.
TEST(ControlBackdrop, FillsThePanelColourOnlyBelowThePicture) {
  TestWindow t;
  ASSERT_TRUE(t.Create(1));
  InstallerApp& app = *t.app;
  EXPECT_EQ(FillerBrushesWhilePainting(app, app.welcome.installButton), 0);
  EXPECT_EQ(FillerBrushesWhilePainting(app, app.welcome.customButton), 0);
  t.Command(ID_INSTALL);
  t.HoldWorker();
  t.FinishWithoutResult(true);
  ASSERT_EQ(app.page, Page::Result);
  EXPECT_EQ(FillerBrushesWhilePainting(app, app.result.launchButton), 0);
  EXPECT_GE(FillerBrushesWhilePainting(app, app.result.closeButton), 1) << "Close reaches below the picture";
}

// A picture whose green channel follows the row, so that any other crop shows.
OwnedImage RowGradientPicture() {
  constexpr int kW = 580, kH = 360;
  Gdiplus::GpBitmap* bitmap = nullptr;
  gp::GdipCreateBitmapFromScan0(kW, kH, 0, PixelFormat32bppARGB, nullptr, &bitmap);
  if (!bitmap) return {};
  for (int y = 0; y < kH; ++y) {
    const Gdiplus::ARGB colour = 0xFF000000 | (static_cast<Gdiplus::ARGB>(y * 255 / (kH - 1)) << 8) | 0x40;
    for (int x = 0; x < kW; ++x) gp::GdipBitmapSetPixel(bitmap, x, y, colour);
  }
  return OwnedImage(bitmap);
}

// The corners of "Reinstall" show the same part of the picture as the failure page around them.
TEST(ControlBackdrop, MatchesThePageOnTheShorterFailurePage) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    TestWindow t;
    ASSERT_TRUE(t.Create(1, dpi));
    InstallerApp& app = *t.app;
    t.Command(ID_INSTALL);
    t.HoldWorker();
    t.Finish(false, FailureReason::kInstallIncomplete);
    ASSERT_EQ(app.window.height, kInstallPageHeightDips);
    app.pictures.backgrounds.clear();
    app.pictures.backgrounds.push_back(RowGradientPicture());
    app.pictures.backgroundImage = &app.pictures.backgrounds.front();
    const Frame frame = RenderFrame(app);

    RECT rc;
    GetClientRect(app.result.launchButton, &rc);
    DibCanvas canvas(rc.right, rc.bottom);
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_BUTTON;
    item.CtlID = ID_LAUNCH;
    item.hwndItem = app.result.launchButton;
    item.hDC = canvas.dc();
    item.rcItem = rc;
    PaintControlBackdrop(app, item);
    POINT origin = {0, 0};
    MapWindowPoints(app.result.launchButton, app.window.handle, &origin, 1);
    for (POINT p : {POINT{1, 1}, POINT{1, rc.bottom - 2}, POINT{rc.right - 2, rc.bottom / 2}}) {
      const COLORREF control = canvas.Pixel(p.x, p.y);
      const COLORREF page = frame.At(origin.x + p.x, origin.y + p.y);
      EXPECT_LE(std::abs(GetGValue(control) - GetGValue(page)), 2)
          << "at " << p.x << "," << p.y << ": control " << std::hex << control << " page " << page;
    }
  }
}

// Over the title-bar glyphs the cursor is the hand for every WM_SETCURSOR, not only on moves.
TEST(TitleGlyphs, CursorIsTheHandOnEverySetCursor) {
  TestWindow t;
  ASSERT_TRUE(t.Create());
  InstallerApp& app = *t.app;
  struct Spot {
    double x, y;
    bool hand;
  };
  for (const Spot& s : {Spot{562, 15, true}, Spot{530, 15, true}, Spot{300, 200, false}}) {
    POINT screen = {Px(app, s.x), Px(app, s.y)};
    ClientToScreen(app.window.handle, &screen);
    ASSERT_TRUE(SetCursorPos(screen.x, screen.y));
    SetCursor(nullptr);
    t.Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(app.window.handle), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor() == LoadCursorW(nullptr, IDC_HAND), s.hand) << s.x << "," << s.y;
  }
}

LRESULT CALLBACK OwnerStateAtDestroy(HWND popup, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR data) {
  if (message == WM_DESTROY) *reinterpret_cast<int*>(data) = IsWindowEnabled(GetWindow(popup, GW_OWNER)) ? 1 : 0;
  return DefSubclassProc(popup, message, wParam, lParam);
}

// The owner is enabled before its popup goes, so that the system hands the activation back
// to it rather than to another application.
TEST(Popup, OwnerIsEnabledBeforeThePopupIsDestroyed) {
  TestWindow t;
  ASSERT_TRUE(t.Create());
  InstallerApp& app = *t.app;
  t.Send(WM_CLOSE);
  ASSERT_NE(app.popup.window, nullptr);
  int ownerEnabled = -1;
  SetWindowSubclass(app.popup.window, OwnerStateAtDestroy, 7, reinterpret_cast<DWORD_PTR>(&ownerEnabled));
  SendMessageW(app.popup.window, WM_CLOSE, 0, 0);
  EXPECT_EQ(app.popup.window, nullptr);
  EXPECT_EQ(ownerEnabled, 1);
}

// The popup's buttons show their whole outline: a line on half-pixel coordinates lost
// half of its right and bottom edges to the button's edge, so they looked open there.
TEST(Faults, PopupButtonOutlineIsWholeOnEverySide) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    TestWindow t;
    ASSERT_TRUE(t.Create(0, dpi));
    InstallerApp& app = *t.app;
    t.Send(WM_CLOSE);
    ASSERT_NE(app.popup.okButton, nullptr);
    RECT rc;
    GetClientRect(app.popup.okButton, &rc);
    DibCanvas canvas(rc.right, rc.bottom);
    DRAWITEMSTRUCT item = {ODT_BUTTON, ID_CONFIRM_OK, 0, ODA_DRAWENTIRE, 0, app.popup.okButton, canvas.dc(), rc, 0};
    SendMessageW(app.popup.window, WM_DRAWITEM, ID_CONFIRM_OK, reinterpret_cast<LPARAM>(&item));
    // The outline is the brand blue; the face inside is white.
    auto outline = [](COLORREF c) { return GetRValue(c) < 0x60 && GetBValue(c) > 0xC0; };
    const int midX = rc.right / 2, midY = rc.bottom / 2;
    EXPECT_TRUE(outline(canvas.Pixel(0, midY))) << "left";
    EXPECT_TRUE(outline(canvas.Pixel(rc.right - 1, midY))) << "right";
    EXPECT_TRUE(outline(canvas.Pixel(midX, 0))) << "top";
    EXPECT_TRUE(outline(canvas.Pixel(midX, rc.bottom - 1))) << "bottom";
    EXPECT_FALSE(outline(canvas.Pixel(midX, midY))) << "the face inside";
  }
}

// A control's backdrop is the picture under it up to its very edges: the picture is scaled
// from a part of the band, and samples from outside that part once darkened its first column.
TEST(Faults, ControlBackdropReachesItsEdges) {
  for (int dpi : {96, 144}) {
    for (const wchar_t* language : {L"en", L"ru", L"fr"}) {
      SCOPED_TRACE(std::to_string(dpi) + " " + WideToUtf8(language));
      TestWindow t;
      t.config.language = language;
      ASSERT_TRUE(t.Create(1, dpi));
      InstallerApp& app = *t.app;
      for (HWND control : {app.welcome.customButton, app.welcome.licenseLink}) {
        RECT rc;
        GetClientRect(control, &rc);
        DibCanvas canvas(rc.right, rc.bottom);
        DRAWITEMSTRUCT item = {ODT_BUTTON, static_cast<UINT>(GetDlgCtrlID(control)), 0, ODA_DRAWENTIRE, 0,
                               control, canvas.dc(), rc, 0};
        SendMessageW(app.window.handle, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
        // The test picture is one flat colour: every edge pixel is that colour.
        for (POINT p : {POINT{0, 1}, POINT{rc.right - 1, 1}, POINT{0, rc.bottom - 2}, POINT{rc.right - 1, rc.bottom - 2}}) {
          const COLORREF c = canvas.Pixel(p.x, p.y);
          EXPECT_NEAR(GetRValue(c), GetRValue(kPictureColours[0]), 6) << p.x << "," << p.y;
          EXPECT_NEAR(GetGValue(c), GetGValue(kPictureColours[0]), 6) << p.x << "," << p.y;
          EXPECT_NEAR(GetBValue(c), GetBValue(kPictureColours[0]), 6) << p.x << "," << p.y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarvendo::test
