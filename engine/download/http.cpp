#include "engine/download/http.h"

#include <cwchar>

#include "app/text.h"

namespace tarvendo {

namespace {

// Large enough for every URL a settings file can hold; WinHTTP fails on longer parts.
constexpr DWORD kSchemeChars = 16;
constexpr DWORD kHostChars = 256;
constexpr DWORD kPathChars = 2048;

}  // namespace

bool CrackUrl(const std::wstring& url, UrlParts& parts) {
  wchar_t scheme[kSchemeChars] = {};
  wchar_t host[kHostChars] = {};
  wchar_t path[kPathChars] = {};
  URL_COMPONENTS components = {};
  components.dwStructSize = sizeof(components);
  components.lpszScheme = scheme;
  components.dwSchemeLength = kSchemeChars;
  components.lpszHostName = host;
  components.dwHostNameLength = kHostChars;
  components.lpszUrlPath = path;
  components.dwUrlPathLength = kPathChars;
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &components)) return false;
  parts.scheme = scheme;
  parts.host = host;
  parts.port = components.nPort;
  parts.path = path;
  parts.requestFlags = _wcsicmp(scheme, L"https") == 0 ? WINHTTP_FLAG_SECURE : 0;
  return true;
}

WinHttpHandle OpenSession(DWORD timeoutMs) {
  WinHttpHandle session(
      WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return session;
  // The receive time-out does not cover the wait for the response headers (that
  // one defaults to 90 s on Windows and to no limit at all under Wine): bound it
  // too, so that a server that accepts and never answers cannot hold the install.
  for (DWORD option : {WINHTTP_OPTION_CONNECT_TIMEOUT, WINHTTP_OPTION_RECEIVE_TIMEOUT, WINHTTP_OPTION_SEND_TIMEOUT,
                       WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT}) {
    WinHttpSetOption(session.get(), option, &timeoutMs, sizeof(timeoutMs));
  }
  return session;
}

}  // namespace tarvendo
