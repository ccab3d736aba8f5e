/*
 * Opens files for the person either directly or, when elevated, through the desktop shell's own
 * Shell.Application object. The desktop route walks from the shell windows list to the desktop's
 * browser, its active view, the background dispatch object of that view and that object's
 * application, then calls ShellExecute there, so the new process gets the shell's token instead of
 * this one's.
 */
#include "engine/system/launch.h"

#include <exdisp.h>
#include <oleauto.h>
#include <servprov.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include "app/handles.h"

namespace tarvendo {

namespace {

constexpr INT_PTR kShellExecuteOk = 32;  // ShellExecuteW answers more than this on success

// Variants that only point at what they carry: a number, or a text owned by a UniqueBstr
// that outlives the call.
VARIANT NumberVariant(int number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  return value;
}
VARIANT TextVariant(const UniqueBstr& text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = text.get();
  return value;
}

}  // namespace

LaunchRoute ChooseLaunchRoute(bool elevated) { return elevated ? LaunchRoute::DesktopShell : LaunchRoute::Direct; }

bool ShellExecuteFromDesktop(const std::wstring& file, const std::wstring& parameters, const std::wstring& folder,
                             const wchar_t* verb, int show) {
  const UniqueComSession com = StartCom();  // when the calling thread has none yet
  ComPtr<IShellWindows> windows;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows, PutVoid(windows)))) {
    return false;
  }
  // The desktop window of the shell, which runs with the person's own token.
  VARIANT location = NumberVariant(CSIDL_DESKTOP);
  VARIANT empty;
  VariantInit(&empty);
  long desktopWindow = 0;
  ComPtr<IDispatch> desktop;
  // Only S_OK together with a dispatch object counts; any other answer, including S_FALSE when no
  // window matches, ends the attempt.
  if (windows->FindWindowSW(&location, &empty, SWC_DESKTOP, &desktopWindow, SWFO_NEEDDISPATCH,
                            desktop.put()) != S_OK ||
      !desktop.get()) {
    return false;
  }
  ComPtr<IServiceProvider> provider;
  if (FAILED(desktop->QueryInterface(IID_IServiceProvider, PutVoid(provider)))) return false;
  ComPtr<IShellBrowser> browser;
  // SID_STopLevelBrowser reaches the desktop's shell browser, whose active view holds the
  // background object that leads to Shell.Application.
  if (FAILED(provider->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, PutVoid(browser)))) return false;
  ComPtr<IShellView> view;
  if (FAILED(browser->QueryActiveShellView(view.put())) || !view.get()) return false;
  ComPtr<IDispatch> background;
  if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, PutVoid(background)))) return false;
  ComPtr<IShellFolderViewDual> folderView;
  if (FAILED(background->QueryInterface(IID_IShellFolderViewDual, PutVoid(folderView)))) return false;
  ComPtr<IDispatch> application;
  if (FAILED(folderView->get_Application(application.put())) || !application.get()) return false;
  ComPtr<IShellDispatch2> shell;
  if (FAILED(application->QueryInterface(IID_IShellDispatch2, PutVoid(shell)))) return false;

  const UniqueBstr fileText = MakeBstr(file);
  const UniqueBstr parametersText = MakeBstr(parameters);
  const UniqueBstr folderText = MakeBstr(folder);
  // A null verb becomes "open"; every text goes as a BSTR variant and `show` as a VT_I4 number.
  const UniqueBstr verbText = MakeBstr(verb ? verb : L"open");
  const HRESULT result = shell->ShellExecute(fileText.get(), TextVariant(parametersText), TextVariant(folderText),
                                             TextVariant(verbText), NumberVariant(show));
  // True only means the shell accepted the call; no process handle comes back, so whether the
  // program started is not known here.
  return SUCCEEDED(result);
}

bool OpenForPerson(HWND owner, const std::wstring& file, const std::wstring& folder, const wchar_t* verb, int show,
                   bool elevated) {
  // An empty file name is refused on both routes before anything is started.
  if (file.empty()) return false;
  if (ChooseLaunchRoute(elevated) == LaunchRoute::DesktopShell) {
    // No parameters are passed on this route, and a failure returns false without trying the
    // direct call.
    return ShellExecuteFromDesktop(file, L"", folder, verb, show);
  }
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(owner, verb, file.c_str(), nullptr, folder.empty() ? nullptr : folder.c_str(), show));
  return result > kShellExecuteOk;
}

}  // namespace tarvendo
