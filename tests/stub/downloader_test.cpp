/*
 * Exercises the downloader against a local test server. Pure helpers are checked on tables: range
 * splitting, percent scaling, Content-Range parsing, validator choice and the free-space check.
 * DownloadFile itself runs end to end through the Download helper. That helper clears the server's
 * request log, runs one download, and gathers the result, progress reports, any file left on disk
 * and the recorded requests into a DownloadRun. The options string given to AddFile decides how
 * the server answers, and every later check reads only what Download collected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/download/downloader.h"
#include "stub_support.h"

using namespace tarvendo;
using namespace stubtest;

namespace {

// Everything one DownloadFile call leaves behind, captured right after it returns so later
// requests or file changes cannot alter it.
struct DownloadRun {
  bool ok = false;
  // Starts as a sentinel set in Download; a successful run must leave it unchanged.
  Failure failure;
  std::wstring error;  // the log's words for the failure
  std::vector<int> progress;
  // Cleared as soon as any progress callback runs on a thread other than the one that called
  // DownloadFile.
  bool progressOnCallerThread = true;
  // Whether the destination exists after the call; a failed download must leave this false.
  bool fileLeft = false;
  std::string bytes;
  // Only the requests of this run, since Download clears the server's log before the call.
  std::vector<RecordedRequest> requests;
};

// Runs one download and snapshots its outcome; clearing the log first keeps requests from earlier
// tests out of the counts.
DownloadRun Download(const std::wstring& url, const std::wstring& destination) {
  TestServer& server = TestServer::Get();
  server.ClearRequests();
  DownloadRun run;
  // Preset to a reason and path the download should never produce, so a test can tell a success
  // that leaves the failure alone from one that wrote to it.
  run.failure = FailureAt(FailureReason::kCannotRemove, L"untouched");
  // Caller's thread id, compared inside the callback to catch reports made from segment threads.
  const DWORD caller = GetCurrentThreadId();
  run.ok = DownloadFile(
      url, destination,
      [&](int percent) {
        run.progress.push_back(percent);
        if (GetCurrentThreadId() != caller) run.progressOnCallerThread = false;
      },
      run.failure);
  run.error = FailureLogText(run.failure);
  run.fileLeft = Exists(destination);
  run.bytes = ReadFileBytes(destination);
  run.requests = server.Requests();
  return run;
}

// Counts GETs with a Range header when ranged is true, or without one when false; other methods
// are never counted, so the two calls together give every GET.
int CountGets(const std::vector<RecordedRequest>& requests, bool ranged) {
  return static_cast<int>(std::count_if(requests.begin(), requests.end(), [&](const RecordedRequest& r) {
    return r.method == "GET" && r.HasHeader("Range") == ranged;
  }));
}

// The bar's download share, told on the thread that called DownloadFile (the
// worker), never on a segment thread.
void ExpectDownloadProgressOnly(const DownloadRun& run) {
  EXPECT_TRUE(run.progressOnCallerThread);
  for (int percent : run.progress) {
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 70) << "the download owns 0..70 % of the bar";
  }
}

}  // namespace

// The split is read as four parts: each of the first three gets size/4 bytes and the last takes
// the remainder. For 10, 10/4 = 2, giving 0-1, 2-3, 4-5 and 6-9 (four bytes). For 3 the share is
// 0, so the first three parts are empty (first 0, last -1) and the last is 0-2. For 5000000007 the
// share is 1250000001, and the last part holds 1250000004 bytes, far past 32-bit range.
TEST(SplitRanges, CoversTheFileWithTheRemainderInTheLastPart) {
  struct Case {
    int64_t size;
    std::vector<std::pair<int64_t, int64_t>> ranges;
  };
  const Case cases[] = {
      {10, {{0, 1}, {2, 3}, {4, 5}, {6, 9}}},
      {3, {{0, -1}, {0, -1}, {0, -1}, {0, 2}}},
      {4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {5000000007LL, {{0, 1250000000}, {1250000001, 2500000001}, {2500000002, 3750000002}, {3750000003, 5000000006}}},
  };
  for (const Case& c : cases) {
    const auto ranges = SplitRanges(c.size);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(ranges[i].first, c.ranges[i].first) << c.size << " part " << i;
      EXPECT_EQ(ranges[i].last, c.ranges[i].second) << c.size << " part " << i;
    }
  }
}

// The download owns 0..70 % of the bar. 50 of 100 bytes gives 35 and 1 of 100 rounds down to 0.
// More received than the size stays at 70, and a size of 0 gives 0. The 5e9 of 1e10 case needs
// arithmetic that holds at sizes beyond 32 bits.
TEST(DownloadPercent, ScalesToSeventyAndNeverPassesIt) {
  struct Case {
    int64_t received, size;
    int percent;
  };
  const Case cases[] = {{0, 100, 0}, {1, 100, 0}, {50, 100, 35}, {100, 100, 70}, {250, 100, 70},
                        {5000000000LL, 10000000000LL, 35}, {10, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(DownloadPercent(c.received, c.size), c.percent) << c.received << "/" << c.size;
}

// Accepts "bytes first-last/total" with the unit in any case and first <= last < total. Each of
// these is rejected: an unknown total ("*"), an unsatisfied range, last before first, last at or
// past the total, trailing text, a minus sign, another unit, a number too large for 64 bits, and
// the empty string.
TEST(ParseContentRange, TakesOnlyAWholeByteRangeWithItsTotal) {
  struct Case {
    const wchar_t* text;
    bool ok;
    int64_t first, last, total;
  };
  const Case cases[] = {
      {L"bytes 0-1/10", true, 0, 1, 10},
      {L"BYTES 6-9/10", true, 6, 9, 10},
      {L"bytes 3750000003-5000000006/5000000007", true, 3750000003LL, 5000000006LL, 5000000007LL},
      {L"bytes 0-1/*", false},
      {L"bytes */10", false},
      {L"bytes 5-4/10", false},
      {L"bytes 0-10/10", false},
      {L"bytes 0-1/10 ", false},
      {L"bytes -1-1/10", false},
      {L"items 0-1/10", false},
      {L"bytes 0-99999999999999999999/1", false},
      {L"", false},
  };
  for (const Case& c : cases) {
    // Fields are compared only when parsing succeeds; on failure their content is not checked.
    ContentRange range;
    EXPECT_EQ(ParseContentRange(c.text, range), c.ok) << Narrow(c.text);
    if (c.ok) {
      EXPECT_EQ(range.first, c.first) << Narrow(c.text);
      EXPECT_EQ(range.last, c.last) << Narrow(c.text);
      EXPECT_EQ(range.total, c.total) << Narrow(c.text);
    }
  }
}

// A strong ETag wins. A weak one (W/ in either case) is passed over for the date. With neither,
// the validator is empty, so no If-Range can be sent.
TEST(RangeValidator, StrongETagElseDateElseNothing) {
  struct Case {
    const wchar_t* etag;
    const wchar_t* date;
    const wchar_t* validator;
  };
  const Case cases[] = {
      {L"\"abc\"", L"Tue, 14 Nov 2023 22:13:21 GMT", L"\"abc\""},
      {L"W/\"abc\"", L"Tue, 14 Nov 2023 22:13:21 GMT", L"Tue, 14 Nov 2023 22:13:21 GMT"},
      {L"w/\"abc\"", L"", L""},
      {L"", L"Tue, 14 Nov 2023 22:13:21 GMT", L"Tue, 14 Nov 2023 22:13:21 GMT"},
      {L"", L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(RangeValidator(c.etag, c.date), c.validator) << Narrow(c.etag);
}

// True when the needed bytes are at most the free bytes, and 0 needed always fits because it
// stands for an unknown size. INT64_MAX needs more than UINT64_MAX / 4, which is about half of it,
// but fits in UINT64_MAX. So the signed size must be compared with the unsigned free space without
// truncation.
TEST(FitsOnDisk, ComparesWithTheFreeBytes) {
  EXPECT_TRUE(FitsOnDisk(100, 100));
  EXPECT_FALSE(FitsOnDisk(101, 100));
  EXPECT_TRUE(FitsOnDisk(0, 0)) << "an unknown size cannot be refused";
  EXPECT_FALSE(FitsOnDisk(INT64_MAX, UINT64_MAX / 4));
  EXPECT_TRUE(FitsOnDisk(INT64_MAX, UINT64_MAX));
}

// Every ranged GET sends back the version the HEAD saw, so a changed file is never
// answered with a piece of the new one.
TEST(DownloadFile, RangeRequestsCarryTheVersionOfTheHead) {
  struct Case {
    std::string options;
    std::string ifRange;  // expected on each ranged GET; "" = none sent
  };
  // The server's default gives a strong ETag. Forcing the date or a weak ETag both lead to the
  // date being sent, and no validator means the GETs carry no If-Range at all.
  const Case cases[] = {
      {"", "\"v1-5000\""},
      {"validators=last_modified", "Tue, 14 Nov 2023 22:13:21 GMT"},
      {"weak_etag=1", "Tue, 14 Nov 2023 22:13:21 GMT"},
      {"validators=none", ""},
  };
  TempScope temp;
  for (const Case& c : cases) {
    TestServer::Get().AddFile("/v.bin", "size=5000&seed=4&" + c.options);
    const DownloadRun run = Download(TestServer::Get().Url("/v.bin"), temp.path() + L"v.bin");
    ASSERT_TRUE(run.ok) << c.options << ": " << Narrow(run.error);
    EXPECT_TRUE(run.bytes == PatternBytes(5000, 4));
    // Four ranged GETs, one per segment of the 5000-byte file.
    ASSERT_EQ(CountGets(run.requests, true), 4) << c.options;
    // Non-GET requests (the HEAD) are skipped; each GET must carry exactly the expected If-Range,
    // or none when the case expects none.
    for (const RecordedRequest& r : run.requests) {
      if (r.method != "GET") continue;
      EXPECT_EQ(r.HasHeader("If-Range"), !c.ifRange.empty()) << c.options;
      EXPECT_EQ(r.Header("If-Range"), c.ifRange) << c.options;
    }
    // Removed so the next case downloads to a fresh destination.
    DeleteFileW((temp.path() + L"v.bin").c_str());
  }
}

// A server that sends each answer's first half and then pauses: the bar shows the
// half that arrived while the rest is still on its way, in both transfers.
TEST(DownloadFile, StalledAnswersStillMoveTheBar) {
  struct Case {
    const char* name;
    std::string options;
  };
  // In the segmented case each part is 800000 / 4 = 200000 bytes, and only the first half of each
  // is sent before the stall. So 400000 of 800000 bytes (35 %) arrive early.
  const Case cases[] = {
      {"segments", "stall=4"},  // 4 segments of 200000 bytes, each below one read buffer
      {"single", "stall=4&accept_ranges=omit"},
  };
  TempScope temp;
  for (const Case& c : cases) {
    TestServer::Get().AddFile("/s.bin", "size=800000&seed=6&" + c.options);
    // Each report is stored with the tick it arrived at, so reports made during the stall can be
    // told from those at the end.
    std::vector<std::pair<ULONGLONG, int>> told;
    Failure failure;
    const bool ok = DownloadFile(
        TestServer::Get().Url("/s.bin"), temp.path() + L"s.bin",
        [&](int percent) { told.emplace_back(GetTickCount64(), percent); }, failure);
    const ULONGLONG end = GetTickCount64();
    ASSERT_TRUE(ok) << c.name << ": " << Narrow(FailureLogText(failure));
    EXPECT_TRUE(ReadFileBytes(temp.path() + L"s.bin") == PatternBytes(800000, 6)) << c.name;
    int shownDuringStall = 0;
    // A report counts as shown during the stall only if it arrived at least 2000 ms before the
    // download returned; the bound of 30 sits a little below the 35 that half the file gives.
    for (const auto& [when, percent] : told) {
      if (when + 2000 <= end) shownDuringStall = std::max(shownDuringStall, percent);
    }
    EXPECT_GE(shownDuringStall, 30) << c.name << ": half the file (35 %) had arrived 2 s before the end";
    DeleteFileW((temp.path() + L"s.bin").c_str());
  }
}

// A size the temporary folder's volume cannot hold fails at once: no GET, no file.
TEST(DownloadFile, SizeBeyondTheFreeSpaceFailsAtOnce) {
  TempScope temp;
  // Run once with ranges and once with accept_ranges=omit, so both the segmented and the
  // single-transfer paths must refuse before any GET.
  for (const std::string options : {"", "accept_ranges=omit&"}) {
    // head_size makes the HEAD announce 10^18 bytes while the file itself is 5000, so only the
    // announced size can cause the refusal.
    TestServer::Get().AddFile("/huge.bin", options + "size=5000&head_size=1000000000000000000");
    const DownloadRun run = Download(TestServer::Get().Url("/huge.bin"), temp.path() + L"huge.bin");
    EXPECT_FALSE(run.ok) << options;
    EXPECT_EQ(run.failure.reason, FailureReason::kNotEnoughSpaceForDownload) << options;
    // The detail names the volume's folder and both sizes, for the log.
    EXPECT_EQ(run.failure.path, temp.path()) << options;
    EXPECT_EQ(run.failure.neededBytes, 1000000000000000000ull) << options;
    // The free space was actually queried, so it is above zero.
    EXPECT_GT(run.failure.freeBytes, 0u) << options;
    // The log text names the volume's folder in the form "on <path>:".
    EXPECT_NE(run.error.find(L"on " + temp.path() + L":"), std::wstring::npos) << Narrow(run.error);
    EXPECT_EQ(CountGets(run.requests, true) + CountGets(run.requests, false), 0) << options;
    EXPECT_TRUE(run.progress.empty()) << options;
    EXPECT_FALSE(run.fileLeft) << options;
  }
  // Neither case may leave an entry in the temporary folder.
  EXPECT_TRUE(temp.Entries().empty());
}

// One HEAD, then exactly the four ranges of the split, all with our user agent.
TEST(DownloadFile, SegmentedDownloadSendsHeadThenTheFourRanges) {
  struct Case {
    int64_t size;
    std::string options;
    std::set<std::string> ranges;
  };
  // The second size is 4 * 1048576 + 3. The parts are therefore 1048576 bytes each, with the last
  // one taking the 3 extra bytes and ending at 4194306. At 1500000 bytes/s the transfer lasts
  // about 2.8 s.
  const Case cases[] = {
      {10, "", {"bytes=0-1", "bytes=2-3", "bytes=4-5", "bytes=6-9"}},
      // Slow enough that the 80 ms progress loop sees the bar move.
      {4194307, "rate=1500000",
       {"bytes=0-1048575", "bytes=1048576-2097151", "bytes=2097152-3145727", "bytes=3145728-4194306"}},
  };
  TempScope temp;
  for (const Case& c : cases) {
    TestServer::Get().AddFile("/seg.bin", "size=" + std::to_string(c.size) + "&seed=7&" + c.options);
    const DownloadRun run = Download(TestServer::Get().Url("/seg.bin"), temp.path() + L"seg.bin");
    ASSERT_TRUE(run.ok) << Narrow(run.error);
    EXPECT_EQ(run.failure.path, L"untouched") << "success leaves the failure alone";
    EXPECT_TRUE(run.bytes == PatternBytes(c.size, 7)) << "file differs, size " << run.bytes.size();

    // One HEAD plus four GETs and nothing else: a clean server causes no retry or fallback.
    ASSERT_EQ(run.requests.size(), 5u);
    EXPECT_EQ(run.requests[0].method, "HEAD");
    // Collected as a set because the four segment GETs reach the server in no fixed order.
    std::set<std::string> ranges;
    for (size_t i = 1; i < run.requests.size(); ++i) {
      EXPECT_EQ(run.requests[i].method, "GET");
      ranges.insert(run.requests[i].Header("Range"));
    }
    EXPECT_EQ(ranges, c.ranges);
    for (const RecordedRequest& r : run.requests) {
      EXPECT_EQ(r.path, "/seg.bin");
      EXPECT_EQ(r.Header("User-Agent"), "Tarvendo/1.0");
    }
    ExpectDownloadProgressOnly(run);
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.back(), 70);
    EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()))
        << "without faults the bar only moves forward";
    EXPECT_TRUE(std::adjacent_find(run.progress.begin(), run.progress.end()) == run.progress.end())
        << "told only when the percentage changes";
    // Only the slow case lasts long enough to require four distinct steps; the 10-byte file may
    // jump straight to 70.
    if (c.size > 1000000) {
      EXPECT_GE(run.progress.size(), 4u) << "a slow download shows intermediate steps";
    }
    DeleteFileW((temp.path() + L"seg.bin").c_str());
  }
}

// One row of the fault matrix: server options, file size, whether the download succeeds, and how
// many ranged and plain GETs the server must see.
struct FaultCase {
  const char* name;
  std::string options;
  int64_t size;
  bool ok;
  int rangedGets;
  int plainGets;
  // False where no percentage is ever reported, as with an unknown size or an error status.
  bool progressExpected;
  uint32_t resultSeed = 3;  // the version a successful download must hold whole
};

// Lets gtest print a failing parameter by its name and options instead of raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name << " (" << c.options << ")"; }

class DownloadFault : public testing::TestWithParam<FaultCase> {};

// Each server fault ends in a retry, the fallback GET, or "NetworkUnstable"; a
// failure never leaves a partial file and the bar stays within 0..70.
TEST_P(DownloadFault, LeadsToItsOutcome) {
  const FaultCase& c = GetParam();
  TempScope temp;
  // The file is built from seed 3; the options may switch it to another version or disturb the
  // answers.
  TestServer::Get().AddFile("/f.bin", "size=" + std::to_string(c.size) + "&seed=3&" + c.options);
  const std::wstring destination = temp.path() + L"f.bin";
  const DownloadRun run = Download(TestServer::Get().Url("/f.bin"), destination);

  EXPECT_EQ(run.ok, c.ok) << Narrow(run.error);
  // On success the file must equal one version exactly. On failure the reason must be
  // NetworkUnstable and no file may remain.
  if (c.ok) {
    EXPECT_TRUE(run.bytes == PatternBytes(c.size, c.resultSeed))
        << "file differs (never a splice of two versions, never grown), size " << run.bytes.size();
  } else {
    EXPECT_EQ(run.failure.reason, FailureReason::kNetworkUnstable) << Narrow(run.error);
    EXPECT_FALSE(run.fileLeft) << "a failed download leaves no partial file";
  }
  ASSERT_FALSE(run.requests.empty());
  EXPECT_EQ(run.requests[0].method, "HEAD");
  EXPECT_EQ(CountGets(run.requests, true), c.rangedGets);
  EXPECT_EQ(CountGets(run.requests, false), c.plainGets);
  ExpectDownloadProgressOnly(run);
  EXPECT_EQ(!run.progress.empty(), c.progressExpected);
  if (c.ok && c.progressExpected) {
    EXPECT_EQ(run.progress.back(), 70);
  }
  // A success leaves exactly the downloaded file and a failure leaves the folder empty.
  EXPECT_EQ(temp.Entries().size(), c.ok ? 1u : 0u);
}

// How to read the counts. 12 ranged GETs fits four segments tried three times each before the one
// plain GET. 5 is one segment asked again once. 6 is one segment given up after its third try,
// followed by the plain fallback. Rows with no ranged GETs go straight to a single plain GET.
INSTANTIATE_TEST_SUITE_P(
    Matrix, DownloadFault,
    testing::Values(
        FaultCase{"NoAcceptRanges", "accept_ranges=omit", 300000, true, 0, 1, true},
        FaultCase{"AcceptRangesNone", "accept_ranges=none", 300000, true, 0, 1, true},
        FaultCase{"NoContentLength", "no_length=1", 300000, true, 0, 1, false},
        FaultCase{"UnknownSizeOneByte", "no_length=1", 1, true, 0, 1, false},
        FaultCase{"RangesAnsweredWith200", "ignore_range=1", 300000, true, 12, 1, true},
        FaultCase{"ResetOnceInSegment2", "reset_segment=2&reset_after=20000&reset_times=1", 400000, true, 5, 0, true},
        FaultCase{"ResetAlwaysInSegment1", "reset_segment=1&reset_after=20000&reset_times=0", 400000, true, 6, 1,
                  true},
        FaultCase{"ResetEveryTransfer", "reset_all_after=20000", 400000, false, 12, 1, true},
        FaultCase{"ShortBodies", "short=100", 300000, false, 12, 1, true},
        FaultCase{"ShortSingleTransfer", "accept_ranges=omit&short=1000", 300000, false, 0, 1, true},
        FaultCase{"NotFound", "status=404", 300000, false, 0, 1, false},
        FaultCase{"SizeBelowFour", "", 3, true, 10, 1, true},
        // A GET that announces another size than the HEAD serves another version.
        FaultCase{"HeadAndGetDisagreeOnSize", "accept_ranges=omit&head_size=100000", 300000, false, 0, 1, false},
        // A new version after the HEAD: the ranges are answered whole (If-Range) or
        // name the new version, every attempt fails, and the plain GET takes the new
        // file whole when it has the announced size.
        FaultCase{"ReplacedAfterHead", "replace_after_head=9", 300000, true, 12, 1, true, 9},
        FaultCase{"ReplacedAfterHeadDateOnly", "replace_after_head=9&validators=last_modified", 300000, true, 12, 1,
                  true, 9},
        FaultCase{"ReplacedWeakETagUsesDate", "replace_after_head=9&weak_etag=1", 300000, true, 12, 1, true, 9},
        FaultCase{"ReplacedIfRangeIgnored", "replace_after_head=9&ignore_if_range=1", 300000, true, 12, 1, true, 9},
        FaultCase{"ReplacedWithOtherSize", "replace_after_head=9&replace_size=350000", 300000, false, 12, 1, true},
        // Answers for other bytes than asked are never written.
        FaultCase{"ContentRangeShifted", "range_shift=1", 300000, true, 12, 1, true},
        FaultCase{"ContentRangeOtherTotal", "range_total=299999", 300000, true, 12, 1, true},
        // More bytes than the range or the announced size: never written, never grow the file.
        FaultCase{"ExtraBytesAnnouncedOnce", "extra=5000&extra_segment=3&extra_times=1", 400000, true, 5, 0, true},
        FaultCase{"ExtraBytesUnannouncedOnce", "no_length=1&head_size=400000&extra=5000&extra_segment=3&extra_times=1",
                  400000, true, 5, 0, true},
        FaultCase{"ExtraBytesSingleTransfer", "accept_ranges=omit&extra=5000", 300000, false, 0, 1, false},
        FaultCase{"ExtraBytesSingleUnannounced", "accept_ranges=omit&no_length=1&head_size=300000&extra=5000", 300000,
                  false, 0, 1, true}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A segment that loses its connection gives its bytes back, so the bar may go down, but ends at 70.
TEST(DownloadFile, ResetSegmentGivesBackItsBytes) {
  TempScope temp;
  // 2000000 bytes at 2000000 bytes/s in four 500000-byte segments. Segment 0 loses its connection
  // once after 400000 bytes and is asked again, so there are 4 + 1 = 5 ranged GETs.
  TestServer::Get().AddFile("/r.bin", "size=2000000&seed=5&rate=2000000&reset_segment=0&reset_after=400000&reset_times=1");
  const DownloadRun run = Download(TestServer::Get().Url("/r.bin"), temp.path() + L"r.bin");
  ASSERT_TRUE(run.ok) << Narrow(run.error);
  EXPECT_TRUE(run.bytes == PatternBytes(2000000, 5));
  ExpectDownloadProgressOnly(run);
  ASSERT_FALSE(run.progress.empty());
  EXPECT_EQ(run.progress.back(), 70);
  EXPECT_EQ(CountGets(run.requests, true), 5);
}

TEST(DownloadFile, FailsWithTheRightTextBeforeAnyData) {
  TempScope temp;
  // A port on which connections are refused, so the failure comes from connecting rather than from
  // the URL.
  const std::wstring refused = L"http://127.0.0.1:" + std::to_wstring(TestServer::Get().refused) + L"/x.bin";
  struct Case {
    std::wstring url;
    FailureReason reason;
    bool systemError;  // WinHTTP's own code travels beside the reason
  };
  // The empty URL fails with no system code, while the two malformed ones also carry WinHTTP's
  // code. The refused connection counts as a network failure.
  const Case cases[] = {
      {L"", FailureReason::kDownloadUrlMissing, false},
      {L"not a url", FailureReason::kDownloadUrlMissing, true},
      {L"ftp//127.0.0.1/x", FailureReason::kDownloadUrlMissing, true},
      {refused, FailureReason::kNetworkUnstable, false},
  };
  for (const Case& c : cases) {
    const DownloadRun run = Download(c.url, temp.path() + L"x.bin");
    EXPECT_FALSE(run.ok) << Narrow(c.url);
    EXPECT_EQ(run.failure.reason, c.reason) << Narrow(c.url);
    EXPECT_EQ(run.failure.systemError != 0, c.systemError) << Narrow(run.error);
    if (c.systemError) {
      // The log writes the number, then the system's own text when it has one.
      const std::wstring code = L"(" + SystemErrorLogText(run.failure.systemError) + L")";
      EXPECT_TRUE(code.starts_with(L"(error " + std::to_wstring(run.failure.systemError)));
      EXPECT_NE(run.error.find(code), std::wstring::npos) << Narrow(run.error);
    }
    EXPECT_TRUE(run.progress.empty());
    EXPECT_FALSE(run.fileLeft);
  }
  EXPECT_TRUE(temp.Entries().empty());
}

TEST(DownloadFile, DestinationThatCannotBeCreatedFailsWithoutFallback) {
  TempScope temp;
  TestServer::Get().AddFile("/c.bin", "size=5000");
  // The folder in this path does not exist, so creating the destination fails with
  // ERROR_PATH_NOT_FOUND, error 3.
  const DownloadRun run = Download(TestServer::Get().Url("/c.bin"), temp.path() + L"no such folder\\c.bin");
  EXPECT_FALSE(run.ok);
  // The reason is the unwritable temp folder, not a network failure, and no plain GET follows as a
  // fallback.
  EXPECT_EQ(run.failure.reason, FailureReason::kTempFolderUnwritable);
  EXPECT_EQ(run.failure.path, temp.path() + L"no such folder\\c.bin");
  EXPECT_EQ(run.error, L"Cannot write temp file (error 3: " + SystemErrorText(ERROR_PATH_NOT_FOUND) + L")");
  EXPECT_EQ(run.requests.size(), 1u) << "only the HEAD probe";
}

// A server that accepts and never answers is bounded by the time-outs (30 s per request).
TEST(DownloadFile, NeverAnsweringServerEndsWithNetworkUnstable) {
  TempScope temp;
  // A port that accepts connections and never answers.
  const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(TestServer::Get().blackhole) + L"/x.bin";
  const ULONGLONG start = GetTickCount64();
  const DownloadRun run = Download(url, temp.path() + L"x.bin");
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.failure.reason, FailureReason::kNetworkUnstable);
  EXPECT_FALSE(run.fileLeft);
  const ULONGLONG elapsed = GetTickCount64() - start;
  // Two waits of 30 s make 60000 ms. The 55000 floor leaves room for timer slack, and the 100000
  // ceiling rules out a third wait.
  EXPECT_GE(elapsed, 55000u) << "HEAD and GET each wait out their 30 s time-out";
  EXPECT_LT(elapsed, 100000u);
}

TEST(SystemErrorText, GivesTheSystemTextOrTheCode) {
  // A code the system has text for gives that text, not the "error " form, and with no trailing
  // newline, carriage return or space.
  const std::wstring denied = SystemErrorText(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(denied.empty());
  EXPECT_FALSE(denied.starts_with(L"error ")) << Narrow(denied);
  // Wine's winhttp.dll carries no message table, so WinHTTP codes cannot be shown here.
  EXPECT_NE(denied.back(), L'\n');
  EXPECT_NE(denied.back(), L'\r');
  EXPECT_NE(denied.back(), L' ');
  // A code with no system text falls back to "error " followed by the code in decimal.
  EXPECT_EQ(SystemErrorText(0x2000ABCDu), L"error 536914893");
}
