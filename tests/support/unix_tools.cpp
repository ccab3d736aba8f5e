#include "tests/support/unix_tools.h"

#include <windows.h>

#include "app/handles.h"
#include "app/text.h"

namespace testsupport {
namespace {

constexpr DWORD kUnixToolTimeoutMs = 30000;

// Wine starts a Unix program given by its path like any other; its exit code does not
// come back, so callers check the effect.
bool RunUnixTool(const std::wstring& commandLine) {
  std::wstring line = commandLine;
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  tarvendo::UniqueHandle processHandle(process.hProcess);
  tarvendo::UniqueHandle threadHandle(process.hThread);
  return WaitForSingleObject(processHandle.get(), kUnixToolTimeoutMs) == WAIT_OBJECT_0;
}

std::wstring Quoted(const std::string& unixPath) { return L"\"" + tarvendo::Utf8ToWide(unixPath) + L"\""; }

}  // namespace

std::string UnixPathOf(const std::wstring& windowsPath) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  auto toUnix = reinterpret_cast<ToUnix>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
  if (!toUnix) return {};
  char* name = toUnix(windowsPath.c_str());
  if (!name) return {};
  std::string out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

bool MakeUnixSymlink(const std::wstring& link, const std::wstring& target) {
  const std::string unixLink = UnixPathOf(link);
  const std::string unixTarget = UnixPathOf(target);
  if (unixLink.empty() || unixTarget.empty()) return false;
  if (!RunUnixTool(L"/bin/ln -s " + Quoted(unixTarget) + L" " + Quoted(unixLink))) return false;
  WIN32_FIND_DATAW data = {};
  tarvendo::UniqueFind find(FindFirstFileW(link.c_str(), &data));
  return find && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool SetUnixMode(const std::wstring& path, const std::string& mode) {
  const std::string unixPath = UnixPathOf(path);
  return !unixPath.empty() && RunUnixTool(L"/bin/chmod " + tarvendo::Utf8ToWide(mode) + L" " + Quoted(unixPath));
}

}  // namespace testsupport
