// A refused install folder: the welcome page stays, the custom panel shows the path
// selected, and a message box owned by the window says why in the installer's language.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/localization.h"
#include "tests/ui_window/harness.h"
#include "ui/window/window_actions.h"

namespace tarvendo::test {
namespace {

struct SeenBox {
  std::vector<std::wstring> texts;
  bool owned = false;
};

// Watches for a dialog owned by `owner`, records its texts and presses OK. Runs on a
// thread of its own while the window thread sits in the message box's modal loop.
class MessageBoxWatcher {
 public:
  explicit MessageBoxWatcher(HWND owner) : owner_(owner), thread_([this] { Run(); }) {}
  ~MessageBoxWatcher() {
    stop_ = true;
    thread_.join();
  }
  bool seen() const { return seen_; }
  const SeenBox& box() const { return box_; }

 private:
  struct Search {
    HWND owner;
    HWND found;
  };
  static BOOL CALLBACK FindOwned(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (std::wstring(className) == L"#32770" && GetWindow(window, GW_OWNER) == search->owner) {
      search->found = window;
      return FALSE;
    }
    return TRUE;
  }
  static BOOL CALLBACK CollectText(HWND child, LPARAM param) {
    wchar_t text[512] = {};
    GetWindowTextW(child, text, 512);
    if (text[0]) reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(text);
    return TRUE;
  }
  void Run() {
    const ULONGLONG deadline = GetTickCount64() + 20000;
    while (!stop_ && GetTickCount64() < deadline) {
      Search search = {owner_, nullptr};
      EnumWindows(FindOwned, reinterpret_cast<LPARAM>(&search));
      // Found while still being built, the box may have no controls yet: wait for its text.
      if (search.found && IsWindowVisible(search.found)) {
        std::vector<std::wstring> texts;
        EnumChildWindows(search.found, CollectText, reinterpret_cast<LPARAM>(&texts));
        if (texts.size() >= 2) {  // the message and the OK button
          box_.owned = true;
          box_.texts = texts;
          seen_ = true;
          PostMessageW(search.found, WM_COMMAND, IDOK, 0);
          return;
        }
      }
      Sleep(20);
    }
  }
  HWND owner_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> seen_{false};
  SeenBox box_;
  std::thread thread_;
};

bool Holds(const std::vector<std::wstring>& texts, const std::wstring& wanted) {
  for (const std::wstring& text : texts) {
    if (text == wanted) return true;
  }
  return false;
}

std::wstring WindowsFolder() {
  wchar_t buffer[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_CURRENT, buffer);
  return buffer;
}

}  // namespace

TEST(InstallFolder, RefusedFolderKeepsTheWelcomePageAndSaysWhy) {
  struct Case {
    const char* name;
    std::wstring typed;
    const wchar_t* language;
    int languageIndex;  // column of the expected text
    const wchar_t* key;
  };
  const Case cases[] = {
      {"relative", L"Apps\\Notes", L"en", 3, L"FolderNotFull"},
      {"quote", L"C:\\Apps\\\"Notes", L"de", 4, L"FolderBadCharacter"},
      {"drive root", L"C:\\", L"ja", 6, L"FolderDriveRoot"},
      {"Windows folder", WindowsFolder() + L"\\Notes", L"zh-CN", 1, L"FolderSystem"},
      {"too long", L"C:\\" + std::wstring(300, L'n'), L"ar", 10, L"FolderTooLong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow t;
    t.config.language = c.language;
    ASSERT_TRUE(t.Create());
    // The panel starts closed: the refusal opens it.
    ASSERT_FALSE(t.app->welcome.customExpanded);
    SetWindowTextW(t.app->welcome.pathEdit, c.typed.c_str());
    {
      MessageBoxWatcher watcher(t.window());
      t.Command(ID_INSTALL);
      ASSERT_TRUE(watcher.seen()) << "no message box owned by the window";
      int index = c.languageIndex;
      EXPECT_TRUE(Holds(watcher.box().texts, localize(index, c.language, c.key)))
          << testing::PrintToString(watcher.box().texts);
    }
    EXPECT_EQ(t.app->page, Page::Welcome);
    EXPECT_EQ(t.app->attempt.job, nullptr) << "no install started";
    EXPECT_TRUE(t.app->welcome.customExpanded);
    EXPECT_TRUE(IsWindowVisible(t.app->welcome.pathEdit));
    DWORD start = 1, end = 0;
    SendMessageW(t.app->welcome.pathEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, static_cast<DWORD>(GetWindowTextLengthW(t.app->welcome.pathEdit))) << "the whole path is selected";
  }
}

TEST(InstallFolder, AcceptedFolderStartsTheJobWithTheFullPath) {
  TempFolder area;
  TestWindow t;
  ASSERT_TRUE(t.Create());
  t.Command(ID_CUSTOM);
  const std::wstring typed = area.path + L"\\sub\\..\\Product\\";
  SetWindowTextW(t.app->welcome.pathEdit, typed.c_str());
  t.Command(ID_INSTALL);
  ASSERT_NE(t.app->attempt.job, nullptr);
  EXPECT_EQ(t.app->attempt.job->installDir, area.path + L"\\Product");
  EXPECT_EQ(t.app->page, Page::Progress);
  t.HoldWorker();
  t.Finish(false, FailureReason::kCopyFailed);
}

}  // namespace tarvendo::test
