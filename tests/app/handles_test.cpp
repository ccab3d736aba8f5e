#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <winhttp.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/handles.h"

using namespace tarvendo;

namespace {

bool IsOpen(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != FALSE;
}

HANDLE NewEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

// A COM object that counts its references, to see what the pointer holder does with them.
struct CountedObject : IUnknown {
  std::atomic<ULONG> references{1};
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
};

}  // namespace

// Every way a kernel-handle holder gives up its handle, and what stays open.
TEST(Holders, KernelHandleIsClosedExactlyWhenOwnershipEnds) {
  struct Case {
    const char* name;
    std::function<void(HANDLE first, HANDLE second)> use;
    bool firstOpen;
    bool secondOpen;
  };
  const std::vector<Case> cases = {
      {"scope end", [](HANDLE a, HANDLE) { UniqueHandle held(a); }, false, true},
      {"reset to another", [](HANDLE a, HANDLE b) {
         UniqueHandle held(a);
         held.reset(b);
         EXPECT_EQ(held.get(), b);
         held.release();
       }, false, true},
      {"put closes the old value", [](HANDLE a, HANDLE b) {
         UniqueHandle held(a);
         *held.put() = b;
       }, false, false},
      {"release hands it over", [](HANDLE a, HANDLE) {
         UniqueHandle held(a);
         EXPECT_EQ(held.release(), a);
         EXPECT_FALSE(held);
       }, true, true},
      {"move keeps one owner", [](HANDLE a, HANDLE) {
         UniqueHandle from(a);
         UniqueHandle to(std::move(from));
         EXPECT_FALSE(from);
         EXPECT_TRUE(IsOpen(a));
         EXPECT_EQ(to.get(), a);
       }, false, true},
      {"move assignment closes the target's own", [](HANDLE a, HANDLE b) {
         UniqueHandle from(a);
         UniqueHandle to(b);
         to = std::move(from);
         EXPECT_TRUE(IsOpen(a));
         EXPECT_FALSE(IsOpen(b));
         to.release();
       }, true, false},
  };
  for (const Case& c : cases) {
    HANDLE first = NewEvent();
    HANDLE second = NewEvent();
    ASSERT_TRUE(first && second);
    c.use(first, second);
    EXPECT_EQ(IsOpen(first), c.firstOpen) << c.name;
    EXPECT_EQ(IsOpen(second), c.secondOpen) << c.name;
    if (IsOpen(first)) CloseHandle(first);
    if (IsOpen(second)) CloseHandle(second);
  }
}

TEST(Holders, FailureValuesOwnNothing) {
  EXPECT_FALSE(UniqueHandle(INVALID_HANDLE_VALUE)) << "CreateFileW's failure";
  EXPECT_FALSE(UniqueHandle(nullptr));
  WIN32_FIND_DATAW entry = {};
  const UniqueFind missing(FindFirstFileW(L"C:\\no such folder here\\*", &entry));
  EXPECT_FALSE(missing);
  UniqueRegKey key;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\No Such Tarvendo Key", 0, KEY_READ, key.put()),
            ERROR_SUCCESS);
  EXPECT_FALSE(key);
}

TEST(Holders, OtherKindsOpenAndClose) {
  {
    UniqueRegKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, key.put()), ERROR_SUCCESS);
    EXPECT_TRUE(key);
    DWORD subkeys = 0;
    EXPECT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
  }
  {
    WIN32_FIND_DATAW entry = {};
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const UniqueFind find(FindFirstFileW((std::wstring(windows) + L"\\*").c_str(), &entry));
    ASSERT_TRUE(find);
    EXPECT_TRUE(FindNextFileW(find.get(), &entry));
  }
  {
    const UniqueModule module(LoadLibraryW(L"shlwapi.dll"));
    ASSERT_TRUE(module);
    EXPECT_NE(GetProcAddress(module.get(), "PathFindFileNameW"), nullptr);
  }
  {
    const UniqueInternet session(WinHttpOpen(L"holder test", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                             WINHTTP_NO_PROXY_BYPASS, 0));
    EXPECT_TRUE(session);
  }
  {
    const WindowDC screen(nullptr);
    ASSERT_TRUE(screen);
    EXPECT_GT(GetDeviceCaps(screen.get(), LOGPIXELSX), 0);
  }
}

// The thread holder returns only once the thread has ended: the data it works on
// may go right after.
TEST(Holders, JoinedThreadWaitsForTheThread) {
  struct Work {
    HANDLE go;
    std::atomic<bool> done{false};
  } work{NewEvent()};
  {
    JoinedThread thread(CreateThread(
        nullptr, 0,
        [](void* argument) -> DWORD {
          auto* w = static_cast<Work*>(argument);
          WaitForSingleObject(w->go, INFINITE);
          Sleep(50);  // still busy when the holder goes
          w->done = true;
          return 0;
        },
        &work, 0, nullptr));
    ASSERT_TRUE(thread);
    SetEvent(work.go);
  }
  EXPECT_TRUE(work.done);
  CloseHandle(work.go);
}

TEST(Holders, ComPointerReleasesOnceAndComSessionPairs) {
  CountedObject object;
  {
    ComPtr<IUnknown> pointer(&object);
    EXPECT_EQ(pointer->AddRef(), 2u);
    ComPtr<IUnknown> moved(std::move(pointer));
    EXPECT_EQ(object.references, 2u) << "a move neither adds nor releases";
  }
  EXPECT_EQ(object.references, 1u);

  // A session on a thread that already has COM still pairs its own start.
  const ComSession outer(COINIT_APARTMENTTHREADED);
  ASSERT_TRUE(SUCCEEDED(outer.result()));
  {
    const ComSession inner(COINIT_APARTMENTTHREADED);
    EXPECT_EQ(inner.result(), S_FALSE);
  }
  ComPtr<IUnknown> shellLink;
  EXPECT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                         PutVoid(shellLink))))
      << "COM still started after the inner session ended";
}
