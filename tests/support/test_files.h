#pragma once
// Whole-file reads and writes for checks and fixtures.
#include <functional>
#include <string>

#include "app/handles.h"

namespace testsupport {

std::string ReadFileBytes(const std::wstring& path);  // "" when it cannot be read
// The file's bytes once it has any, polling until `timeoutMs` has passed ("" then).
std::string WaitForFileBytes(const std::wstring& path, unsigned long timeoutMs);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool Exists(const std::wstring& path);
// The Windows name (Z:\...) of a path of this machine: Wine maps the Unix root to Z:.
std::wstring WindowsPathOfUnix(const std::string& unixPath);
// Runs `body` on a thread of its own; the holder waits for it when it goes.
tarvendo::UniqueJoinedThread StartThread(std::function<void()> body);

}  // namespace testsupport
