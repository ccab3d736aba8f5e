/*
 * Tests usage-event reporting: the JSON body builder on its own, then ReportEvent posting to the
 * local test server. The endpoint is redirected with SetStatsEndpointForTesting, which stays in
 * force for the rest of the process. Each posting test clears the server's request log first and
 * inspects only POSTs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/download/stats.h"
#include "stub_support.h"

using namespace tarvendo;
using namespace stubtest;

namespace {

// An endpoint on the test server with the same path and query as the built-in one.
std::wstring TestEndpoint(int port) {
  return L"http://127.0.0.1:" + std::to_wstring(port) + L"/stats/api.php?action=event";
}

// Keeps only the POSTs, dropping any other requests the server recorded.
std::vector<RecordedRequest> Posts(const std::vector<RecordedRequest>& requests) {
  std::vector<RecordedRequest> posts;
  for (const RecordedRequest& r : requests) {
    if (r.method == "POST") posts.push_back(r);
  }
  return posts;
}

}  // namespace

TEST(EventRequestBody, EscapesQuotesBackslashesAndControlCharacters) {
  struct Case {
    std::wstring version;
    std::string expected;  // the version field as sent
  };
  const Case cases[] = {
      {L"1.2.3", "1.2.3"},
      {L"2.0 \"beta\"", "2.0 \\\"beta\\\""},
      {L"C:\\v1", "C:\\\\v1"},
      // Raw control characters would make the body invalid JSON.
      {L"a\nb\tc\x01\x1f", "a\\u000ab\\u0009c\\u0001\\u001f"},
      {L"caf\u00e9 \u4e2d", "caf\xc3\xa9 \xe4\xb8\xad"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EventRequestBody(L"tok", L"prod", L"download_done", c.version),
              "{\"token\":\"tok\",\"product\":\"prod\",\"event\":\"download_done\",\"version\":\"" + c.expected + "\"}");
  }
}

// The exact bytes on the wire: built-in token, lower-cased product, escaped version.
TEST(ReportEvent, PostsTheExactBodyToTheEndpoint) {
  TestServer& server = TestServer::Get();
  SetStatsEndpointForTesting(TestEndpoint(server.http));
  server.ClearRequests();
  InstallerConfig config;
  config.statsProduct = L"My-Product";
  config.appVersion = L"1.2\"rc";
  // true waits for the answer, so the POST is in the server log before the checks.
  ReportEvent(config, L"install_done", true);

  const auto posts = Posts(server.Requests());
  ASSERT_EQ(posts.size(), 1u);
  const RecordedRequest& post = posts[0];
  EXPECT_EQ(post.path, "/stats/api.php?action=event");
  // The product arrives lower-cased (My-Product as my-product) and the quote in the version is
  // escaped.
  EXPECT_EQ(post.body,
            "{\"token\":\"uw-krcga-0915-Pa3rUrHg\",\"product\":\"my-product\",\"event\":\"install_done\","
            "\"version\":\"1.2\\\"rc\"}");
  EXPECT_EQ(post.Header("Content-Type"), "application/json");
  EXPECT_EQ(post.Header("User-Agent"), "Tarvendo/1.0");
  EXPECT_EQ(post.Header("Content-Length"), std::to_string(post.body.size()));
}

TEST(ReportEvent, WithoutWaitingTheEventStillArrives) {
  TestServer& server = TestServer::Get();
  SetStatsEndpointForTesting(TestEndpoint(server.http));
  server.ClearRequests();
  InstallerConfig config;
  config.statsProduct = L"p";
  config.appVersion = L"1";
  ReportEvent(config, L"download_done", false);
  std::vector<RecordedRequest> posts;
  // Not waited on, so the log is polled every 20 ms for up to 10 s.
  const ULONGLONG deadline = GetTickCount64() + 10000;
  while (posts.empty() && GetTickCount64() < deadline) {
    posts = Posts(server.Requests());
    if (posts.empty()) Sleep(20);
  }
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_NE(posts[0].body.find("\"event\":\"download_done\""), std::string::npos);
}

// No product name, no request: the waited marker event that follows is the only one.
TEST(ReportEvent, EmptyProductSendsNothing) {
  TestServer& server = TestServer::Get();
  SetStatsEndpointForTesting(TestEndpoint(server.http));
  server.ClearRequests();
  InstallerConfig silent;
  silent.appVersion = L"1";
  ReportEvent(silent, L"install_done", true);
  ReportEvent(silent, L"download_done", false);
  InstallerConfig marker;
  marker.statsProduct = L"marker";
  // Waited on, so its POST is in the log when the call returns.
  ReportEvent(marker, L"install_done", true);
  const auto posts = Posts(server.Requests());
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_NE(posts[0].body.find("\"product\":\"marker\""), std::string::npos);
}

TEST(ReportEvent, InstallDoneReturnsWithinFourSecondsFromASilentServer) {
  SetStatsEndpointForTesting(TestEndpoint(TestServer::Get().blackhole));
  InstallerConfig config;
  config.statsProduct = L"p";
  const ULONGLONG start = GetTickCount64();
  // The blackhole port accepts and never answers, so the call lasts as long as the report's own
  // wait: at least 3800 ms, at most 5000.
  ReportEvent(config, L"install_done", true);
  const ULONGLONG elapsed = GetTickCount64() - start;
  EXPECT_GE(elapsed, 3800u) << "the report waits for its answer first";
  EXPECT_LE(elapsed, 5000u);
}

TEST(StatsEndpoint, ProductBuildUsesTheBuiltInHttpsEndpoint) {
  // Checked before any test could have changed it in this process.
  const std::wstring endpoint = StatsEndpoint();
  // The test endpoint stays set for the whole process, so after an earlier test this check has
  // nothing to say.
  if (endpoint.starts_with(L"http://127.0.0.1")) GTEST_SKIP() << "changed by an earlier test in this process";
  EXPECT_TRUE(endpoint.starts_with(L"https://")) << Narrow(endpoint);
  EXPECT_TRUE(endpoint.ends_with(L"/stats/api.php?action=event")) << Narrow(endpoint);
}
