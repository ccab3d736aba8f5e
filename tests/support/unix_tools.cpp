/*
 * Reaches the Unix side under Wine. UnixPathOf asks kernel32's wine_get_unix_file_name export for
 * the Unix name of a Windows path. RunUnixScript starts /bin/sh and waits for a marker file that
 * the script creates only when it succeeds. MakeUnixSymlink, RemoveUnixLink and SetUnixMode build
 * on both, and UnixLinks records the links it made and removes them in its destructor.
 */
#include "tests/support/unix_tools.h"

#include <windows.h>

#include <atomic>

#include "app/handles.h"
#include "app/text.h"

namespace testsupport {
namespace {

constexpr ULONGLONG kUnixToolTimeoutMs = 30000;
constexpr DWORD kPollMs = 20;
// Together with the process id, this keeps marker names distinct across calls and threads.
std::atomic<int> markerCounter{0};

std::wstring Quoted(const std::string& text) { return L"\"" + tarvendo::Utf8ToWide(text) + L"\""; }

// Runs `script` through /bin/sh with the arguments $0, $1, ... Wine starts a Unix program
// given by its path like any other, but its process handle cannot be waited on and its
// exit code does not come back: the script ends by creating a marker file, which this
// waits for (with a deadline).
bool RunUnixScript(const std::string& script, const std::vector<std::string>& arguments) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring marker = std::wstring(temp) + L"unix_tool_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                              std::to_wstring(markerCounter++) + L".done";
  DeleteFileW(marker.c_str());
  const std::string unixMarker = UnixPathOf(marker);
  if (unixMarker.empty()) return false;
  // The marker path is passed last, so its positional parameter is the argument count: with two
  // arguments the script ends in : > "$2". Because of &&, the marker appears only if the script
  // succeeded.
  std::wstring line = L"/bin/sh -c " + Quoted(script + " && : > \"$" + std::to_string(arguments.size()) + "\"");
  for (const std::string& argument : arguments) line += L" " + Quoted(argument);
  line += L" " + Quoted(unixMarker);
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  tarvendo::UniqueHandle processHandle(process.hProcess);
  tarvendo::UniqueHandle threadHandle(process.hThread);
  const ULONGLONG deadline = GetTickCount64() + kUnixToolTimeoutMs;
  while (GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // A failing script never creates the marker, so a failure shows up as this 30-second timeout.
    if (GetTickCount64() > deadline) return false;
    Sleep(kPollMs);
  }
  DeleteFileW(marker.c_str());
  return true;
}

}  // namespace

std::string UnixPathOf(const std::wstring& windowsPath) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  auto toUnix = reinterpret_cast<ToUnix>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
  if (!toUnix) return {};
  char* name = toUnix(windowsPath.c_str());
  if (!name) return {};
  std::string out = name;
  // The returned buffer is copied first and then released with HeapFree on the process heap.
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

bool MakeUnixSymlink(const std::wstring& link, const std::wstring& target) {
  const std::string unixLink = UnixPathOf(link);
  const std::string unixTarget = UnixPathOf(target);
  if (unixLink.empty() || unixTarget.empty()) return false;
  return RunUnixScript("ln -s \"$0\" \"$1\"", {unixTarget, unixLink}) &&
         GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveUnixLink(const std::wstring& link) {
  const std::string unixLink = UnixPathOf(link);
  // test -L limits rm to a symbolic link, so a real file or folder at that path is left alone.
  return !unixLink.empty() && RunUnixScript("test -L \"$0\" && rm \"$0\"", {unixLink});
}

UnixLinks::~UnixLinks() {
  for (const std::wstring& link : links_) RemoveUnixLink(link);
}

bool UnixLinks::Make(const std::wstring& link, const std::wstring& target) {
  if (!MakeUnixSymlink(link, target)) return false;
  // Only links that were actually made are recorded for removal.
  links_.push_back(link);
  return true;
}

bool SetUnixMode(const std::wstring& path, const std::string& mode) {
  const std::string unixPath = UnixPathOf(path);
  return !unixPath.empty() && RunUnixScript("chmod \"$0\" \"$1\"", {mode, unixPath});
}

}  // namespace testsupport
