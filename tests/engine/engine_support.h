#pragma once
// Test bed of the engine tests: a temporary folder per test, fixture modules, and a
// message-only window that collects what a worker posts.
#include <windows.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/config.h"
#include "engine/install_job.h"

namespace enginetest {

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
  std::wstring savedTemp_;
  std::wstring savedTmp_;
};

struct Progress {
  int percent;
  std::wstring key;
  bool operator==(const Progress&) const = default;
};
void PrintTo(const Progress& progress, std::ostream* out);

// A message-only window that records WM_INSTALL_PROGRESS and WM_INSTALL_FINISHED.
class MessageSink {
 public:
  MessageSink();
  ~MessageSink();
  MessageSink(const MessageSink&) = delete;
  MessageSink& operator=(const MessageSink&) = delete;
  HWND hwnd() const { return window_; }

  std::vector<Progress> progress;
  bool finished = false;
  int finishedCount = 0;
  bool success = false;
  std::wstring text;
  // Messages that arrived after the finish message (there must be none).
  int lateMessages = 0;

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  HWND window_ = nullptr;
};

// Pumps this thread's messages until every sink has its finish message or the deadline passes.
bool PumpUntilFinished(const std::vector<MessageSink*>& sinks, DWORD timeoutMs = 90000);

struct AttemptResult {
  std::vector<Progress> progress;
  bool finished = false;
  bool success = false;
  std::wstring text;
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
std::string ReadFileBytes(const std::wstring& path);
void WriteTextFile(const std::wstring& path, const std::string& text);
bool Exists(const std::wstring& path);

std::vector<Progress> SuccessSequence();

}  // namespace enginetest
