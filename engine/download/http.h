#pragma once
// The WinHTTP plumbing the downloader and the usage events share: splitting a URL and
// a session with bounded waits.
#include <windows.h>
#include <winhttp.h>

#include <string>

#include "app/failure.h"  // SystemErrorText
#include "app/handles.h"

namespace tarvendo {

// Every request of the installer introduces itself with this user agent.
constexpr wchar_t kUserAgent[] = L"Tarvendo/1.0";

struct UrlParts {
  std::wstring scheme;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // path and query, as WinHttpCrackUrl gives them
  DWORD requestFlags = 0;  // WINHTTP_FLAG_SECURE for https
  bool secure() const { return (requestFlags & WINHTTP_FLAG_SECURE) != 0; }
};

// Splits `url`; false (with the error in GetLastError) when WinHTTP cannot.
bool CrackUrl(const std::wstring& url, UrlParts& parts);

// A session with our user agent and the automatic proxy, every wait bounded by
// `timeoutMs` (connect, send, receive and the wait for the response headers).
// Null on failure, with the error in GetLastError.
UniqueInternet OpenSession(DWORD timeoutMs);

}  // namespace tarvendo
