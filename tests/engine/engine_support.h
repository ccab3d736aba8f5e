#pragma once
// Test bed of the engine tests: a temporary folder per test, fixture modules, and a
// message-only window that collects what a worker posts.
#include <windows.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/config.h"
#include "engine/install/install_job.h"
#include "tests/support/install_messages.h"
#include "tests/support/temp_environment.h"
#include "tests/support/test_files.h"

namespace enginetest {

using Progress = testsupport::ProgressMessage;
using testsupport::Exists;
using testsupport::MessageSink;
using testsupport::PumpUntilFinished;
using testsupport::ReadFileBytes;

// Folder of the build-time fixtures (archives, staged payload) as a Windows path.
std::wstring FixturesDir();
std::wstring StagedPayloadDir();
#ifdef TARVENDO_OTHER_PAYLOAD_DIR
// The folder that other.7z was made from.
std::wstring OtherPayloadDir();
#endif
// Folder holding the copy of 7za.exe meant for the search path.
std::wstring SearchPathExtractorDir();

// A resource-only fixture DLL loaded as a data file.
class FixtureModule {
 public:
  explicit FixtureModule(const std::wstring& name);
  ~FixtureModule();
  FixtureModule(const FixtureModule&) = delete;
  FixtureModule& operator=(const FixtureModule&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_ = nullptr;
};

// A fresh folder for one test, with TEMP/TMP of this process pointing into it
// (Wine takes them from the process environment). Restores both and deletes it all at the end.
class TestArea {
 public:
  TestArea();
  ~TestArea();
  TestArea(const TestArea&) = delete;
  TestArea& operator=(const TestArea&) = delete;
  const std::wstring& root() const { return root_; }  // ends without a backslash
  std::wstring temp() const { return root_ + L"\\temp"; }
  std::wstring Path(const std::wstring& relative) const { return root_ + L"\\" + relative; }

 private:
  std::wstring root_;
  std::optional<testsupport::TempEnvironment> environment_;
};

struct AttemptResult {
  std::vector<Progress> progress;
  bool finished = false;
  bool success = false;
  tarvendo::FailureReason reason = tarvendo::FailureReason::kNone;
  std::wstring text;                        // the log's words for it
  std::wstring launchTarget;                // what the worker found to launch
  std::vector<std::wstring> tempAtFinish;   // temp folder when the finish message arrived
  std::vector<std::wstring> tempAfterJob;   // and once the job was destroyed
};

// One embedded attempt on a worker thread, the way the window runs it.
AttemptResult RunEmbeddedAttempt(const tarvendo::InstallerConfig& config, HMODULE module,
                                 const std::wstring& installDir, const std::wstring& tempFolder);

// Names directly in a folder (no "." or ".."); empty when it does not exist.
std::vector<std::wstring> ListFolder(const std::wstring& folder);
// Every file below a folder: relative path -> bytes.
std::map<std::wstring, std::string> ReadTree(const std::wstring& folder);
// Writes a small fixture file; fails the test when it cannot.
void WriteTextFile(const std::wstring& path, const std::string& text);

std::vector<Progress> SuccessSequence();

}  // namespace enginetest
