#pragma once
// The WinHTTP plumbing the downloader and the usage events share: splitting a URL and
// a session with bounded waits.
#include <windows.h>
#include <winhttp.h>

#include <string>

#include "app/failure.h"  // SystemErrorText
#include "engine/download/winhttp_handle.h"

namespace tarvendo {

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
WinHttpHandle OpenSession(DWORD timeoutMs);

}  // namespace tarvendo
