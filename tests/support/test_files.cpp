/*
 * Helpers for tests: whole-file reads and writes, a polling wait for a file to gain content,
 * conversion of a Unix path to its Z: drive name, and a thread starter.
 */
#include "tests/support/test_files.h"

#include <windows.h>

#include <memory>

#include "app/text.h"

namespace testsupport {

std::string ReadFileBytes(const std::wstring& path) {
  // All sharing modes are allowed, so a file that another handle still holds open for writing can
  // be read.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

std::string WaitForFileBytes(const std::wstring& path, unsigned long timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  std::string bytes;
  while ((bytes = ReadFileBytes(path)).empty() && GetTickCount64() < deadline) Sleep(20);
  return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  CloseHandle(file);
  return ok;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

namespace {
DWORD WINAPI RunBody(void* parameter) {
  // The thread owns the heap copy of the body and frees it when the body returns.
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
  (*body)();
  return 0;
}
}  // namespace

tarvendo::UniqueJoinedThread StartThread(std::function<void()> body) {
  auto* heapBody = new std::function<void()>(std::move(body));
  HANDLE thread = CreateThread(nullptr, 0, RunBody, heapBody, 0, nullptr);
  // No thread started, so nothing else would free the body.
  if (!thread) delete heapBody;
  return tarvendo::UniqueJoinedThread(thread);
}

std::wstring WindowsPathOfUnix(const std::string& unixPath) {
  // For example, /tmp/a becomes Z:\tmp\a.
  std::wstring path = L"Z:" + tarvendo::Utf8ToWide(unixPath);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

}  // namespace testsupport
