/*
 * Checks the WinHTTP layer: CrackUrl splitting sample URLs into host, port, path and security, and
 * OpenSession applying one time-out to every wait of a live session.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/download/http.h"

using namespace tarvendo;

TEST(CrackUrl, SplitsHostPortPathAndSecurity) {
  struct Case {
    const wchar_t* url;
    const wchar_t* host;
    INTERNET_PORT port;
    const wchar_t* path;
    bool secure;
  };
  // The scheme is read in any case. A missing port becomes 443 for https and 80 for http, and
  // query, fragment and percent escapes stay in the path untouched.
  const Case cases[] = {
      {L"https://cdn.example.com/x/Setup.exe?v=2#top", L"cdn.example.com", 443, L"/x/Setup.exe?v=2#top", true},
      {L"HTTPS://cdn.example.com:8443/a", L"cdn.example.com", 8443, L"/a", true},
      {L"http://127.0.0.1:8080/f.bin", L"127.0.0.1", 8080, L"/f.bin", false},
      {L"http://localhost/f.bin?a=%20b", L"localhost", 80, L"/f.bin?a=%20b", false},
  };
  for (const Case& c : cases) {
    UrlParts parts;
    ASSERT_TRUE(CrackUrl(c.url, parts)) << testing::PrintToString(std::wstring(c.url));
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.path, c.path);
    EXPECT_EQ(parts.secure(), c.secure);
    // Secure URLs carry WINHTTP_FLAG_SECURE in the request flags and plain ones carry no flags.
    EXPECT_EQ(parts.requestFlags, c.secure ? static_cast<DWORD>(WINHTTP_FLAG_SECURE) : 0u);
  }
  UrlParts parts;
  EXPECT_FALSE(CrackUrl(L"not a url", parts));
  // A 300-character host does not fit the host buffer, so cracking fails rather than truncating.
  EXPECT_FALSE(CrackUrl(L"https://" + std::wstring(300, L'h') + L"/x", parts)) << "a host longer than its buffer";
}

// Every wait of a session is bounded by the one value given, the wait for the
// response headers included (Wine has no limit of its own on that one).
TEST(OpenSession, BoundsEveryWait) {
  for (DWORD timeout : {4000u, 30000u}) {
    UniqueInternet session = OpenSession(timeout);
    ASSERT_TRUE(session);
    for (DWORD option : {WINHTTP_OPTION_CONNECT_TIMEOUT, WINHTTP_OPTION_SEND_TIMEOUT, WINHTTP_OPTION_RECEIVE_TIMEOUT,
                         WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT}) {
      DWORD value = 0;
      DWORD size = sizeof(value);
      // Each wait is read back from the session handle and must equal the value passed in.
      ASSERT_TRUE(WinHttpQueryOption(session.get(), option, &value, &size)) << option;
      EXPECT_EQ(value, timeout) << "option " << option;
    }
  }
}
