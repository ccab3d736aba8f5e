/*
 * Reads the current process token: whether it is elevated, and its user SID as text; each answer
 * falls back to false or empty when a call fails.
 */
#include "engine/system/elevation.h"

#include <windows.h>
#include <sddl.h>

#include <vector>

#include "app/handles.h"

namespace tarvendo {

bool IsProcessElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  UniqueHandle owner(token);
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  return GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) &&
         elevation.TokenIsElevated != 0;
}

std::wstring CurrentUserSid() {
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
  DWORD size = 0;
  // This first call only asks for the size the TokenUser data needs; when no size is reported
  // there is nothing to read.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  UniqueLocal<wchar_t> text;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                              text.put())) {
    return {};
  }
  return text.get();
}

}  // namespace tarvendo
