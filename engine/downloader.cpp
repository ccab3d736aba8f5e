/*
 * Fetches one URL into one local file over WinHTTP. DownloadFile cracks the URL, opens a session
 * and connection, and sends a HEAD probe. When the server reports a size and range support, it
 * sizes the file and starts kSegmentCount threads running DownloadChunk. Each thread fetches one
 * byte range with its own session and retries, while the calling thread polls a shared atomic byte
 * count to post progress. If any segment gives up, the file is deleted, the bar is reset and a
 * fresh connection carries one plain GET; the same GET is used when the probe finds no size or no
 * range support.
 */
#include "engine/downloader.h"

#include <cwchar>
#include <memory>
#include <new>

#include "app/handles.h"
#include "engine/winhttp_handle.h"

namespace tarvendo {

namespace {

constexpr wchar_t kDownloading[] = L"Downloading";
// The main session applies this to connect, receive, send and the wait for response headers;
// segment sessions use kSegmentTimeoutMs and set no send time-out.
constexpr DWORD kMainTimeoutMs = 30000;
constexpr DWORD kSegmentTimeoutMs = 30000;
// Each segment tries its range this many times; after a kFailed attempt the pause is the attempt
// number times kRetryPauseStepMs, so 150, 300, then 450 ms.
constexpr int kSegmentAttempts = 3;
constexpr DWORD kRetryPauseStepMs = 150;
constexpr DWORD kProgressPollMs = 80;
// 256 KiB per read; each segment thread and the single transfer own one buffer of this size,
// allocated on the heap by NewReadBuffer.
constexpr DWORD kReadBufferBytes = 262144;
// Buffer lengths in characters, as the URL_COMPONENTS length fields expect them.
constexpr DWORD kSchemeChars = 16;
constexpr DWORD kHostChars = 256;
constexpr DWORD kPathChars = 2048;
// In bytes; QueryText sizes its wchar_t array from this, giving 128 UTF-16 units.
constexpr DWORD kHeaderBytes = 256;

struct alignas(32) ReadBuffer {
  BYTE bytes[kReadBufferBytes];
};

// new ReadBuffer() zero-fills; null when memory is short.
std::unique_ptr<ReadBuffer> NewReadBuffer() { return std::unique_ptr<ReadBuffer>(new (std::nothrow) ReadBuffer()); }

// Everything the connection and each request need from the URL; requestFlags carries
// WINHTTP_FLAG_SECURE for https so the request runs over TLS.
struct UrlParts {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;
  DWORD requestFlags = 0;
};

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
  // A zero length means the URL is null-terminated; nPort comes back as the scheme's default port
  // when the URL names none.
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &components)) return false;
  parts.host = host;
  parts.port = components.nPort;
  parts.path = path;
  // Case-insensitive, so HTTPS also gets the secure flag; every other scheme gets no flags.
  parts.requestFlags = _wcsicmp(scheme, L"https") == 0 ? WINHTTP_FLAG_SECURE : 0;
  return true;
}

// The receive time-out does not cover the wait for the response headers (that
// one defaults to 90 s on Windows and to no limit at all under Wine): bound it
// too, so that a server that accepts and never answers cannot hold the install.
void BoundResponseWait(HINTERNET session, DWORD timeoutMs) {
  WinHttpSetOption(session, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &timeoutMs, sizeof(timeoutMs));
}

// Owns the main session and connection; DownloadFile keeps one across the probe and either
// transfer, and reopens it after a failed segmented transfer.
struct Connection {
  WinHttpHandle session;
  WinHttpHandle connect;
};

// Session with the user agent, proxy setting and the main time-outs, then the connection.
bool OpenConnection(const UrlParts& parts, Connection& connection, std::wstring& errorText) {
  // The connection is dropped before the session is replaced, so a reused Connection never holds a
  // child of the old session.
  connection.connect.reset();
  connection.session.reset(
      WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!connection.session) {
    errorText = L"WinHttpOpen: " + SystemErrorText(GetLastError());
    return false;
  }
  DWORD timeout = kMainTimeoutMs;
  // The same 30 s applies to connecting, receiving and sending on this session.
  for (DWORD option : {WINHTTP_OPTION_CONNECT_TIMEOUT, WINHTTP_OPTION_RECEIVE_TIMEOUT, WINHTTP_OPTION_SEND_TIMEOUT}) {
    WinHttpSetOption(connection.session.get(), option, &timeout, sizeof(timeout));
  }
  BoundResponseWait(connection.session.get(), kMainTimeoutMs);
  connection.connect.reset(WinHttpConnect(connection.session.get(), parts.host.c_str(), parts.port, 0));
  if (!connection.connect) {
    errorText = L"Cannot connect: " + SystemErrorText(GetLastError());
    // On connect failure the session is released too, leaving the Connection empty.
    connection.session.reset();
    return false;
  }
  return true;
}

// Returns a null handle when WinHttpOpenRequest fails, and callers test it before use; the null
// version selects WinHTTP's default HTTP version.
WinHttpHandle OpenRequest(HINTERNET connect, const wchar_t* verb, const std::wstring& path, DWORD flags) {
  return WinHttpHandle(WinHttpOpenRequest(connect, verb, path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                          WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
}

// The response is awaited only after the send succeeded; a failure of either step gives false.
bool SendAndReceive(HINTERNET request) {
  return WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
         WinHttpReceiveResponse(request, nullptr);
}

// WINHTTP_QUERY_FLAG_NUMBER makes WinHTTP return the status as a DWORD instead of text.
bool QueryStatus(HINTERNET request, DWORD& status) {
  DWORD size = sizeof(status);
  return WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &size, WINHTTP_NO_HEADER_INDEX);
}

bool QueryText(HINTERNET request, DWORD query, std::wstring& text) {
  // size is passed in bytes; a header value longer than the buffer makes the query fail, which
  // callers treat as an absent header.
  wchar_t buffer[kHeaderBytes / sizeof(wchar_t)] = {};
  DWORD size = sizeof(buffer);
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, buffer, &size, WINHTTP_NO_HEADER_INDEX)) {
    return false;
  }
  text = buffer;
  return true;
}

// size 0 means unknown; ranges is true only when Accept-Ranges was present and not "none".
struct Probe {
  int64_t size = 0;
  bool ranges = false;
};

// HEAD for the size and range support; any failure selects the single transfer.
Probe ProbeSize(const Connection& connection, const UrlParts& parts) {
  Probe probe;
  WinHttpHandle request = OpenRequest(connection.connect.get(), L"HEAD", parts.path, parts.requestFlags);
  if (!request || !SendAndReceive(request.get())) return probe;
  std::wstring text;
  // A missing Content-Length leaves size 0, which keeps DownloadFile on the single transfer.
  if (QueryText(request.get(), WINHTTP_QUERY_CONTENT_LENGTH, text)) probe.size = _wcstoi64(text.c_str(), nullptr, 10);
  // Any value other than "none", in any letter case, counts as range support, "bytes" included; an
  // absent header leaves false.
  if (QueryText(request.get(), WINHTTP_QUERY_ACCEPT_RANGES, text)) probe.ranges = _wcsicmp(text.c_str(), L"none") != 0;
  return probe;
}

// Reads the body into `file`, calling onWritten(bytes) after each write. False on
// a failed query, read or write, a read of nothing, or a short write.
template <typename OnWritten>
bool ReceiveBody(HINTERNET request, HANDLE file, ReadBuffer& buffer, OnWritten&& onWritten) {
  // Repeats until WinHTTP reports zero bytes available, which marks the end of the body; each read
  // asks for a full buffer whatever the available count.
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) return false;
    if (available == 0) return true;
    DWORD read = 0;
    if (!WinHttpReadData(request, buffer.bytes, kReadBufferBytes, &read) || read == 0) return false;
    DWORD written = 0;
    if (!WriteFile(file, buffer.bytes, read, &written, nullptr) || written != read) return false;
    // Reached only after a complete write, so callers count bytes that are actually in the file.
    onWritten(static_cast<int64_t>(written));
  }
}

void PostDownloadProgress(const InstallJob& job, int percent) { ReportProgress(job, percent, kDownloading); }

// With kFailedNoPause, DownloadChunk goes straight to the next attempt without sleeping.
enum class ChunkAttempt { kDone, kFailed, kFailedNoPause };

// Makes one attempt at one segment with a fresh session, connection and request, so a broken
// attempt leaves nothing behind for the next. The ranged GET must answer 206; the existing file is
// then opened shared, and the body is written starting at segment.first.
ChunkAttempt TryChunk(DownloadSegment& segment, ReadBuffer& buffer) {
  WinHttpHandle session(
      WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) {
    segment.error = L"WinHttpOpen";
    return ChunkAttempt::kFailedNoPause;
  }
  DWORD timeout = kSegmentTimeoutMs;
  WinHttpSetOption(session.get(), WINHTTP_OPTION_CONNECT_TIMEOUT, &timeout, sizeof(timeout));
  WinHttpSetOption(session.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof(timeout));
  BoundResponseWait(session.get(), kSegmentTimeoutMs);
  WinHttpHandle connect(WinHttpConnect(session.get(), segment.host.c_str(), segment.port, 0));
  if (!connect) {
    segment.error = L"WinHttpConnect";
    return ChunkAttempt::kFailed;
  }
  WinHttpHandle request = OpenRequest(connect.get(), L"GET", segment.path, segment.requestFlags);
  if (!request) {
    segment.error = L"WinHttpOpenRequest";
    return ChunkAttempt::kFailed;
  }
  const std::wstring range =
      L"Range: bytes=" + std::to_wstring(segment.first) + L"-" + std::to_wstring(segment.last);
  if (!WinHttpAddRequestHeaders(request.get(), range.c_str(), static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD) ||
      !SendAndReceive(request.get())) {
    segment.error = L"HTTP request failed";
    return ChunkAttempt::kFailed;
  }
  DWORD status = 0;
  // A 200 would carry the whole file rather than this range, so anything but 206 makes the attempt
  // fail.
  if (!QueryStatus(request.get(), status) || status != 206) {
    segment.error = L"Expected HTTP 206, got " + std::to_wstring(status);
    return ChunkAttempt::kFailed;
  }
  // OPEN_EXISTING because SegmentedTransfer already created and sized the file; shared read and
  // write lets all segment threads hold it at once.
  UniqueHandle file(CreateFileW(segment.filePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    segment.error = L"Cannot open dest file";
    return ChunkAttempt::kFailed;
  }
  LARGE_INTEGER offset;
  offset.QuadPart = segment.first;
  int64_t sum = 0;
  bool complete = SetFilePointerEx(file.get(), offset, nullptr, FILE_BEGIN) &&
                  ReceiveBody(request.get(), file.get(), buffer, [&](int64_t written) {
                    segment.received->fetch_add(written);
                    sum += written;
                  });
  // Done only when the body ended cleanly with exactly the range length; first 2500 and last 4999
  // need 2500 bytes.
  if (complete && sum == segment.last - segment.first + 1) return ChunkAttempt::kDone;
  // Give back what this attempt counted, so the next one starts the bar from the truth.
  segment.received->fetch_sub(sum);
  segment.error = L"Chunk incomplete";
  return ChunkAttempt::kFailed;
}

enum class SegmentedOutcome { kDone, kFailed, kCannotCreate };

// Creates and sizes the destination, then starts one thread per segment. It polls until every
// thread has ended, posting progress as it goes. It reports kFailed if any segment did not finish.
SegmentedOutcome SegmentedTransfer(const InstallJob& job, Connection& connection, const UrlParts& parts, int64_t size,
                                   const std::wstring& destination, std::wstring& errorText) {
  {
    // The handle closes at the end of this block, before the segment threads reopen the file.
    UniqueHandle file(CreateFileW(destination.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      errorText = L"Cannot create file: " + SystemErrorText(GetLastError());
      return SegmentedOutcome::kCannotCreate;
    }
    // Sized up front so that every segment writes at its final offset.
    LARGE_INTEGER end;
    end.QuadPart = size;
    SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN);
    SetEndOfFile(file.get());
  }

  // Shared by all segment threads through DownloadSegment::received and read here for the bar; the
  // wait loop below keeps it alive until every thread has ended.
  std::atomic<int64_t> received{0};
  std::array<DownloadSegment, kSegmentCount> segments;
  const auto ranges = SplitRanges(size);
  for (int i = 0; i < kSegmentCount; ++i) {
    DownloadSegment& segment = segments[i];
    segment.host = parts.host;
    segment.port = parts.port;
    segment.path = parts.path;
    segment.requestFlags = parts.requestFlags;
    segment.first = ranges[i].first;
    segment.last = ranges[i].last;
    segment.filePath = destination;
    segment.received = &received;
  }
  std::array<HANDLE, kSegmentCount> threads = {};
  for (int i = 0; i < kSegmentCount; ++i) {
    // A thread that fails to start leaves a null handle and its segment's ok at false, so the
    // outcome becomes kFailed.
    threads[i] = CreateThread(nullptr, 0, DownloadChunk, &segments[i], 0, nullptr);
  }

  int last = -1;
  for (;;) {
    bool allDone = true;
    for (HANDLE thread : threads) {
      // A zero-time wait only tests whether the thread has ended; null handles count as ended.
      if (thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) allDone = false;
    }
    // Computed before the allDone test, so the final count is posted before the loop leaves.
    const int percent = DownloadPercent(received.load(), size);
    if (percent != last) {
      PostDownloadProgress(job, percent);
      last = percent;
    }
    if (allDone) break;
    Sleep(kProgressPollMs);
  }
  for (HANDLE thread : threads) {
    if (thread) CloseHandle(thread);
  }
  // The segments used their own sessions; the main connection is released here, and DownloadFile
  // opens a new one if the single transfer follows.
  connection.connect.reset();
  connection.session.reset();

  for (const DownloadSegment& segment : segments) {
    if (!segment.ok) return SegmentedOutcome::kFailed;
  }
  return SegmentedOutcome::kDone;
}

// Sends a plain GET for the whole body over the main connection and accepts 200 or 206. Success
// needs a clean end, at least one byte and, when the size is known, at least that many bytes.
bool SingleTransfer(const InstallJob& job, Connection& connection, const UrlParts& parts, int64_t size,
                    const std::wstring& destination, std::wstring& errorText) {
  errorText = kNetworkUnstable;  // every failure of this transfer shows the same text
  WinHttpHandle request = OpenRequest(connection.connect.get(), L"GET", parts.path, parts.requestFlags);
  DWORD status = 0;
  if (!request || !SendAndReceive(request.get()) || !QueryStatus(request.get(), status) ||
      (status != 200 && status != 206)) {
    return false;
  }
  auto buffer = NewReadBuffer();
  if (!buffer) return false;
  int64_t received = 0;
  bool complete = false;
  {
    // With share mode 0 no other handle may open the file while the body is written; the handle
    // closes at the block's end, before any delete.
    UniqueHandle file(
        CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    int last = -1;
    complete = ReceiveBody(request.get(), file.get(), *buffer, [&](int64_t written) {
      received += written;
      if (size <= 0) return;  // unknown size: no progress to show
      const int percent = DownloadPercent(received, size);
      if (percent != last) {
        PostDownloadProgress(job, percent);
        last = percent;
      }
    });
  }
  // With size 1000, receiving 1000 bytes passes, while 900 fails and the file is deleted; with
  // size 0, any non-empty clean body passes.
  if (complete && received > 0 && (size <= 0 || received >= size)) return true;
  DeleteFileW(destination.c_str());  // never leave a partial file behind
  return false;
}

}  // namespace

// Each range is size / kSegmentCount bytes, rounded down, and the last range takes the remainder:
// size 10 gives 0-1, 2-3, 4-5 and 6-9.
std::array<ByteRange, kSegmentCount> SplitRanges(int64_t size) {
  std::array<ByteRange, kSegmentCount> ranges;
  const int64_t part = size / kSegmentCount;
  for (int i = 0; i < kSegmentCount; ++i) {
    ranges[i].first = i * part;
    ranges[i].last = (i == kSegmentCount - 1) ? size - 1 : (i + 1) * part - 1;
  }
  return ranges;
}

int DownloadPercent(int64_t received, int64_t size) {
  if (size <= 0 || received <= 0) return 0;
  // Scales the count to kDownloadShare: 5000 of 10000 bytes gives 35; a count above size is capped
  // at 70.
  const int64_t percent = received * kDownloadShare / size;
  return percent > kDownloadShare ? kDownloadShare : static_cast<int>(percent);
}

// The buffer is shared by all attempts; without one no attempt runs and the segment ends failed. A
// pause follows every kFailed attempt, the last one included.
DWORD WINAPI DownloadChunk(LPVOID argument) {
  DownloadSegment& segment = *static_cast<DownloadSegment*>(argument);
  auto buffer = NewReadBuffer();
  for (int attempt = 1; buffer && attempt <= kSegmentAttempts; ++attempt) {
    const ChunkAttempt outcome = TryChunk(segment, *buffer);
    if (outcome == ChunkAttempt::kDone) {
      segment.ok = true;
      // Clears the text left by earlier failed attempts, so a finished segment carries no error.
      segment.error.clear();
      return 0;
    }
    if (outcome == ChunkAttempt::kFailed) Sleep(attempt * kRetryPauseStepMs);
  }
  segment.ok = false;
  return 1;
}

// An empty or invalid URL fails before any network use; a failed first connection returns the text
// from OpenConnection.
bool DownloadFile(const InstallJob& job, const std::wstring& url, const std::wstring& destination,
                  std::wstring& errorText) {
  if (url.empty()) {
    errorText = kUrlNotConfigured;
    return false;
  }
  UrlParts parts;
  if (!CrackUrl(url, parts)) {
    errorText = L"Invalid URL: " + SystemErrorText(GetLastError());
    return false;
  }
  Connection connection;
  if (!OpenConnection(parts, connection, errorText)) return false;

  const Probe probe = ProbeSize(connection, parts);
  // The segmented transfer is used only when the probe found both a positive size and range
  // support.
  if (probe.ranges && probe.size > 0) {
    switch (SegmentedTransfer(job, connection, parts, probe.size, destination, errorText)) {
      case SegmentedOutcome::kDone:
        return true;
      // The destination could not be created, so that error is returned at once with no fallback.
      case SegmentedOutcome::kCannotCreate:
        return false;
      case SegmentedOutcome::kFailed:
        break;
    }
    // After failed segments, the partial file is deleted, the bar goes back to 0, and a fresh
    // connection replaces the one SegmentedTransfer released; the reopen's own text is dropped in
    // favour of kNetworkUnstable.
    DeleteFileW(destination.c_str());
    PostDownloadProgress(job, 0);
    std::wstring ignored;
    if (!OpenConnection(parts, connection, ignored)) {
      errorText = kNetworkUnstable;
      return false;
    }
  }
  std::wstring text;
  // probe.size can be known even without range support, and then SingleTransfer demands at least
  // that many bytes.
  if (SingleTransfer(job, connection, parts, probe.size, destination, text)) return true;
  errorText = text;
  return false;
}

// Tries WinHTTP's own message table first, where WinHTTP error codes live, then the system table.
// Trailing line breaks and spaces are cut, and an empty result becomes "error " followed by the
// code.
std::wstring SystemErrorText(DWORD code) {
  wchar_t buffer[512] = {};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                GetModuleHandleW(L"winhttp.dll"), code, 0x0400, buffer, 512, nullptr);
  if (length == 0) {
    length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0x0400, buffer,
                            512, nullptr);
  }
  std::wstring text(buffer, length);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  if (text.empty()) return L"error " + std::to_wstring(code);
  return text;
}

}  // namespace tarvendo
