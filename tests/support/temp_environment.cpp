/*
 * Redirects this process's TEMP and TMP to a folder for the object's lifetime, checks that
 * GetTempPathW now reports that folder, and restores the earlier values on destruction.
 */
#include "tests/support/temp_environment.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace testsupport {

namespace {
std::wstring EnvironmentValue(const wchar_t* name) {
  wchar_t buffer[MAX_PATH] = {};
  DWORD n = GetEnvironmentVariableW(name, buffer, MAX_PATH);
  // When the value needs MAX_PATH characters or more, the call returns the required size rather
  // than the length, and the variable is treated as unset.
  return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}
}  // namespace

TempEnvironment::TempEnvironment(const std::wstring& folder)
    : savedTemp_(EnvironmentValue(L"TEMP")), savedTmp_(EnvironmentValue(L"TMP")) {
  SetEnvironmentVariableW(L"TEMP", folder.c_str());
  SetEnvironmentVariableW(L"TMP", folder.c_str());
  std::wstring expected = folder;
  if (expected.empty() || expected.back() != L'\\') expected += L'\\';
  wchar_t seen[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, seen);
  EXPECT_EQ(std::wstring(seen), expected) << "GetTempPathW does not follow this process's TMP/TEMP";
}

TempEnvironment::~TempEnvironment() {
  // An empty saved value deletes the variable instead of setting it empty, so a variable that was
  // unset before stays unset.
  SetEnvironmentVariableW(L"TEMP", savedTemp_.empty() ? nullptr : savedTemp_.c_str());
  SetEnvironmentVariableW(L"TMP", savedTmp_.empty() ? nullptr : savedTmp_.c_str());
}

std::wstring CurrentTempFolder() {
  wchar_t buffer[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, buffer);
  return buffer;
}

}  // namespace testsupport
