#include "engine/system/launch.h"

#include <exdisp.h>
#include <oleauto.h>
#include <servprov.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

namespace tarvendo {

namespace {

constexpr INT_PTR kShellExecuteOk = 32;  // ShellExecuteW answers more than this on success

template <typename T>
class ComPointer {
 public:
  ComPointer() = default;
  ~ComPointer() {
    if (ptr_) ptr_->Release();
  }
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T** out() { return &ptr_; }
  void** outVoid() { return reinterpret_cast<void**>(&ptr_); }

 private:
  T* ptr_ = nullptr;
};

// A VARIANT cleared on every path.
struct ScopedVariant {
  VARIANT value;
  ScopedVariant() { VariantInit(&value); }
  explicit ScopedVariant(const std::wstring& text) : ScopedVariant() {
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  }
  explicit ScopedVariant(int number) : ScopedVariant() {
    value.vt = VT_I4;
    value.lVal = number;
  }
  ~ScopedVariant() { VariantClear(&value); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
};

// COM for a scope, when the calling thread has none yet.
struct ComScope {
  HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~ComScope() {
    if (SUCCEEDED(result)) CoUninitialize();
  }
};

}  // namespace

LaunchRoute ChooseLaunchRoute(bool elevated) { return elevated ? LaunchRoute::kDesktopShell : LaunchRoute::kDirect; }

bool ShellExecuteFromDesktop(const std::wstring& file, const std::wstring& parameters, const std::wstring& folder,
                             const wchar_t* verb, int show) {
  ComScope com;
  ComPointer<IShellWindows> windows;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows, windows.outVoid()))) {
    return false;
  }
  // The desktop window of the shell, which runs with the person's own token.
  ScopedVariant location(CSIDL_DESKTOP);
  ScopedVariant empty;
  long desktopWindow = 0;
  ComPointer<IDispatch> desktop;
  if (windows->FindWindowSW(&location.value, &empty.value, SWC_DESKTOP, &desktopWindow, SWFO_NEEDDISPATCH,
                            desktop.out()) != S_OK ||
      !desktop.get()) {
    return false;
  }
  ComPointer<IServiceProvider> provider;
  if (FAILED(desktop->QueryInterface(IID_IServiceProvider, provider.outVoid()))) return false;
  ComPointer<IShellBrowser> browser;
  if (FAILED(provider->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.outVoid()))) return false;
  ComPointer<IShellView> view;
  if (FAILED(browser->QueryActiveShellView(view.out())) || !view.get()) return false;
  ComPointer<IDispatch> background;
  if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.outVoid()))) return false;
  ComPointer<IShellFolderViewDual> folderView;
  if (FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.outVoid()))) return false;
  ComPointer<IDispatch> application;
  if (FAILED(folderView->get_Application(application.out())) || !application.get()) return false;
  ComPointer<IShellDispatch2> shell;
  if (FAILED(application->QueryInterface(IID_IShellDispatch2, shell.outVoid()))) return false;

  BSTR fileText = SysAllocStringLen(file.data(), static_cast<UINT>(file.size()));
  ScopedVariant arguments(parameters);
  ScopedVariant directory(folder);
  ScopedVariant operation(std::wstring(verb ? verb : L"open"));
  ScopedVariant showCommand(show);
  const HRESULT result = shell->ShellExecute(fileText, arguments.value, directory.value, operation.value,
                                             showCommand.value);
  SysFreeString(fileText);
  return SUCCEEDED(result);
}

bool OpenForPerson(HWND owner, const std::wstring& file, const std::wstring& folder, const wchar_t* verb, int show,
                   bool elevated) {
  if (file.empty()) return false;
  if (ChooseLaunchRoute(elevated) == LaunchRoute::kDesktopShell) {
    return ShellExecuteFromDesktop(file, L"", folder, verb, show);
  }
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(owner, verb, file.c_str(), nullptr, folder.empty() ? nullptr : folder.c_str(), show));
  return result > kShellExecuteOk;
}

}  // namespace tarvendo
