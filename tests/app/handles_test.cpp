/*
 * Tests the RAII holders for Windows resources by making a real resource, handing it to a holder,
 * and then asking the system whether it is still alive after the holder ends, resets, moves or
 * releases it. Kernel handles are checked through GetHandleInformation and GDI objects through
 * GetObjectType. A reference-counting IUnknown lets the COM pointer's AddRef and Release calls be
 * counted directly. The thread holder is checked with work that is still running when its holder
 * goes. Cleanup after each case closes whatever a holder was meant to leave open.
 */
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

// GetHandleInformation fails on a value that is no longer an open handle, which is how the cases
// tell closed from live.
bool IsOpen(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != FALSE;
}

// A manual-reset, unsignalled event: a kernel handle whose closing has no other effect.
HANDLE NewEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

// A COM object that counts its references, to see what the pointer holder does with them.
struct CountedObject : IUnknown {
  // Starts at 1 for the test's own reference; the object lives on the stack, so Release only
  // counts down and never deletes.
  std::atomic<ULONG> references{1};
  // Clears the output and refuses, so no one gains a reference through it.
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
  // Each case gets two fresh events, uses a holder on them, and states which of the two must still
  // be open afterwards.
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
         // reset closes a; release then gives b back unowned, so the case ends with b still open.
         held.reset(b);
         EXPECT_EQ(held.get(), b);
         held.release();
       }, false, true},
      {"put closes the old value", [](HANDLE a, HANDLE b) {
         // put() closes a before handing out its slot; b written there is closed when held ends,
         // so both end closed.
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
         // Move assignment first closes the target's own b; release then keeps a from being closed
         // when to ends.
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
    // Whatever the case left open is closed here, so no handle outlives its case.
    if (IsOpen(first)) CloseHandle(first);
    if (IsOpen(second)) CloseHandle(second);
  }
}

// Both INVALID_HANDLE_VALUE and null count as empty, so a holder can take a failing API's return
// value directly.
TEST(Holders, FailureValuesOwnNothing) {
  EXPECT_FALSE(UniqueHandle(INVALID_HANDLE_VALUE)) << "CreateFileW's failure";
  EXPECT_FALSE(UniqueHandle(nullptr));
  WIN32_FIND_DATAW entry = {};
  const UniqueFind missing(FindFirstFileW(L"C:\\no such folder here\\*", &entry));
  EXPECT_FALSE(missing);
  // put() on an empty key is handed to RegOpenKeyExW, and the key stays empty when that call
  // fails.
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
    // FindNextFileW succeeding through get() shows the held search handle is usable.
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
    // A null window gives the DC of the whole screen, which must report a positive horizontal DPI.
    const UniqueWindowDc screen = GetWindowDc(nullptr);
    ASSERT_TRUE(screen);
    EXPECT_GT(GetDeviceCaps(screen.get(), LOGPIXELSX), 0);
  }
}

// The thread holder returns only once the thread has ended: the data it works on
// may go right after.
TEST(Holders, JoinedThreadWaitsForTheThread) {
  // go keeps the thread waiting until the holder exists; done is set only after the sleep.
  struct Work {
    HANDLE go;
    std::atomic<bool> done{false};
  } work{NewEvent()};
  {
    UniqueJoinedThread thread(CreateThread(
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
    // The thread is let go only now, so it is still sleeping when the holder's scope ends; done
    // being true afterwards can only come from the holder waiting.
    SetEvent(work.go);
  }
  EXPECT_TRUE(work.done);
  // Closed only after the thread has ended, since the thread waited on this event.
  CloseHandle(work.go);
}

TEST(Holders, ComPointerReleasesOnceAndComSessionPairs) {
  CountedObject object;
  {
    // The holder adopts the reference without adding one: the explicit AddRef returns 2, the
    // test's 1 plus this call.
    ComPtr<IUnknown> pointer(&object);
    EXPECT_EQ(pointer->AddRef(), 2u);
    ComPtr<IUnknown> moved(std::move(pointer));
    EXPECT_EQ(object.references, 2u) << "a move neither adds nor releases";
  }
  // Only moved released at scope end, bringing the count back to the test's own 1.
  EXPECT_EQ(object.references, 1u);

  // A session on a thread that already has COM still pairs its own start.
  const UniqueComSession outer = StartCom(COINIT_APARTMENTTHREADED);
  ASSERT_TRUE(outer);
  {
    const UniqueComSession inner = StartCom(COINIT_APARTMENTTHREADED);
    // A second start on an initialised thread reports S_FALSE; the inner holder still pairs its
    // own start, so outer's start remains in force.
    EXPECT_EQ(inner.get().result, S_FALSE);
  }
  ComPtr<IUnknown> shellLink;
  // PutVoid gives the holder's slot as the void** CoCreateInstance writes into.
  EXPECT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                         PutVoid(shellLink))))
      << "COM still started after the inner session ended";
}

// Each GDI kind is given back with its own function when its holder ends, and a
// released one (a region the window now owns) stays alive.
TEST(Holders, GdiObjectsAndMemoryDcsAreGivenBack) {
  // The brush and the memory DC need different freeing functions, and the region is released
  // before the scope ends.
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HRGN kept = CreateRectRgn(0, 0, 4, 4);
  HDC memory = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(brush && kept && memory);
  {
    const UniqueGdiObject<HBRUSH> heldBrush(brush);
    UniqueGdiObject<HRGN> heldRegion(kept);
    const UniqueMemoryDc heldMemory(memory);
    EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_EQ(GetObjectType(memory), static_cast<DWORD>(OBJ_MEMDC));
    EXPECT_EQ(heldRegion.release(), kept);
  }
  // GetObjectType returns 0 for a handle that no longer names a GDI object.
  EXPECT_EQ(GetObjectType(brush), 0u);
  EXPECT_EQ(GetObjectType(memory), 0u);
  EXPECT_EQ(GetObjectType(kept), static_cast<DWORD>(OBJ_REGION));
  // The released region is now the test's to delete.
  DeleteObject(kept);
}

// What a drawing step changes on a DC comes back when its holder ends, also when the
// step changes more on its own; a null object selects and restores nothing.
TEST(Holders, DcSelectionAndTextStateComeBack) {
  const UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  const UniqueGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(dc.get(), 8, 8));
  const UniqueGdiObject<HFONT> font(CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                                L"Tahoma"));
  ASSERT_TRUE(dc && bitmap && font);
  // Saved to compare against once the holders have ended.
  const HGDIOBJ originalBitmap = GetCurrentObject(dc.get(), OBJ_BITMAP);
  const HGDIOBJ originalFont = GetCurrentObject(dc.get(), OBJ_FONT);
  // Set to known non-default values before the step, so a restore can be told apart from a reset.
  SetTextColor(dc.get(), RGB(10, 20, 30));
  SetBkMode(dc.get(), OPAQUE);
  {
    const UniqueSelection selected = SelectInto(dc.get(), bitmap.get());
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), bitmap.get());
    // Selects the font and makes the background transparent, keeping the earlier font, text colour
    // and mode to put back.
    const UniqueTextState text = SaveTextState(dc.get(), font.get());
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_FONT), font.get());
    EXPECT_EQ(GetBkMode(dc.get()), TRANSPARENT);
    // A change the step makes on its own must also be undone when text ends.
    SetTextColor(dc.get(), RGB(200, 100, 50));
    // Holders end in reverse order: nothing, then text, then selected, so font and text state
    // return before the bitmap.
    const UniqueSelection nothing = SelectInto(dc.get(), nullptr);
    EXPECT_FALSE(nothing);
  }
  EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), originalBitmap);
  EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_FONT), originalFont);
  EXPECT_EQ(GetTextColor(dc.get()), RGB(10, 20, 30));
  EXPECT_EQ(GetBkMode(dc.get()), OPAQUE);
}

// Memory the system allocates for us goes back through the matching function; a block
// handed over (to a stream) is not freed twice.
TEST(Holders, SystemAllocatedMemoryIsFreed) {
  {
    UniqueLocal<wchar_t> text;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
    // hence the cast of put(); the system allocates with LocalAlloc, and the holder frees the
    // buffer with LocalFree.
    ASSERT_GT(FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<wchar_t*>(text.put()), 0, nullptr),
              0u);
    EXPECT_TRUE(text);
    EXPECT_GT(wcslen(text.get()), 0u);
  }
  {
    // The embedded NUL ends the text MakeBstr reads, so the string's length is 3.
    const UniqueBstr text = MakeBstr(L"a b\0c");
    ASSERT_TRUE(text);
    EXPECT_EQ(SysStringLen(text.get()), 3u);
  }
  {
    UniqueGlobal block(GlobalAlloc(GMEM_MOVEABLE, 16));
    ASSERT_TRUE(block);
    ComPtr<IStream> stream;
    // TRUE tells the stream to free the block when the stream itself is released.
    ASSERT_TRUE(SUCCEEDED(CreateStreamOnHGlobal(block.get(), TRUE, stream.put())));
    block.release();  // the stream frees it with itself
    ULONG written = 0;
    // The write succeeding shows the stream still has working memory after the holder let go.
    EXPECT_TRUE(SUCCEEDED(stream->Write("abcd", 4, &written)));
    EXPECT_EQ(written, 4u);
  }
}
