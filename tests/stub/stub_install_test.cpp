#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/install_path.h"
#include "engine/download/downloader.h"
#include "engine/download/stats.h"
#include "engine/install/stub_install.h"
#include "engine/install/work_folder.h"
#include "stub_support.h"
#include "tests/support/test_files.h"

using namespace tarvendo;
using namespace stubtest;

namespace {

// Upper bound for one worker run, handed to PumpUntilFinished.
constexpr DWORD kWorkerDeadlineMs = 90000;

std::wstring Pid() { return std::to_wstring(GetCurrentProcessId()); }

// A folder outside the test's temporary folder for what the stand-in setup records.
class RecordFolder {
 public:
  // Each instance gets its own folder, named from the process id and a per-process counter. Any
  // leftover under that name is removed before the folder is created again.
  RecordFolder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static int counter = 0;
    path_ = std::wstring(temp) + L"stubrec_" + Pid() + L"_" + std::to_wstring(counter++) + L"\\";
    RemoveFolderTree(path_);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  // The folder and everything in it go when the scope ends.
  ~RecordFolder() { RemoveFolderTree(path_); }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// Tells the stand-in setup program what to do; undone when the scope ends.
class FakeSetupPlan {
 public:
  FakeSetupPlan(const RecordFolder& folder, const std::wstring& exitCodes, int logBytes, bool hold)
      : record_(folder.path() + L"launches.txt"), release_(folder.path() + L"release") {
    // Set on this process so the programs it starts inherit them.
    SetEnvironmentVariableW(L"TARVENDO_FAKE_RECORD", record_.c_str());
    SetEnvironmentVariableW(L"TARVENDO_FAKE_EXIT", exitCodes.c_str());
    SetEnvironmentVariableW(L"TARVENDO_FAKE_LOG_BYTES", std::to_wstring(logBytes).c_str());
    SetEnvironmentVariableW(L"TARVENDO_FAKE_HOLD", hold ? release_.c_str() : nullptr);
  }
  // Clearing all four gives the next test a process with no plan left over.
  ~FakeSetupPlan() {
    for (const wchar_t* name : {L"TARVENDO_FAKE_RECORD", L"TARVENDO_FAKE_EXIT", L"TARVENDO_FAKE_LOG_BYTES",
                                L"TARVENDO_FAKE_HOLD"}) {
      SetEnvironmentVariableW(name, nullptr);
    }
  }
  void Release() const { WriteBytes(release_, "go"); }
  std::vector<std::wstring> Launches() const {
    std::vector<std::wstring> lines;
    const std::string all = ReadFileBytes(record_);
    size_t start = 0;
    // One entry per complete line with any trailing carriage return removed; text after the last
    // newline is not returned.
    for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = all.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(Widen(line));
    }
    return lines;
  }

 private:
  std::wstring record_;
  std::wstring release_;
};

// A stub config pointed at the test server. The hash is taken for the path without query or
// fragment, since that is the file the server actually serves.
InstallerConfig StubConfig(const std::string& name) {
  InstallerConfig config;
  config.stubMode = true;
  config.appName = L"Stub Test";
  config.appVersion = L"3.1";
  config.defaultDir = L"C:\\Program Files\\Stub Test";
  config.downloadUrl = TestServer::Get().Url(name);
  // Plain http runs only with the file's hash: the server says what it serves.
  config.downloadSha256 = Widen(TestServer::Get().Sha256(name.substr(0, name.find_first_of("?#"))));
  config.createShortcut = false;
  return config;
}

// The hash with one digit changed: what a tampered or wrong file gives.
std::wstring OtherHash(std::wstring hash) {
  // Swaps the eleventh digit between 0 and 1, so the hash keeps its 64 hex digits but never
  // matches.
  hash[10] = hash[10] == L'0' ? L'1' : L'0';
  return hash;
}

// The path macro is joined to "file=" at compile time, and the server then serves that file's
// bytes.
void ServeFakeSetup(const std::string& name) { TestServer::Get().AddFile(name, "file=" TARVENDO_FAKE_SETUP_UNIX); }

// Runs the stub worker with the elevation given, pumping its messages.
void RunWorker(const InstallerConfig& config, MessageSink& sink, bool elevated) {
  // The job lives in this frame and the worker holds it by reference, so the pump must see the
  // worker finish before the function returns.
  InstallJob job(config, sink.hwnd());
  job.worker = testsupport::StartThread([&job, elevated] { RunStubInstallAs(job, elevated); });
  ASSERT_TRUE(sink.PumpUntilFinished(kWorkerDeadlineMs)) << "the worker did not finish in time";
}

// Decoys named 7za.exe and 7z.exe on the search path while the scope lives: programs
// that leave launched.txt beside themselves if anything ever starts them.
class SevenZipDecoysOnPath {
 public:
  explicit SevenZipDecoysOnPath(const RecordFolder& records) : folder_(records.path() + L"decoys") {
    CreateDirectoryW(folder_.c_str(), nullptr);
    const std::wstring marker = WindowsPathOfUnix(TARVENDO_MARKER_APP_UNIX);
    for (const wchar_t* name : {L"7za.exe", L"7z.exe"}) CopyFileW(marker.c_str(), (folder_ + L"\\" + name).c_str(), FALSE);
    // 32767 characters is the largest value an environment variable can hold.
    std::vector<wchar_t> old(32767);
    GetEnvironmentVariableW(L"PATH", old.data(), static_cast<DWORD>(old.size()));
    old_ = old.data();
    // The decoy folder goes first, so a search along PATH finds the decoys before any other copy.
    SetEnvironmentVariableW(L"PATH", (folder_ + L";" + old_).c_str());
  }
  // Restores the saved PATH so later tests see the original search order.
  ~SevenZipDecoysOnPath() { SetEnvironmentVariableW(L"PATH", old_.c_str()); }
  // launched.txt appears only if a decoy was started.
  bool Started() const { return GetFileAttributesW((folder_ + L"\\launched.txt").c_str()) != INVALID_FILE_ATTRIBUTES; }

 private:
  std::wstring folder_;
  std::wstring old_;
};

// The attempt folder at the start of a setup command line: "<temp>tarvendo_<pid>_<tick>_<n>\".
std::wstring AttemptFolderOf(const std::wstring& line, const std::wstring& temp) {
  // Expected start: a quote, the temp path, then tarvendo_<pid>_ for this process.
  const std::wstring prefix = L"\"" + temp + L"tarvendo_" + Pid() + L"_";
  if (!line.starts_with(prefix)) return {};
  // The first backslash after the prefix ends the folder name.
  const size_t end = line.find(L'\\', prefix.size());
  if (end == std::wstring::npos) return {};
  // Starting at 1 drops the opening quote, and taking end characters keeps the backslash. For a
  // quoted C:\T\tarvendo_12_345_0\setup.exe with temp C:\T\, this gives C:\T\tarvendo_12_345_0\.
  const std::wstring folder = line.substr(1, end);  // with its backslash
  // The bare name, here tarvendo_12_345_0, goes to AttemptFolderOwner; only a folder it attributes
  // to this process is returned.
  return AttemptFolderOwner(folder.substr(temp.size(), folder.size() - temp.size() - 1)) == GetCurrentProcessId()
             ? folder
             : std::wstring();
}

// The progress messages with one key, in their original order.
std::vector<ProgressMessage> WithKey(const std::vector<ProgressMessage>& all, const std::wstring& key) {
  std::vector<ProgressMessage> out;
  std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](auto& p) { return p.key == key; });
  return out;
}

// Polls every 20 ms until at least expected POSTs are recorded or 10 s pass. The Sleep in the loop
// condition runs only when both earlier tests hold, so a finished poll returns without waiting.
std::vector<RecordedRequest> EventPosts(int expected) {
  std::vector<RecordedRequest> posts;
  const ULONGLONG deadline = GetTickCount64() + 10000;
  do {
    posts.clear();
    for (const RecordedRequest& r : TestServer::Get().Requests()) {
      if (r.method == "POST") posts.push_back(r);
    }
  } while (static_cast<int>(posts.size()) < expected && GetTickCount64() < deadline && (Sleep(20), true));
  return posts;
}

}  // namespace

// Only the path decides. A .7z at its end in any case counts. A .7z only in the query or fragment
// does not, nor one followed by another extension, nor an empty URL.
TEST(IsArchiveUrl, LooksOnlyAtThePathInAnyCase) {
  struct Case {
    const wchar_t* url;
    bool archive;
  };
  const Case cases[] = {
      {L"https://h/p/Setup.7Z?x=1#frag", true}, {L"https://h/a.7z", true},
      {L"https://h/get.php?file=a.7z", false},  {L"https://h/a.exe#b.7z", false},
      {L"https://h/a.7z.exe", false},           {L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsArchiveUrl(c.url), c.archive) << Narrow(c.url);
}

TEST(SetupArguments, DefaultSwitchesDirUnlessGivenAndAlwaysLog) {
  struct Case {
    const wchar_t* configured;
    const wchar_t* installDir;
    const wchar_t* expected;
  };
  // With no configured switches the silent defaults and /DIR with the install folder are used. A
  // configured /DIR= in any case is kept as given with no second one added. An empty install
  // folder adds no /DIR, and /LOG with the given path is appended every time.
  const Case cases[] = {
      {L"", L"C:\\P F\\App",
       L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP- /DIR=\"C:\\P F\\App\" /LOG=\"C:\\T\\tv_1.log\""},
      {L"/S /Dir=\"D:\\Own\"", L"C:\\App", L"/S /Dir=\"D:\\Own\" /LOG=\"C:\\T\\tv_1.log\""},
      {L"/S /DIR=D:\\Own", L"C:\\App", L"/S /DIR=D:\\Own /LOG=\"C:\\T\\tv_1.log\""},
      {L"/quiet", L"", L"/quiet /LOG=\"C:\\T\\tv_1.log\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetupArguments(c.configured, c.installDir, L"C:\\T\\tv_1.log"), c.expected) << Narrow(c.configured);
  }
}

TEST(SetupLogPercent, RisesFrom76TowardsButNeverTo100) {
  // The log size moves the bar up from 76: 2700 bytes gives 77, 60000 gives 90 and 600000 gives
  // 98. Even 2^40 bytes stops at 99, so log growth alone never reaches 100.
  const std::pair<int64_t, int> cases[] = {{0, 76}, {1, 76}, {2700, 77}, {60000, 90}, {600000, 98}, {1LL << 40, 99}};
  for (auto [bytes, percent] : cases) EXPECT_EQ(SetupLogPercent(bytes), percent) << bytes;
}

// Access denied with nobody asked is relaunched three times in a row at most; a
// declined prompt (1223) may be offered again and starts the count afresh.
TEST(SetupRelaunch, UnpromptedRelaunchesAreBounded) {
  // count is the current run of unprompted relaunches, carried from call to call.
  int count = 0;
  // Elevated, access denied (5) is final. Other codes such as 2 fail at once, and exit 0 finishes.
  EXPECT_EQ(AfterLaunchFailure(5, true, count), SetupNext::kFailLaunch) << "elevated: CreateProcess never retries";
  EXPECT_EQ(AfterSetupExit(5, true, count), SetupNext::kFailIncomplete);
  EXPECT_EQ(AfterLaunchFailure(2, false, count), SetupNext::kFailLaunch);
  EXPECT_EQ(AfterSetupExit(0, false, count), SetupNext::kFinish);
  EXPECT_EQ(AfterSetupExit(2, false, count), SetupNext::kFailIncomplete);

  count = 0;
  // Launch failures and setup exits alternate here and both add to the same count; after
  // kMaxUnpromptedRelaunches relaunches the next 5 fails.
  for (int i = 0; i < kMaxUnpromptedRelaunches; ++i) {
    EXPECT_EQ(i % 2 ? AfterSetupExit(5, false, count) : AfterLaunchFailure(5, false, count), SetupNext::kRelaunch);
  }
  EXPECT_EQ(AfterLaunchFailure(5, false, count), SetupNext::kFailLaunch);

  count = 0;
  // Each 1223 resets the count, so five rounds of a decline followed by the full run of 5s never
  // reach the bound.
  for (int round = 0; round < 5; ++round) {
    EXPECT_EQ(AfterLaunchFailure(1223, false, count), SetupNext::kRelaunch) << "a person declined: ask again";
    EXPECT_EQ(AfterSetupExit(1223, false, count), SetupNext::kRelaunch);
    for (int i = 0; i < kMaxUnpromptedRelaunches; ++i) EXPECT_EQ(AfterSetupExit(5, false, count), SetupNext::kRelaunch);
  }
}

// The whole setup route: exact command line, log growth to 60000 bytes gives 90,
// both usage events, and nothing left in the temporary folder.
TEST(StubInstall, SetupRouteRunsTheSetupWithItsCommandLine) {
  RecordFolder records;
  TempScope temp;
  TestServer& server = TestServer::Get();
  SetStatsEndpointForTesting(L"http://127.0.0.1:" + std::to_wstring(server.http) + L"/stats/api.php?action=event");
  ServeFakeSetup("/setup.exe");
  server.ClearRequests();
  InstallerConfig config = StubConfig("/setup.exe");
  config.statsProduct = L"StubProduct";
  FakeSetupPlan plan(records, L"0", 60000, true);
  MessageSink sink;
  sink.onProgress = [&](const ProgressMessage& p) {
    if (p.key == L"CopyFiles" && p.percent == 90) plan.Release();
  };
  RunWorker(config, sink, true);

  EXPECT_TRUE(sink.success) << Narrow(sink.text);
  EXPECT_EQ(sink.text, L"");
  const auto launches = plan.Launches();
  ASSERT_EQ(launches.size(), 1u);
  // The setup runs from the attempt folder, and writes its log into that same folder.
  const std::wstring& line = launches[0];
  const std::wstring folder = AttemptFolderOf(line, temp.path());
  ASSERT_FALSE(folder.empty()) << Narrow(line);
  // The exact line: the quoted program path in the attempt folder, the default switches, /DIR with
  // the resolved default folder, and /LOG into the same attempt folder.
  EXPECT_EQ(line, L"\"" + folder + L"setup.exe\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP- /DIR=\"" +
                      ResolveJobPath(config.defaultDir) + L"\" /LOG=\"" + folder + L"setup.log\"");

  const auto& progress = sink.progress;
  ASSERT_GE(progress.size(), 4u);
  // The download starts at 0, the launch is reported once at 75, setup progress climbs from 77,
  // and the run ends at 100.
  EXPECT_EQ(progress.front(), (ProgressMessage{0, L"Downloading"}));
  EXPECT_EQ(WithKey(progress, L"Launching"), (std::vector<ProgressMessage>{{75, L"Launching"}}));
  const auto copying = WithKey(progress, L"CopyFiles");
  ASSERT_FALSE(copying.empty());
  for (size_t i = 0; i < copying.size(); ++i) {
    EXPECT_GE(copying[i].percent, 77);
    if (i) {
      EXPECT_GT(copying[i].percent, copying[i - 1].percent) << "the bar only moves forward";
    }
  }
  EXPECT_EQ(copying.back().percent, 90) << "60000 bytes of log";
  EXPECT_EQ(progress.back(), (ProgressMessage{100, L"Complete"}));
  for (const auto& p : WithKey(progress, L"Downloading")) EXPECT_LE(p.percent, 70);

  // The two events may arrive in either order, so they are sorted before comparing.
  const auto posts = EventPosts(2);
  ASSERT_EQ(posts.size(), 2u);
  std::vector<std::string> events;
  for (const auto& post : posts) {
    // StubProduct must arrive lower-cased.
    EXPECT_NE(post.body.find("\"product\":\"stubproduct\""), std::string::npos) << post.body;
    events.push_back(post.body.find("install_done") != std::string::npos ? "install_done" : "download_done");
  }
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{"download_done", "install_done"}));
  EXPECT_TRUE(temp.Entries().empty()) << "download, log and work folder are gone";
}

TEST(StubInstall, ConfiguredDirSwitchKeepsItsFolder) {
  RecordFolder records;
  TempScope temp;
  ServeFakeSetup("/Own%20Setup.exe");
  // The served name keeps its %20. The query and fragment are dropped from the saved file name, as
  // the launched program path shows.
  InstallerConfig config = StubConfig("/Own%20Setup.exe?channel=beta#x");
  // A /dir= in lower case still counts as the configured folder, so no default /DIR is added.
  config.downloadArgs = L"/SILENT /dir=\"D:\\Own Place\"";
  FakeSetupPlan plan(records, L"0", 0, false);
  MessageSink sink;
  RunWorker(config, sink, true);
  EXPECT_TRUE(sink.success) << Narrow(sink.text);
  const auto launches = plan.Launches();
  ASSERT_EQ(launches.size(), 1u);
  const std::wstring folder = AttemptFolderOf(launches[0], temp.path());
  ASSERT_FALSE(folder.empty()) << Narrow(launches[0]);
  EXPECT_EQ(launches[0], L"\"" + folder + L"Own%20Setup.exe\" /SILENT /dir=\"D:\\Own Place\" /LOG=\"" + folder +
                             L"setup.log\"");
  EXPECT_TRUE(temp.Entries().empty());
}

// Exit code 2 through the real worker start: "InstallIncomplete", and the
// download, the log and the work folder are gone.
TEST(StubInstall, NonZeroExitIsInstallIncompleteAndCleansUp) {
  RecordFolder records;
  TempScope temp;
  ServeFakeSetup("/setup.exe");
  InstallerConfig config = StubConfig("/setup.exe");
  FakeSetupPlan plan(records, L"2", 12000, false);
  MessageSink sink;
  {
    InstallJob job(config, sink.hwnd());
    StartInstallWorker(job);
    ASSERT_TRUE(sink.PumpUntilFinished(kWorkerDeadlineMs));
  }
  EXPECT_FALSE(sink.success);
  EXPECT_EQ(sink.failure.reason, FailureReason::kInstallIncomplete);
  EXPECT_EQ(sink.failure.exitCode, 2u) << "the setup's own exit code goes beside it";
  EXPECT_EQ(sink.text, L"Installation was not completed (exit code 2)");
  // Exactly one finish message, so the failure is not reported twice.
  EXPECT_EQ(sink.finishedCount, 1);
  EXPECT_EQ(plan.Launches().size(), 1u);
  EXPECT_TRUE(temp.Entries().empty());
}

// Not elevated: the setup goes through ShellExecuteExW. Access denied that no
// person caused is relaunched three times, then the attempt fails.
TEST(StubInstall, AccessDeniedRelaunchesAreBounded) {
  RecordFolder records;
  TempScope temp;
  ServeFakeSetup("/setup.exe");
  FakeSetupPlan plan(records, L"5", 6000, false);  // each launch writes a log that must not stay
  MessageSink sink;
  // Not elevated, so access denied leads to relaunches instead of failing at once.
  RunWorker(StubConfig("/setup.exe"), sink, false);
  EXPECT_FALSE(sink.success);
  EXPECT_EQ(sink.failure.reason, FailureReason::kSetupNotStarted);
  EXPECT_EQ(sink.failure.systemError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(sink.text, L"Cannot launch installer (error 5: " + SystemErrorText(ERROR_ACCESS_DENIED) + L")");
  // The first launch plus each permitted relaunch.
  EXPECT_EQ(plan.Launches().size(), 1u + kMaxUnpromptedRelaunches);
  EXPECT_EQ(WithKey(sink.progress, L"Launching").size(), 1u + kMaxUnpromptedRelaunches) << "75 again per relaunch";
  EXPECT_TRUE(temp.Entries().empty());
}

TEST(StubInstall, DeclinedPromptIsOfferedAgain) {
  RecordFolder records;
  TempScope temp;
  ServeFakeSetup("/setup.exe");
  // 1223, 5, 1223, then 5, 5, 5, and 0 ends it: seven launches. Each 1223 restarts the count of
  // unprompted relaunches, so the last run of 5s stays within the bound.
  FakeSetupPlan plan(records, L"1223,5,1223,5,5,5,0", 0, false);
  MessageSink sink;
  RunWorker(StubConfig("/setup.exe"), sink, false);
  EXPECT_TRUE(sink.success) << Narrow(sink.text);
  EXPECT_EQ(plan.Launches().size(), 7u);
  EXPECT_TRUE(temp.Entries().empty());
}

// The size rule and the archive test on the URL: a setup needs 64 KiB, an archive
// 1 KiB; a .7z named only in the query is a setup.
TEST(StubInstall, TooSmallDownloadsAreRejected) {
  struct Case {
    std::string name;  // as served
    std::string url;   // as configured
    int size;
    FailureReason reason;
    bool launched;
  };
  // A setup needs 65536 bytes (64 KiB): 65535 is refused before launch, while 65536 passes and
  // then fails to start because its bytes are no program. get.php names .7z only in its query, so
  // it is a setup and 2000 bytes is too small. An archive needs 1024 bytes: 1023 is refused, and
  // 1024 is accepted but fails to unpack.
  const Case cases[] = {
      {"/s.exe", "/s.exe", 65535, FailureReason::kDownloadTooSmall, false},
      // Not a program at all: big enough, so the launch itself fails.
      {"/s.exe", "/s.exe", 65536, FailureReason::kSetupNotStarted, true},
      {"/get.php", "/get.php?file=payload.7z", 2000, FailureReason::kDownloadTooSmall, false},
      {"/a.7z", "/a.7z", 1023, FailureReason::kDownloadTooSmall, false},
      // Accepted as an archive; junk bytes do not unpack (the real 7-Zip runs and
      // fails after its destination folder was made: that folder goes too).
      {"/Setup.7Z", "/Setup.7Z?v=1#top", 1024, FailureReason::kExtractionFailed, true},
  };
  RecordFolder decoyRoot;
  // The decoys stay on PATH through every case, so any start of an outside extractor shows up in
  // the final check.
  SevenZipDecoysOnPath decoys(decoyRoot);
  for (const Case& c : cases) {
    // A fresh temp folder per case, so each case must leave nothing on its own.
    TempScope temp;
    TestServer::Get().AddFile(c.name, "size=" + std::to_string(c.size));
    MessageSink sink;
    RunWorker(StubConfig(c.url), sink, true);
    EXPECT_FALSE(sink.success);
    EXPECT_EQ(sink.failure.reason, c.reason) << c.url << ": " << Narrow(sink.text);
    if (c.reason == FailureReason::kSetupNotStarted) {
      EXPECT_NE(sink.failure.systemError, 0u) << "the system's reason for refusing the program travels along";
    }
    EXPECT_EQ(WithKey(sink.progress, L"Launching").size(), c.launched ? 1u : 0u) << c.url;
    EXPECT_TRUE(temp.Entries().empty()) << c.url;
  }
  EXPECT_FALSE(decoys.Started());
}

TEST(StubInstall, DownloadFailurePassesTheTextOnAndLeavesNothing) {
  TempScope temp;
  TestServer::Get().AddFile("/gone.exe", "status=404");
  MessageSink sink;
  RunWorker(StubConfig("/gone.exe"), sink, true);
  EXPECT_FALSE(sink.success);
  EXPECT_EQ(sink.failure.reason, FailureReason::kNetworkUnstable);
  // Only the opening 0 % message: the 404 produces no download progress and nothing after it.
  EXPECT_EQ(sink.progress, (std::vector<ProgressMessage>{{0, L"Downloading"}}));
  EXPECT_TRUE(temp.Entries().empty());
}

// Archive route with the installer's own 7-Zip, written from its resources; the
// 7-Zips on the search path are never started.
TEST(StubInstall, ArchiveRouteUnpacksAndCopiesIntoTheInstallFolder) {
  RecordFolder installRoot;
  TempScope temp;
  TestServer& server = TestServer::Get();
  SetStatsEndpointForTesting(L"http://127.0.0.1:" + std::to_wstring(server.http) + L"/stats/api.php?action=event");
  server.AddFile("/Product.7Z", "file=" TARVENDO_TEST_ARCHIVE_UNIX);
  server.ClearRequests();

  SevenZipDecoysOnPath decoys(installRoot);
  InstallerConfig config = StubConfig("/Product.7Z?sig=abc#part");
  // Installing under a RecordFolder keeps the installed files out of the temp folder, where they
  // would fail the last check.
  config.defaultDir = installRoot.path() + L"Installed";
  config.regKey = L"TarvendoStubTest\\Archive";
  config.statsProduct = L"arch";
  MessageSink sink;
  RunWorker(config, sink, true);

  EXPECT_TRUE(sink.success) << Narrow(sink.text);
  const std::wstring installed = installRoot.path() + L"Installed\\";
  EXPECT_EQ(ReadFileBytes(installed + L"App.exe"), "stand-in for the installed program\n");
  // The archive holds a text file of 80 * 29 = 2320 bytes, which must arrive whole.
  EXPECT_EQ(ReadFileBytes(installed + L"data\\readme.txt").size(), 80u * 29u);
  ASSERT_FALSE(sink.progress.empty());
  EXPECT_EQ(sink.progress.front(), (ProgressMessage{0, L"Downloading"}));
  EXPECT_EQ(WithKey(sink.progress, L"Launching"), (std::vector<ProgressMessage>{{75, L"Launching"}}));
  EXPECT_EQ(sink.progress.back(), (ProgressMessage{100, L"Complete"}));
  // The archive route reports only download, launch and completion, with no setup-log steps.
  for (const auto& p : sink.progress) {
    EXPECT_TRUE(p.key == L"Downloading" || p.key == L"Launching" || p.key == L"Complete") << Narrow(p.key);
  }

  wchar_t value[MAX_PATH] = {};
  DWORD size = sizeof(value);
  // The install folder is written under the configured key in HKEY_LOCAL_MACHINE\SOFTWARE, and the
  // tree is deleted afterwards so no test key stays behind.
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TarvendoStubTest\\Archive", L"InstallDir", RRF_RT_REG_SZ,
                         nullptr, value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(value), ResolveJobPath(config.defaultDir));
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TarvendoStubTest");

  const auto posts = EventPosts(1);
  ASSERT_EQ(posts.size(), 1u) << "the archive route sends no install_done";
  EXPECT_NE(posts[0].body.find("download_done"), std::string::npos);
  EXPECT_TRUE(temp.Entries().empty()) << "download and unpacked copy are gone";
  EXPECT_FALSE(decoys.Started());
}

// A stub without an extractor of its own fails the archive route; it never turns to a
// 7-Zip found on the machine.
TEST(StubInstall, ArchiveRouteWithoutItsOwnExtractorFails) {
  RecordFolder installRoot;
  TempScope temp;
  TestServer::Get().AddFile("/Product.7z", "file=" TARVENDO_TEST_ARCHIVE_UNIX);
  SevenZipDecoysOnPath decoys(installRoot);
  InstallerConfig config = StubConfig("/Product.7z");
  config.defaultDir = installRoot.path() + L"Installed";
  MessageSink sink;
  {
    InstallJob job(config, sink.hwnd());
    // kernel32.dll is a loaded module without the extractor resource, so the stub has nothing of
    // its own to unpack with.
    job.resourceModule = GetModuleHandleW(L"kernel32.dll");  // carries no extractor
    job.worker = testsupport::StartThread([&job] { RunStubInstallAs(job, true); });
    ASSERT_TRUE(sink.PumpUntilFinished(kWorkerDeadlineMs));
  }
  EXPECT_FALSE(sink.success);
  EXPECT_EQ(sink.text, L"Extraction failed");
  // The install folder is never created when extraction cannot start.
  EXPECT_FALSE(Exists(installRoot.path() + L"Installed"));
  EXPECT_FALSE(decoys.Started());
  EXPECT_TRUE(temp.Entries().empty());
}

// A copy that fails after a full extraction still leaves nothing in the temporary folder.
TEST(StubInstall, ArchiveCopyFailureLeavesNothingBehind) {
  RecordFolder installRoot;
  TempScope temp;
  TestServer::Get().AddFile("/Product.7z", "file=" TARVENDO_TEST_ARCHIVE_UNIX);
  SevenZipDecoysOnPath decoys(installRoot);
  // A plain file named blocker makes the install path beneath it impossible to create.
  WriteBytes(installRoot.path() + L"blocker", "a file where a folder should be");
  InstallerConfig config = StubConfig("/Product.7z");
  config.defaultDir = installRoot.path() + L"blocker\\Installed";
  MessageSink sink;
  RunWorker(config, sink, true);
  EXPECT_FALSE(sink.success);
  EXPECT_EQ(sink.text, L"File copy failed");
  // A failed copy sends no Complete message.
  EXPECT_EQ(WithKey(sink.progress, L"Complete").size(), 0u);
  EXPECT_TRUE(temp.Entries().empty()) << "the unpacked files are removed too";
}

// The download is proven by its SHA-256 before anything runs or is unpacked; a
// mismatch runs nothing and leaves nothing, and plain http needs the hash.
TEST(StubInstall, DownloadRunsOnlyWithAMatchingHash) {
  struct Case {
    const char* name;
    std::string served;  // URL path of the file
    std::function<void(InstallerConfig&)> change;
    bool requestsSent;
    FailureReason reason;  // kNone = success
  };
  // Upper-case hex is accepted. A changed digit fails after the download, for a setup and for an
  // archive alike. A 63-digit hash fails before any request, and so does plain http with no hash
  // at all.
  const Case cases[] = {
      {"right hash", "/setup.exe", [](InstallerConfig&) {}, true, FailureReason::kNone},
      {"right hash in capitals", "/setup.exe",
       [](InstallerConfig& c) {
         for (wchar_t& ch : c.downloadSha256) ch = static_cast<wchar_t>(towupper(ch));
       },
       true, FailureReason::kNone},
      {"tampered file", "/setup.exe", [](InstallerConfig& c) { c.downloadSha256 = OtherHash(c.downloadSha256); }, true,
       FailureReason::kDownloadVerificationFailed},
      {"tampered archive", "/Product.7z", [](InstallerConfig& c) { c.downloadSha256 = OtherHash(c.downloadSha256); },
       true, FailureReason::kDownloadVerificationFailed},
      {"malformed hash", "/setup.exe", [](InstallerConfig& c) { c.downloadSha256.pop_back(); }, false,
       FailureReason::kDownloadVerificationFailed},
      {"plain http without hash", "/setup.exe", [](InstallerConfig& c) { c.downloadSha256.clear(); }, false,
       FailureReason::kInsecureDownloadUrl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordFolder records;
    TempScope temp;
    TestServer& server = TestServer::Get();
    if (c.served == "/setup.exe") {
      ServeFakeSetup(c.served);
    } else {
      server.AddFile(c.served, "file=" TARVENDO_TEST_ARCHIVE_UNIX);
    }
    InstallerConfig config = StubConfig(c.served);
    // The server's hash has 64 hex digits before the case changes it.
    ASSERT_EQ(config.downloadSha256.size(), 64u);
    // Installed lies under the record folder, so an archive that got unpacked would show there.
    config.defaultDir = records.path() + L"Installed";
    c.change(config);
    server.ClearRequests();
    // The plan is set before the worker runs, so any launch is recorded.
    FakeSetupPlan plan(records, L"0", 0, false);
    MessageSink sink;
    RunWorker(config, sink, true);

    EXPECT_EQ(sink.success, c.reason == FailureReason::kNone) << Narrow(sink.text);
    EXPECT_EQ(sink.failure.reason, c.reason);
    EXPECT_EQ(!server.Requests().empty(), c.requestsSent) << "a refused address or hash sends no request";
    if (c.reason == FailureReason::kNone) {
      EXPECT_EQ(plan.Launches().size(), 1u);
    } else {
      EXPECT_TRUE(plan.Launches().empty()) << "nothing runs";
      EXPECT_FALSE(Exists(records.path() + L"Installed")) << "nothing is unpacked";
      EXPECT_TRUE(WithKey(sink.progress, L"Launching").empty());
    }
    EXPECT_TRUE(temp.Entries().empty()) << "nothing is left in the temporary folder";
  }
}
