#include "stub_support.h"

#include <winhttp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

#include "app/text.h"
#include "engine/install/work_folder.h"

namespace stubtest {

namespace {

// Upper bound, in milliseconds, on how long Start polls for the port file the server writes.
constexpr DWORD kServerStartMs = 20000;
// Shared by all TempScope instances; the atomic post-increment gives each scope a distinct suffix,
// even when scopes are created on several threads.
std::atomic<unsigned> scopeCounter{0};

}  // namespace

std::wstring Widen(const std::string& text) { return tarvendo::Utf8ToWide(text); }

std::string Narrow(const std::wstring& text) { return tarvendo::WideToUtf8(text); }

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes)) << Narrow(path);
}

// Builds one block of kPeriod pseudo-random bytes from a linear congruential step seeded with
// seed, keeping bits 16 to 23 of each state, then repeats that block so byte i is block[i %
// kPeriod]. For a size of 70000, the last 4479 bytes repeat the start of the block. Tests compare
// digests with the server's, so this must stay in step with the server's generator.
std::string PatternBytes(int64_t size, uint32_t seed) {
  constexpr int kPeriod = 65521;
  std::string block(kPeriod, '\0');
  uint32_t x = seed;
  for (int i = 0; i < kPeriod; ++i) {
    x = x * 1103515245u + 12345u;
    block[i] = static_cast<char>((x >> 16) & 0xFF);
  }
  std::string out;
  out.reserve(size);
  for (int64_t i = 0; i < size; ++i) out += block[i % kPeriod];
  return out;
}

// ---- RecordedRequest -------------------------------------------------------

std::string RecordedRequest::Header(const std::string& name) const {
  // Linear scan in recorded order with a case-insensitive compare, so among duplicate headers the
  // first one wins.
  for (const auto& [key, value] : headers) {
    if (_stricmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return {};
}

bool RecordedRequest::HasHeader(const std::string& name) const {
  for (const auto& header : headers) {
    if (_stricmp(header.first.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

// ---- TestServer ------------------------------------------------------------

TestServer& TestServer::Get() {
  static TestServer server;
  // Function-local static, so Start runs only on the first Get; after a failed start, every later
  // call reports the failure again and still returns the same unstarted object.
  static bool started = server.Start();
  if (!started) ADD_FAILURE() << "the test HTTP server did not start";
  return server;
}

bool TestServer::Start() {
  const std::wstring portFile =
      testsupport::CurrentTempFolder() + L"tarvendo_test_server_" + std::to_wstring(GetCurrentProcessId()) + L".port";
  // Removes any leftover file from an earlier run with the same process id, so the poll below
  // cannot read stale ports.
  DeleteFileW(portFile.c_str());
  // The server runs as a host program and needs the Unix form of the path; an empty result means
  // there is no mapping, and Start fails.
  const std::string unixPortFile = UnixPathOf(portFile);
  if (unixPortFile.empty()) return false;
  // Wine starts a program of the host itself when the file is not a Windows program.
  std::wstring command = L"Z:\\usr\\bin\\python3 " + Widen(TARVENDO_HTTP_SERVER_SCRIPT) + L" --port-file " +
                         Widen(unixPortFile);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  // The server runs detached and its handles are not kept, because Stop ends it through a control
  // request instead.
  if (process.hProcess) CloseHandle(process.hProcess);
  if (process.hThread) CloseHandle(process.hThread);
  const ULONGLONG deadline = GetTickCount64() + kServerStartMs;
  std::string line;
  // Polls every 20 ms until the file has content or the deadline passes; if the line is still
  // empty, the sscanf below fails.
  while (GetTickCount64() < deadline) {
    line = ReadFileBytes(portFile);
    if (!line.empty()) break;
    Sleep(20);
  }
  DeleteFileW(portFile.c_str());
  // Expects exactly three fields, for example "http=8080 blackhole=8081 refused=8082"; any other
  // shape makes Start return false.
  if (sscanf(line.c_str(), "http=%d blackhole=%d refused=%d", &http, &blackhole, &refused) != 3) return false;
  // Registered only after a successful start. Stop zeroes http, so a second Stop sends nothing.
  std::atexit([] { TestServer::Get().Stop(); });
  return true;
}

void TestServer::Stop() {
  if (http) Call(L"POST", "/_ctl/stop", {}, nullptr);
  http = 0;
}

DWORD TestServer::Call(const wchar_t* verb, const std::string& pathAndQuery, const std::string& body,
                       std::string* reply) {
  HINTERNET session = WinHttpOpen(L"stub-tests", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  // Each handle is opened only if the previous one opened, so any failure leaves status at 0 and
  // falls through to the cleanup below.
  HINTERNET connect = session ? WinHttpConnect(session, L"127.0.0.1", static_cast<INTERNET_PORT>(http), 0) : nullptr;
  HINTERNET request = connect ? WinHttpOpenRequest(connect, verb, Widen(pathAndQuery).c_str(), nullptr, nullptr,
                                                   nullptr, 0)
                              : nullptr;
  DWORD status = 0;
  if (request &&
      WinHttpSendRequest(request, nullptr, 0, const_cast<char*>(body.data()), static_cast<DWORD>(body.size()),
                         static_cast<DWORD>(body.size()), 0) &&
      WinHttpReceiveResponse(request, nullptr)) {
    DWORD size = sizeof(status);
    // With WINHTTP_QUERY_FLAG_NUMBER, the status code is written into status as a DWORD instead of
    // as text.
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status, &size,
                        nullptr);
    std::string out;
    DWORD available = 0;
    // Reads until no more data is reported; reply is set only when a response arrived, so a failed
    // call leaves it untouched.
    while (WinHttpQueryDataAvailable(request, &available) && available > 0) {
      std::string chunk(available, '\0');
      DWORD read = 0;
      if (!WinHttpReadData(request, chunk.data(), available, &read) || read == 0) break;
      out.append(chunk.data(), read);
    }
    if (reply) *reply = out;
  }
  if (request) WinHttpCloseHandle(request);
  if (connect) WinHttpCloseHandle(connect);
  if (session) WinHttpCloseHandle(session);
  return status;
}

namespace {
// A file name that travels in a query: its own '%' and '&' must survive.
std::string QueryEncoded(const std::string& name) {
  std::string encoded;
  for (char c : name) {
    // Escapes only these five characters, as %XX with upper-case hex. For example, "a b%" becomes
    // "a%20b%25"; slashes and every other byte pass through unchanged.
    if (c == '%' || c == '&' || c == '+' || c == '#' || c == ' ') {
      char hex[4];
      snprintf(hex, sizeof(hex), "%%%02X", static_cast<unsigned char>(c));
      encoded += hex;
    } else {
      encoded += c;
    }
  }
  return encoded;
}
}  // namespace

void TestServer::AddFile(const std::string& name, const std::string& options, const std::string& body) {
  // Options are appended raw after the encoded name, so they must already be safe to place in a
  // query.
  std::string query = "/_ctl/add?name=" + QueryEncoded(name) + (options.empty() ? "" : "&" + options);
  ASSERT_EQ(Call(L"POST", query, body, nullptr), 200u) << query;
}

std::string TestServer::Sha256(const std::string& name) {
  std::string digest;
  // Any status other than 200, including 0 from a failed call, gives "".
  if (Call(L"GET", "/_ctl/sha256?name=" + QueryEncoded(name), {}, &digest) != 200) return {};
  return digest;
}

void TestServer::ClearRequests() { Call(L"POST", "/_ctl/clear", {}, nullptr); }

std::vector<RecordedRequest> TestServer::Requests() {
  std::string text;
  Call(L"GET", "/_ctl/requests", {}, &text);
  std::vector<RecordedRequest> out;
  std::istringstream lines(text);
  std::string line;
  // Each line is one request, with tab-separated fields: method, path, body as hex pairs, then
  // headers as "Name: value". Lines with fewer than three fields are skipped.
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      // When no tab remains, tab is npos and substr takes the rest of the line, so the last field
      // is kept before the loop breaks.
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields.size() < 3) continue;
    RecordedRequest request;
    request.method = fields[0];
    request.path = fields[1];
    // Decodes two hex digits per byte, so "4142" gives "AB"; a trailing odd digit is ignored.
    for (size_t i = 0; i + 1 < fields[2].size(); i += 2) {
      request.body += static_cast<char>(std::stoi(fields[2].substr(i, 2), nullptr, 16));
    }
    for (size_t i = 3; i < fields.size(); ++i) {
      size_t colon = fields[i].find(": ");
      // A header field without ": " is dropped.
      if (colon != std::string::npos) request.headers.emplace_back(fields[i].substr(0, colon), fields[i].substr(colon + 2));
    }
    out.push_back(request);
  }
  return out;
}

std::wstring TestServer::Url(const std::string& name) const {
  return L"http://127.0.0.1:" + std::to_wstring(http) + Widen(name);
}

// ---- TempScope -------------------------------------------------------------

TempScope::TempScope() {
  path_ = testsupport::CurrentTempFolder() + L"stubtest_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
          std::to_wstring(scopeCounter++) + L"\\";
  // Clears anything left from a run with the same process id and counter before creating the
  // folder fresh.
  tarvendo::RemoveFolderTree(path_);
  CreateDirectoryW(path_.c_str(), nullptr);
  // Set last, once the folder exists, so TEMP and TMP are redirected to a real folder.
  environment_.emplace(path_);
}

TempScope::~TempScope() {
  // Restores the environment before deleting the folder, in reverse order of construction.
  environment_.reset();
  tarvendo::RemoveFolderTree(path_);
}

std::vector<std::wstring> TempScope::Entries() const {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  // The pattern path_ + "*" works only because path_ ends with a backslash; a missing folder
  // yields an empty list.
  HANDLE find = FindFirstFileW((path_ + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

}  // namespace stubtest
