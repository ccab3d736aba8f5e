// The embedded-payload worker end to end: resources of a fixture module, the real 7za.exe,
// the shell's copy, Wine's registry and shell links, observed through a message-only window.
#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>

#include <functional>
#include <thread>

#include "engine/install/extract.h"
#include "engine/install/install_job.h"
#include "engine/install/work_folder.h"
#include "tests/engine/engine_support.h"

using namespace enginetest;
using tarvendo::FailureReason;
using tarvendo::InstallerConfig;

namespace {

// Progress labels that go with 5, 20 and 50 percent in the expected progress sequences below.
constexpr wchar_t kPreparing[] = L"Preparing";
constexpr wchar_t kExtracting[] = L"Extracting";
constexpr wchar_t kInstalling[] = L"Installing";

// Adds the process ID so that separate runs of this program on one machine do not share registry
// keys under HKLM or a desktop link.
std::wstring Unique(const std::wstring& base) { return base + L" " + std::to_wstring(GetCurrentProcessId()); }

// The buffer starts zeroed, so a failed lookup gives an empty string.
std::wstring DesktopFolder() {
  wchar_t buffer[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, buffer);
  return buffer;
}

// Sets an environment variable of this process for one scope.
class ScopedEnvironment {
 public:
  // A length of 0 is taken as "not set", so a variable holding an empty string is removed on
  // restore rather than reset to empty. 32768 characters is the largest value a variable can hold.
  ScopedEnvironment(const wchar_t* name, const std::wstring& value) : name_(name) {
    wchar_t buffer[32768];
    DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
    had_ = length > 0;
    if (had_) saved_.assign(buffer, length);
    SetEnvironmentVariableW(name, value.c_str());
  }
  // Passing nullptr deletes the variable, which undoes a scope that created it.
  ~ScopedEnvironment() { SetEnvironmentVariableW(name_, had_ ? saved_.c_str() : nullptr); }
  // Returns an empty string for an unset variable, since the length is 0.
  static std::wstring Get(const wchar_t* name) {
    wchar_t buffer[32768];
    DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
    return std::wstring(buffer, length);
  }

 private:
  const wchar_t* name_;
  std::wstring saved_;
  bool had_ = false;
};

// Looks for either 7-Zip program name through the default search order, PATH included.
bool ExtractorOnSearchPath() {
  wchar_t found[MAX_PATH];
  return SearchPathW(nullptr, L"7za.exe", nullptr, MAX_PATH, found, nullptr) > 0 ||
         SearchPathW(nullptr, L"7z.exe", nullptr, MAX_PATH, found, nullptr) > 0;
}

InstallerConfig PlainConfig() {
  InstallerConfig config;
  config.appName = L"Engine Test";
  config.appVersion = L"1.2.3";
  config.publisher = L"Tarvendo Tests";
  config.exeName = L"App.exe";
  config.createShortcut = false;
  config.hasPayload = true;
  config.hasExtractor = true;
  return config;
}

struct RegistryValue {
  bool present = false;
  DWORD type = 0;
  DWORD bytes = 0;
  std::wstring text;
};

RegistryValue ReadValue(const std::wstring& keyPath, const wchar_t* name) {
  RegistryValue value;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
  wchar_t buffer[1024] = {};
  value.bytes = sizeof(buffer) - sizeof(wchar_t);
  value.present = RegQueryValueExW(key, name, nullptr, &value.type, reinterpret_cast<BYTE*>(buffer), &value.bytes) ==
                  ERROR_SUCCESS;
  value.text = buffer;
  RegCloseKey(key);
  return value;
}

struct LinkContents {
  bool loaded = false;
  std::wstring target;
  std::wstring workingFolder;
};

// Loads a .lnk file through the shell link object and needs COM initialized on the calling thread
// (see ComScope). The target is taken as stored, without resolving it. The buffer is cleared
// before the second call, so a failed GetWorkingDirectory leaves an empty folder instead of the
// target.
LinkContents LoadLink(const std::wstring& linkPath) {
  LinkContents contents;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    return contents;
  }
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(linkPath.c_str(), STGM_READ))) {
      wchar_t buffer[MAX_PATH] = {};
      link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH);
      contents.target = buffer;
      buffer[0] = 0;
      link->GetWorkingDirectory(buffer, MAX_PATH);
      contents.workingFolder = buffer;
      contents.loaded = true;
    }
    file->Release();
  }
  link->Release();
  return contents;
}

// Puts the test thread in a single-threaded apartment for the shell link object while the test
// runs.
struct ComScope {
  ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComScope() { CoUninitialize(); }
};

}  // namespace

// A full run with a two-level regKey and a shortcut. The install folder sits two levels below
// folders that do not exist yet.
TEST(EmbeddedInstall, InstallsPayloadWithRecordAndShortcut) {
  ComScope com;
  TestArea area;
  FixtureModule module(L"mod_good");
  const std::wstring vendorKey = L"SOFTWARE\\" + Unique(L"Tarvendo Engine Vendor");
  InstallerConfig config = PlainConfig();
  config.appName = Unique(L"Engine Test App");
  config.regKey = Unique(L"Tarvendo Engine Vendor") + L"\\Product";  // two levels
  config.createShortcut = true;
  const std::wstring link = DesktopFolder() + L"\\" + config.appName + L".lnk";
  // Removes any link left by an earlier run, so a loaded link proves this attempt created it.
  DeleteFileW(link.c_str());
  // Two levels that do not exist yet, like a vendor folder under Program Files.
  const std::wstring installDir = area.Path(L"Program Files\\Vendor\\Engine App");

  AttemptResult result = RunEmbeddedAttempt(config, module.get(), installDir, area.temp());

  EXPECT_EQ(result.progress, SuccessSequence());
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.reason, FailureReason::kNone);
  EXPECT_EQ(result.text, L"");
  // Paths are compared lowercased, because the worker may report the same folder with different
  // letter case.
  EXPECT_EQ(tarvendo::ToLower(result.launchTarget), tarvendo::ToLower(installDir + L"\\App.exe"))
      << "the worker names the program to launch";
  EXPECT_EQ(ReadTree(installDir), ReadTree(StagedPayloadDir()));
  EXPECT_TRUE(result.tempAtFinish.empty()) << testing::PrintToString(result.tempAtFinish);
  EXPECT_TRUE(result.tempAfterJob.empty());

  // The regKey is placed under HKLM\SOFTWARE, so the values must sit at SOFTWARE\<vendor>\Product.
  const std::wstring keyPath = vendorKey + L"\\Product";
  const std::pair<const wchar_t*, std::wstring> expected[] = {{L"InstallDir", installDir},
                                                             {L"DisplayName", config.appName},
                                                             {L"Publisher", config.publisher},
                                                             {L"Version", config.appVersion}};
  for (const auto& [name, text] : expected) {
    RegistryValue value = ReadValue(keyPath, name);
    EXPECT_TRUE(value.present) << testing::PrintToString(std::wstring(name));
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(value.text, text);
    // The stored byte count must include the terminating zero: for example, "1.2.3" is 6 units,
    // which is 12 bytes.
    EXPECT_EQ(value.bytes, (text.size() + 1) * sizeof(wchar_t)) << "terminating zero stored";
  }
  EXPECT_FALSE(ReadValue(vendorKey, L"InstallDir").present) << "values belong two levels below SOFTWARE";

  LinkContents contents = LoadLink(link);
  EXPECT_TRUE(contents.loaded);
  EXPECT_EQ(tarvendo::ToLower(contents.target), tarvendo::ToLower(installDir + L"\\App.exe"));
  EXPECT_EQ(tarvendo::ToLower(contents.workingFolder), tarvendo::ToLower(installDir));

  // Removes the link and the whole vendor key so that repeated runs start clean.
  DeleteFileW(link.c_str());
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, vendorKey.c_str());
}

TEST(EmbeddedInstall, NoRecordForEmptyRegKey) {
  TestArea area;
  FixtureModule module(L"mod_good");
  InstallerConfig config = PlainConfig();
  config.regKey = L"";
  const std::wstring installDir = area.Path(L"app");
  // Makes sure SOFTWARE has no InstallDir value before the run, so the final check can only fail
  // because of this attempt.
  ASSERT_FALSE(ReadValue(L"SOFTWARE", L"InstallDir").present);

  AttemptResult result = RunEmbeddedAttempt(config, module.get(), installDir, area.temp());

  EXPECT_EQ(result.progress, SuccessSequence());
  EXPECT_TRUE(result.success);
  EXPECT_EQ(ReadTree(installDir), ReadTree(StagedPayloadDir()));
  EXPECT_TRUE(result.tempAtFinish.empty());
  // "SOFTWARE\" + an empty key would land the values on SOFTWARE itself.
  EXPECT_FALSE(ReadValue(L"SOFTWARE", L"InstallDir").present);
  EXPECT_FALSE(ReadValue(L"SOFTWARE", L"DisplayName").present);
}

// A 7-Zip on the search path (or beside the installer) is never run, even when the
// installer carries no extractor of its own: the attempt fails instead.
TEST(EmbeddedInstall, ExtractorOnTheSearchPathIsNeverUsed) {
  // The mod_payload_only module carries a payload without an extractor, so the only 7-Zip that
  // could run is the one placed on PATH here.
  TestArea area;
  FixtureModule module(L"mod_payload_only");
  // Puts a folder with a 7-Zip at the front of PATH for the rest of the test. The old value comes
  // back when the scope ends.
  ScopedEnvironment path(L"PATH", SearchPathExtractorDir() + L";" + ScopedEnvironment::Get(L"PATH"));
  ASSERT_TRUE(ExtractorOnSearchPath()) << "the case needs a 7-Zip the search would find";
  // Both settings must fail the same way, whether or not the config claims an extractor was
  // packed.
  for (const bool hasExtractor : {true, false}) {
    SCOPED_TRACE(hasExtractor ? "settings say an extractor is packed" : "settings say none is packed");
    InstallerConfig config = PlainConfig();
    config.hasExtractor = hasExtractor;
    const std::wstring installDir = area.Path(hasExtractor ? L"app1" : L"app2");

    AttemptResult result = RunEmbeddedAttempt(config, module.get(), installDir, area.temp());

    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.reason, FailureReason::kExtractionFailed);
    EXPECT_EQ(result.text, L"Extraction failed");
    EXPECT_TRUE(ListFolder(installDir).empty()) << "nothing unpacked by the 7-Zip on the search path";
    EXPECT_TRUE(result.tempAfterJob.empty());
  }
}

// One failure scenario: the module and extractor setting, how far progress must get, the expected
// reason, and a check on the install folder afterwards.
struct FailureCase {
  const char* name;
  const wchar_t* module;
  bool hasExtractor;
  // Prepares the test area and returns the install folder.
  std::function<std::wstring(const TestArea&)> installDir;
  std::vector<Progress> progress;
  FailureReason reason;
  // What must hold afterwards, beyond the empty temporary folder.
  std::function<void(const TestArea&, const std::wstring&)> check;
};

TEST(EmbeddedInstall, FailuresEndWithTheirMessageAndLeaveNoTempFiles) {
  const auto plainDir = [](const TestArea& area) { return area.Path(L"app"); };
  const auto nothingInstalled = [](const TestArea&, const std::wstring& dir) {
    EXPECT_TRUE(ListFolder(dir).empty()) << "nothing may reach the install folder";
  };
  // The expected progress shows where each failure stops. Missing temp, missing payload and
  // missing extractor resource stop at Preparing. Extraction faults stop at Extracting. Copy
  // faults stop at Installing.
  const std::vector<FailureCase> cases = {
      {"temporary folder missing",
       L"mod_good",
       true,
       [](const TestArea& area) {
         // Points both TEMP and TMP at a folder that does not exist, so the worker has no
         // temporary folder it can write.
         SetEnvironmentVariableW(L"TEMP", area.Path(L"gone").c_str());  // the test area restores both
         SetEnvironmentVariableW(L"TMP", area.Path(L"gone").c_str());
         return area.Path(L"app");
       },
       {{5, kPreparing}},
       FailureReason::kTempFolderUnwritable,
       nothingInstalled},
      {"missing payload resource",
       L"mod_no_payload",
       true,
       plainDir,
       {{5, kPreparing}},
       FailureReason::kPackageCorrupted,
       nothingInstalled},
      {"extractor resource missing",
       L"mod_payload_only",
       true,
       plainDir,
       {{5, kPreparing}},
       FailureReason::kExtractionFailed,
       nothingInstalled},
      {"no extractor anywhere",
       L"mod_payload_only",
       false,
       plainDir,
       {{5, kPreparing}, {20, kExtracting}},
       FailureReason::kExtractionFailed,
       nothingInstalled},
      {"corrupted archive",
       L"mod_corrupt",
       true,
       plainDir,
       {{5, kPreparing}, {20, kExtracting}},
       FailureReason::kExtractionFailed,
       nothingInstalled},
      {"install folder is a file",
       L"mod_good",
       true,
       [](const TestArea& area) {
         // A file already holds the install path, so the copy must fail and leave that file's
         // content intact.
         WriteTextFile(area.Path(L"taken"), "a file, not a folder");
         return area.Path(L"taken");
       },
       {{5, kPreparing}, {20, kExtracting}, {50, kInstalling}},
       FailureReason::kCopyFailed,
       [](const TestArea&, const std::wstring& dir) { EXPECT_EQ(ReadFileBytes(dir), "a file, not a folder"); }},
      {"install folder cannot be created",
       L"mod_good",
       true,
       [](const TestArea& area) {
         // A file stands where a parent folder would be, so the install folder cannot be created
         // below it.
         WriteTextFile(area.Path(L"blocker"), "x");
         return area.Path(L"blocker\\app");
       },
       {{5, kPreparing}, {20, kExtracting}, {50, kInstalling}},
       FailureReason::kCopyFailed,
       [](const TestArea& area, const std::wstring&) { EXPECT_EQ(ReadFileBytes(area.Path(L"blocker")), "x"); }},
      {"relative install folder",
       L"mod_good",
       true,
       [](const TestArea&) { return std::wstring(L"tarvendo_relative_target\\app"); },
       {{5, kPreparing}, {20, kExtracting}, {50, kInstalling}},
       FailureReason::kCopyFailed,
       [](const TestArea&, const std::wstring& dir) {
         // A relative install folder fails the copy rather than resolving against the current
         // folder. The removal only cleans up if something was created anyway.
         EXPECT_FALSE(Exists(L"tarvendo_relative_target")) << "nothing created beside the current folder";
         tarvendo::RemoveFolderTree(L"tarvendo_relative_target");
       }},
  };
  // The "no extractor anywhere" row needs a PATH without 7-Zip, which this checks before any case
  // runs.
  ASSERT_FALSE(ExtractorOnSearchPath()) << "the no-extractor case needs a search path without 7-Zip";
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestArea area;
    FixtureModule module(c.module);
    InstallerConfig config = PlainConfig();
    config.hasExtractor = c.hasExtractor;
    const std::wstring installDir = c.installDir(area);

    AttemptResult result = RunEmbeddedAttempt(config, module.get(), installDir, area.temp());

    EXPECT_EQ(result.progress, c.progress);
    // Every failure must still end with a finished report and leave the temporary folder empty.
    EXPECT_TRUE(result.finished);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.reason, c.reason) << testing::PrintToString(result.text);
    EXPECT_EQ(result.launchTarget, L"") << "a failed attempt launches nothing";
    EXPECT_TRUE(result.tempAtFinish.empty()) << testing::PrintToString(result.tempAtFinish);
    EXPECT_TRUE(result.tempAfterJob.empty());
    c.check(area, installDir);
  }
}

// An archive that extracts no files is reported as a corrupted package after Extracting, not as a
// success.
TEST(EmbeddedInstall, EmptyArchiveIsNotASuccess) {
  TestArea area;
  FixtureModule module(L"mod_empty");
  const std::wstring installDir = area.Path(L"app");

  AttemptResult result = RunEmbeddedAttempt(PlainConfig(), module.get(), installDir, area.temp());

  EXPECT_EQ(result.progress, (std::vector<Progress>{{5, kPreparing}, {20, kExtracting}}));
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.reason, FailureReason::kPackageCorrupted);
  EXPECT_TRUE(result.tempAtFinish.empty());
  EXPECT_TRUE(result.tempAfterJob.empty());
}

// The mod_dotdot archive holds entries with ".." parts. The install folder lies three levels deep
// inside the test area, so such entries have room to escape.
TEST(EmbeddedInstall, ArchiveEntriesCannotLeaveTheDestination) {
  TestArea area;
  FixtureModule module(L"mod_dotdot");
  const std::wstring installDir = area.Path(L"deep\\er\\app");

  AttemptResult result = RunEmbeddedAttempt(PlainConfig(), module.get(), installDir, area.temp());

  // "../" entries would reach the temporary folder, the test area and beyond it.
  const std::map<std::wstring, std::string> everything = ReadTree(area.root());
  // Every file anywhere in the test area, the temporary folder included, must lie under the
  // install folder.
  for (const auto& [path, bytes] : everything) {
    EXPECT_EQ(path.rfind(L"deep\\er\\app\\", 0), 0u) << "outside the install folder: " << testing::PrintToString(path);
  }
  // The folder above the test area, where an entry with enough ".." parts would land.
  std::wstring parent = area.root().substr(0, area.root().rfind(L'\\'));
  for (const wchar_t* name : {L"escape1.txt", L"escape3.txt"}) {
    EXPECT_FALSE(Exists(parent + L"\\" + name)) << testing::PrintToString(std::wstring(name));
  }
  EXPECT_TRUE(result.tempAfterJob.empty());
  // 7-Zip drops the ".." parts, so every entry lands inside and the install completes.
  EXPECT_EQ(result.progress, SuccessSequence());
  EXPECT_TRUE(result.success);
  std::vector<std::wstring> installed;
  for (const auto& [path, bytes] : ReadTree(installDir)) installed.push_back(path);
  EXPECT_EQ(installed, (std::vector<std::wstring>{L"escape1.txt", L"escape3.txt", L"inside.txt"}));
}

// A name that cannot be used as a file name only skips the shortcut: the payload still installs
// and the attempt succeeds.
TEST(EmbeddedInstall, IllegalAppNameSkipsTheShortcutOnly) {
  ComScope com;
  const std::wstring desktop = DesktopFolder();
  // The folder above the desktop, where "..\\Escaped.lnk" would resolve.
  const std::wstring profile = desktop.substr(0, desktop.rfind(L'\\'));
  struct Case {
    std::wstring appName;
    // Where a link would land if the name were used as it is (other tests may use the desktop meanwhile).
    std::vector<std::wstring> mustNotExist;
  };
  const std::vector<Case> cases = {
      {L"Bad:Name", {desktop + L"\\Bad:Name.lnk", desktop + L"\\Bad"}},  // a stream of "Bad" on Windows
      {L"Sub/Name", {desktop + L"\\Sub"}},
      {L"..\\Escaped", {profile + L"\\Escaped.lnk"}},
      {L"Star*", {desktop + L"\\Star*.lnk"}},
      {L"Quote\"d", {desktop + L"\\Quote\"d.lnk"}},
      {L"", {desktop + L"\\.lnk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.appName));
    TestArea area;
    FixtureModule module(L"mod_good");
    InstallerConfig config = PlainConfig();
    config.appName = c.appName;
    config.createShortcut = true;
    const std::wstring installDir = area.Path(L"app");

    AttemptResult result = RunEmbeddedAttempt(config, module.get(), installDir, area.temp());

    EXPECT_EQ(result.progress, SuccessSequence());
    EXPECT_TRUE(result.success);
    EXPECT_EQ(ReadTree(installDir), ReadTree(StagedPayloadDir()));
    for (const std::wstring& path : c.mustNotExist) {
      EXPECT_FALSE(Exists(path)) << testing::PrintToString(path);
      // Removes anything that did appear, so later cases and later runs start from a clean
      // desktop.
      DeleteFileW(path.c_str());
    }
    EXPECT_TRUE(result.tempAfterJob.empty());
  }
}

// Leftovers under the old fixed names are planted in the temporary folder. Both attempts must
// install their own payload and leave those files exactly as they were.
TEST(EmbeddedInstall, EachAttemptCopiesOnlyItsOwnPayload) {
  TestArea area;
  // Leftovers under the old fixed names, from an earlier attempt or another product's installer.
  CreateDirectoryW(area.Path(L"temp\\tarvendo_extract").c_str(), nullptr);
  WriteTextFile(area.Path(L"temp\\tarvendo_extract\\planted.txt"), "someone else's file");
  WriteTextFile(area.Path(L"temp\\tarvendo_payload.7z"), "not an archive");
  WriteTextFile(area.Path(L"temp\\tarvendo_7za.exe"), "not a program");
  const std::vector<std::wstring> planted = ListFolder(area.temp());
  FixtureModule good(L"mod_good");
  FixtureModule other(L"mod_other");

  AttemptResult first = RunEmbeddedAttempt(PlainConfig(), good.get(), area.Path(L"first"), area.temp());
  AttemptResult second = RunEmbeddedAttempt(PlainConfig(), other.get(), area.Path(L"second"), area.temp());

  EXPECT_TRUE(first.success);
  EXPECT_TRUE(second.success);
  EXPECT_EQ(ReadTree(area.Path(L"first")), ReadTree(StagedPayloadDir()));
  EXPECT_EQ(ReadTree(area.Path(L"second")), ReadTree(OtherPayloadDir()));
  EXPECT_EQ(first.tempAfterJob, planted) << "only the leftovers remain, untouched";
  EXPECT_EQ(second.tempAfterJob, planted);
  EXPECT_EQ(ReadFileBytes(area.Path(L"temp\\tarvendo_7za.exe")), "not a program");
  EXPECT_EQ(ReadFileBytes(area.Path(L"temp\\tarvendo_extract\\planted.txt")), "someone else's file");
}

// Runs two jobs on their own threads at the same time, with different payloads, different install
// folders and one shared temporary folder. Each job reports to its own message-only window.
TEST(EmbeddedInstall, TwoJobsAtOnceDoNotMixFiles) {
  TestArea area;
  FixtureModule good(L"mod_good");
  FixtureModule other(L"mod_other");
  MessageSink sinkA;
  MessageSink sinkB;
  {
    InstallerConfig config = PlainConfig();
    tarvendo::InstallJob jobA(config, sinkA.hwnd());
    tarvendo::InstallJob jobB(config, sinkB.hwnd());
    jobA.installDir = area.Path(L"a");
    jobB.installDir = area.Path(L"b");
    jobA.resourceModule = good.get();
    jobB.resourceModule = other.get();
    jobA.worker = testsupport::StartThread([&jobA] { tarvendo::RunEmbeddedInstall(jobA); });
    jobB.worker = testsupport::StartThread([&jobB] { tarvendo::RunEmbeddedInstall(jobB); });
    // The workers report through their sinks' windows, so this thread pumps messages for both
    // sinks while they run.
    EXPECT_TRUE(PumpUntilFinished({&sinkA, &sinkB}));
  }
  EXPECT_EQ(sinkA.progress, SuccessSequence());
  EXPECT_EQ(sinkB.progress, SuccessSequence());
  EXPECT_TRUE(sinkA.success);
  EXPECT_TRUE(sinkB.success);
  EXPECT_EQ(ReadTree(area.Path(L"a")), ReadTree(StagedPayloadDir()));
  EXPECT_EQ(ReadTree(area.Path(L"b")), ReadTree(OtherPayloadDir()));
  // After both jobs, nothing either one used remains in the shared temporary folder.
  EXPECT_TRUE(ListFolder(area.temp()).empty());
}
