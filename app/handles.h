#pragma once
// Owners for the system's handles, one per close function: whatever is opened is
// closed on every path, early returns included. Every layer may use them.
#include <windows.h>
#include <objbase.h>
#include <winhttp.h>

#include <type_traits>
#include <utility>

namespace tarvendo {

// Owns one value of type T and hands it to Closer::Close when replaced or at
// scope end. T{} is "nothing"; Closer::Valid says what counts as owned.
template <typename T, typename Closer>
class Unique {
 public:
  Unique() = default;
  explicit Unique(T value) : value_(value) {}
  ~Unique() { reset(); }
  Unique(const Unique&) = delete;
  Unique& operator=(const Unique&) = delete;
  Unique(Unique&& other) noexcept : value_(std::exchange(other.value_, T{})) {}
  Unique& operator=(Unique&& other) noexcept {
    if (this != &other) reset(std::exchange(other.value_, T{}));
    return *this;
  }

  void reset(T value = T{}) {
    T old = std::exchange(value_, value);
    if (Closer::Valid(old)) Closer::Close(old);
  }
  T get() const { return value_; }
  T release() { return std::exchange(value_, T{}); }
  // For functions that return a new value through a pointer: the old one is closed first.
  T* put() {
    reset();
    return &value_;
  }
  T operator->() const
    requires std::is_pointer_v<T>
  {
    return value_;
  }
  explicit operator bool() const { return Closer::Valid(value_); }

 private:
  T value_{};
};

struct KernelHandleCloser {
  // Functions that open files answer INVALID_HANDLE_VALUE, the others null.
  static bool Valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) { CloseHandle(handle); }
};
struct FindCloser {
  static bool Valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) { FindClose(handle); }
};
struct RegKeyCloser {
  static bool Valid(HKEY key) { return key != nullptr; }
  static void Close(HKEY key) { RegCloseKey(key); }
};
struct InternetCloser {
  static bool Valid(HINTERNET handle) { return handle != nullptr; }
  static void Close(HINTERNET handle) { WinHttpCloseHandle(handle); }
};
struct ModuleCloser {
  static bool Valid(HMODULE module) { return module != nullptr; }
  static void Close(HMODULE module) { FreeLibrary(module); }
};
// A thread this code started must end before the data it works on goes away:
// the holder waits for it, then closes its handle.
struct ThreadJoiner {
  static bool Valid(HANDLE thread) { return thread != nullptr; }
  static void Close(HANDLE thread) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
};
struct ComReleaser {
  template <typename Interface>
  static bool Valid(Interface* object) {
    return object != nullptr;
  }
  template <typename Interface>
  static void Close(Interface* object) {
    object->Release();
  }
};
// Memory a system call allocated for the caller (security descriptors, SDDL text, SIDs,
// known-folder paths): each allocator has its own free function.
struct LocalMemoryCloser {
  static bool Valid(void* memory) { return memory != nullptr; }
  static void Close(void* memory) { LocalFree(memory); }
};
struct CoTaskMemoryCloser {
  static bool Valid(void* memory) { return memory != nullptr; }
  static void Close(void* memory) { CoTaskMemFree(memory); }
};
// A library session ended by passing its start-up token back (GDI+).
template <auto Shutdown>
struct TokenCloser {
  static bool Valid(ULONG_PTR token) { return token != 0; }
  static void Close(ULONG_PTR token) { Shutdown(token); }
};

using UniqueHandle = Unique<HANDLE, KernelHandleCloser>;  // files, processes, events, mappings
using UniqueFind = Unique<HANDLE, FindCloser>;            // FindFirstFileW
using UniqueRegKey = Unique<HKEY, RegKeyCloser>;
using UniqueInternet = Unique<HINTERNET, InternetCloser>;  // WinHTTP session, connection, request
using UniqueModule = Unique<HMODULE, ModuleCloser>;        // LoadLibraryW
using JoinedThread = Unique<HANDLE, ThreadJoiner>;         // CreateThread
template <typename Interface>
using ComPtr = Unique<Interface*, ComReleaser>;
template <typename T>
using UniqueLocalMemory = Unique<T*, LocalMemoryCloser>;  // LocalAlloc'd by the system
using UniqueCoTaskString = Unique<wchar_t*, CoTaskMemoryCloser>;  // SHGetKnownFolderPath

// For COM's "IID and void**" out-parameters.
template <typename Interface>
void** PutVoid(ComPtr<Interface>& pointer) {
  return reinterpret_cast<void**>(pointer.put());
}

// A device context of a window (or of the screen, with a null window) from GetDC.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// COM for this thread, ended at scope end only when this holder started it.
class ComSession {
 public:
  explicit ComSession(DWORD model = COINIT_APARTMENTTHREADED) : result_(CoInitializeEx(nullptr, model)) {}
  ~ComSession() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComSession(const ComSession&) = delete;
  ComSession& operator=(const ComSession&) = delete;
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

}  // namespace tarvendo
