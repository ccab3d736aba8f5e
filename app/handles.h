#pragma once
// Owners for the system's resources: one template, parameterised by the function that
// gives the resource back, and one alias per kind. Whatever is opened is given back on
// every path, early returns included; a resource that must outlive its scope is moved.
// This header and ui/draw/gdiplus_holders.h are the only places that call the release
// functions themselves. Every layer may use them.
#include <windows.h>
#include <bcrypt.h>
#include <objbase.h>
#include <oleauto.h>
#include <winhttp.h>

#include <string>
#include <type_traits>
#include <utility>

namespace tarvendo {

// What counts as owned: a pointer or handle that is neither null nor
// INVALID_HANDLE_VALUE (functions that open files answer the latter), a number that is
// not zero, a record that says so itself.
template <typename T>
bool IsOwned(const T& value) {
  if constexpr (std::is_pointer_v<T>) {
    return value != nullptr && value != reinterpret_cast<T>(INVALID_HANDLE_VALUE);
  } else if constexpr (std::is_arithmetic_v<T>) {
    return value != T{};
  } else {
    return static_cast<bool>(value);
  }
}

// Owns one value of type T and hands it to Close when replaced or at scope end.
// T{} is "nothing".
template <typename T, auto Close>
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
    if (IsOwned(old)) Close(old);
  }
  const T& get() const { return value_; }
  T release() { return std::exchange(value_, T{}); }
  // For functions that return a new value through a pointer: the old one is given back first.
  T* put() {
    reset();
    return &value_;
  }
  T operator->() const
    requires std::is_pointer_v<T>
  {
    return value_;
  }
  explicit operator bool() const { return IsOwned(value_); }

 private:
  T value_{};
};

// Release functions whose shape differs from "one argument, the resource".

// A thread this code started must end before the data it works on goes away.
inline void JoinAndCloseThread(HANDLE thread) {
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}
template <typename Interface>
void ReleaseComObject(Interface* object) {
  object->Release();
}
inline void CloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm) { BCryptCloseAlgorithmProvider(algorithm, 0); }

// A device context of a window (or of the screen, with a null window) from GetDC: it goes
// back to the window it came from.
struct WindowDc {
  HWND window = nullptr;
  HDC dc = nullptr;
  operator HDC() const { return dc; }
  explicit operator bool() const { return dc != nullptr; }
};
inline void ReleaseWindowDc(WindowDc held) { ReleaseDC(held.window, held.dc); }

// An object selected into a DC; the one it replaced is selected back.
struct DcSelection {
  HDC dc = nullptr;
  HGDIOBJ previous = nullptr;
  explicit operator bool() const { return previous != nullptr; }
};
inline void SelectBack(DcSelection selection) { SelectObject(selection.dc, selection.previous); }

// Text colour, background mode and font of a DC, as they were before drawing text.
struct DcTextState {
  HDC dc = nullptr;
  COLORREF colour = 0;
  int mode = 0;
  HGDIOBJ font = nullptr;
  explicit operator bool() const { return dc != nullptr; }
};
inline void RestoreTextState(DcTextState state) {
  if (state.font) SelectObject(state.dc, state.font);
  SetBkMode(state.dc, state.mode);
  SetTextColor(state.dc, state.colour);
}

// COM on this thread: ended only when this holder's call started it.
struct ComStart {
  HRESULT result = E_FAIL;
  explicit operator bool() const { return SUCCEEDED(result); }
};
inline void EndCom(ComStart) { CoUninitialize(); }

using UniqueHandle = Unique<HANDLE, &CloseHandle>;                // files, processes, events, mappings, mutexes
using UniqueJoinedThread = Unique<HANDLE, &JoinAndCloseThread>;  // CreateThread, waited for at scope end
using UniqueFind = Unique<HANDLE, &FindClose>;                    // FindFirstFileW
using UniqueRegKey = Unique<HKEY, &RegCloseKey>;
using UniqueInternet = Unique<HINTERNET, &WinHttpCloseHandle>;  // WinHTTP session, connection, request
using UniqueModule = Unique<HMODULE, &FreeLibrary>;              // LoadLibraryW
using UniqueView = Unique<const void*, &UnmapViewOfFile>;        // MapViewOfFile
template <typename T = void>
using UniqueLocal = Unique<T*, &LocalFree>;  // buffers the system allocates for us (texts, descriptors)
using UniqueGlobal = Unique<HGLOBAL, &GlobalFree>;               // GlobalAlloc
template <typename T>
using UniqueCoTaskMemory = Unique<T*, &CoTaskMemFree>;  // what the shell allocates for us (item lists)
using UniqueBstr = Unique<BSTR, &SysFreeString>;
using UniqueAlgorithm = Unique<BCRYPT_ALG_HANDLE, &CloseAlgorithmProvider>;
using UniqueHash = Unique<BCRYPT_HASH_HANDLE, &BCryptDestroyHash>;
template <typename Interface>
using ComPtr = Unique<Interface*, &ReleaseComObject<Interface>>;
using UniqueComSession = Unique<ComStart, &EndCom>;
template <typename GdiObject>
using UniqueGdiObject = Unique<GdiObject, &DeleteObject>;  // brush, pen, bitmap, font, region
using UniqueIcon = Unique<HICON, &DestroyIcon>;
using UniqueMemoryDc = Unique<HDC, &DeleteDC>;  // CreateCompatibleDC
using UniqueWindowDc = Unique<WindowDc, &ReleaseWindowDc>;
using UniqueSelection = Unique<DcSelection, &SelectBack>;
using UniqueTextState = Unique<DcTextState, &RestoreTextState>;

// For COM's "IID and void**" out-parameters.
template <typename Interface>
void** PutVoid(ComPtr<Interface>& pointer) {
  return reinterpret_cast<void**>(pointer.put());
}

inline UniqueComSession StartCom(DWORD model = COINIT_APARTMENTTHREADED) {
  return UniqueComSession(ComStart{CoInitializeEx(nullptr, model)});
}
inline UniqueWindowDc GetWindowDc(HWND window) { return UniqueWindowDc(WindowDc{window, GetDC(window)}); }
// A null object selects nothing and restores nothing.
inline UniqueSelection SelectInto(HDC dc, HGDIOBJ object) {
  return UniqueSelection(DcSelection{dc, object ? SelectObject(dc, object) : nullptr});
}
// Transparent background for text drawn until the holder ends, in `font` when one is given.
inline UniqueTextState SaveTextState(HDC dc, HFONT font) {
  DcTextState state{dc, GetTextColor(dc), SetBkMode(dc, TRANSPARENT), nullptr};
  if (font) state.font = SelectObject(dc, font);
  return UniqueTextState(state);
}
inline UniqueBstr MakeBstr(const std::wstring& text) {
  return UniqueBstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

}  // namespace tarvendo
