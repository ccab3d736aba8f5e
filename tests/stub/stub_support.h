#pragma once
// What the stub tests share: the test HTTP server, a private temporary folder,
// a message-only window that collects the worker's messages, and file helpers.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/install/install_job.h"
#include "tests/support/install_messages.h"
#include "tests/support/temp_environment.h"
#include "tests/support/test_files.h"
#include "tests/support/unix_tools.h"

namespace stubtest {

using ProgressMessage = testsupport::ProgressMessage;
using testsupport::Exists;
using testsupport::MessageSink;
using testsupport::ReadFileBytes;
using testsupport::WindowsPathOfUnix;

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Value of the first header with this name (any letter case), or "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

// The Python server of tests/fixtures/http_server, started once per test program
// and ended when the program ends (the server also watches its parent).
class TestServer {
 public:
  static TestServer& Get();  // starts it on first use; fails the test when it cannot
  int http = 0;
  int blackhole = 0;
  int refused = 0;

  // Serves `name` ("/x.bin") with `options` ("size=10&accept_ranges=none", ...) and body.
  void AddFile(const std::string& name, const std::string& options, const std::string& body = {});
  // SHA-256 (64 lower-case hex digits) of what a GET of `name` serves now; "" when unknown.
  std::string Sha256(const std::string& name);
  std::vector<RecordedRequest> Requests();
  void ClearRequests();
  std::wstring Url(const std::string& name) const;

  // One request to the server; the status or 0 when it failed.
  DWORD Call(const wchar_t* verb, const std::string& pathAndQuery, const std::string& body, std::string* reply);
  bool Start();
  void Stop();
};

// Byte i of a generated file: the server's generator (seed 1 unless given).
std::string PatternBytes(int64_t size, uint32_t seed = 1);

// A temporary folder of the test's own: TEMP and TMP point to it while the scope lives.
class TempScope {
 public:
  TempScope();
  ~TempScope();
  const std::wstring& path() const { return path_; }  // ends with a backslash
  std::vector<std::wstring> Entries() const;          // names directly inside

 private:
  std::wstring path_;
  std::optional<testsupport::TempEnvironment> environment_;
};

std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);
using testsupport::UnixPathOf;
void WriteBytes(const std::wstring& path, const std::string& bytes);

}  // namespace stubtest
