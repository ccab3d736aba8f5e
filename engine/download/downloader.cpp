#include "engine/download/downloader.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <new>

#include "app/handles.h"
#include "app/text.h"
#include "engine/download/winhttp_handle.h"

namespace tarvendo {

namespace {

constexpr DWORD kMainTimeoutMs = 30000;
constexpr DWORD kSegmentTimeoutMs = 30000;
constexpr int kSegmentAttempts = 3;
constexpr DWORD kRetryPauseStepMs = 150;
constexpr DWORD kProgressPollMs = 80;
constexpr DWORD kReadBufferBytes = 262144;
constexpr DWORD kHeaderChars = 1024;  // room for a long ETag or date

struct alignas(32) ReadBuffer {
  BYTE bytes[kReadBufferBytes];
};

// new ReadBuffer() zero-fills; null when memory is short.
std::unique_ptr<ReadBuffer> NewReadBuffer() { return std::unique_ptr<ReadBuffer>(new (std::nothrow) ReadBuffer()); }

struct Connection {
  WinHttpHandle session;
  WinHttpHandle connect;
};

// Session with the user agent, proxy setting and the main time-outs, then the connection.
bool OpenConnection(const UrlParts& parts, Connection& connection, Failure& failure) {
  connection.connect.reset();
  connection.session = OpenSession(kMainTimeoutMs);
  if (!connection.session) {
    failure = SystemFailure(FailureReason::kNetworkUnstable, GetLastError());
    return false;
  }
  connection.connect.reset(WinHttpConnect(connection.session.get(), parts.host.c_str(), parts.port, 0));
  if (!connection.connect) {
    failure = SystemFailure(FailureReason::kNetworkUnstable, GetLastError());
    connection.session.reset();
    return false;
  }
  return true;
}

WinHttpHandle OpenRequest(HINTERNET connect, const wchar_t* verb, const std::wstring& path, DWORD flags) {
  return WinHttpHandle(WinHttpOpenRequest(connect, verb, path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                          WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
}

bool SendAndReceive(HINTERNET request) {
  return WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
         WinHttpReceiveResponse(request, nullptr);
}

bool QueryStatus(HINTERNET request, DWORD& status) {
  DWORD size = sizeof(status);
  return WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &size, WINHTTP_NO_HEADER_INDEX);
}

bool QueryText(HINTERNET request, DWORD query, std::wstring& text) {
  wchar_t buffer[kHeaderChars] = {};
  DWORD size = sizeof(buffer);
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, buffer, &size, WINHTTP_NO_HEADER_INDEX)) {
    return false;
  }
  text = buffer;
  return true;
}

// The Content-Length of an answer, or -1 when it carries none.
int64_t QueryLength(HINTERNET request) {
  std::wstring text;
  if (!QueryText(request, WINHTTP_QUERY_CONTENT_LENGTH, text)) return -1;
  return _wcstoi64(text.c_str(), nullptr, 10);
}

// The version of the file an answer speaks for, as RangeValidator picks it.
std::wstring QueryValidator(HINTERNET request) {
  std::wstring etag, lastModified;
  QueryText(request, WINHTTP_QUERY_ETAG, etag);
  QueryText(request, WINHTTP_QUERY_LAST_MODIFIED, lastModified);
  return RangeValidator(etag, lastModified);
}

struct Probe {
  int64_t size = 0;
  bool ranges = false;
  std::wstring validator;
};

// HEAD for the size, range support and version; any failure selects the single transfer.
Probe ProbeSize(const Connection& connection, const UrlParts& parts) {
  Probe probe;
  WinHttpHandle request = OpenRequest(connection.connect.get(), L"HEAD", parts.path, parts.requestFlags);
  if (!request || !SendAndReceive(request.get())) return probe;
  probe.size = std::max<int64_t>(QueryLength(request.get()), 0);
  std::wstring text;
  if (QueryText(request.get(), WINHTTP_QUERY_ACCEPT_RANGES, text)) probe.ranges = _wcsicmp(text.c_str(), L"none") != 0;
  probe.validator = QueryValidator(request.get());
  return probe;
}

enum class BodyEnd { kComplete, kBroken, kTooLong };

// Reads the body into `file`, calling onWritten(bytes) after each write. Each read
// takes what has arrived (at most one buffer), so the bar moves on a slow link
// instead of waiting for a full buffer. At most `limit` bytes are written (< 0:
// no limit); a body that goes on past it is kTooLong. kBroken on a failed query,
// read or write, a read of nothing, or a short write.
template <typename OnWritten>
BodyEnd ReceiveBody(HINTERNET request, HANDLE file, ReadBuffer& buffer, int64_t limit, OnWritten&& onWritten) {
  int64_t total = 0;
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) return BodyEnd::kBroken;
    if (available == 0) return BodyEnd::kComplete;
    if (limit >= 0 && total >= limit) return BodyEnd::kTooLong;
    DWORD wanted = std::min(available, kReadBufferBytes);
    if (limit >= 0) wanted = static_cast<DWORD>(std::min<int64_t>(wanted, limit - total));
    DWORD read = 0;
    if (!WinHttpReadData(request, buffer.bytes, wanted, &read) || read == 0) return BodyEnd::kBroken;
    DWORD written = 0;
    if (!WriteFile(file, buffer.bytes, read, &written, nullptr) || written != read) return BodyEnd::kBroken;
    total += written;
    onWritten(static_cast<int64_t>(written));
  }
}

enum class ChunkAttempt { kDone, kFailed, kFailedNoPause };

// The answer to a segment's request is for exactly that range of exactly the
// version the HEAD saw; anything else would splice two files or misplace bytes.
bool AnswerFitsSegment(HINTERNET request, const DownloadSegment& segment, std::wstring& error) {
  DWORD status = 0;
  if (!QueryStatus(request, status) || status != 206) {
    // A 200 here also means the file changed since the HEAD (If-Range did not match).
    error = L"Expected HTTP 206, got " + DecimalText(status);
    return false;
  }
  std::wstring text;
  ContentRange range;
  if (!QueryText(request, WINHTTP_QUERY_CONTENT_RANGE, text) || !ParseContentRange(text, range) ||
      range.first != segment.first || range.last != segment.last || range.total != segment.total) {
    error = L"Content-Range does not match the request";
    return false;
  }
  const int64_t length = QueryLength(request);
  if (length >= 0 && length != segment.last - segment.first + 1) {
    error = L"Content-Length does not match the range";
    return false;
  }
  // A server that ignores If-Range still names the version it sends.
  const std::wstring validator = QueryValidator(request);
  if (!segment.validator.empty() && !validator.empty() && validator != segment.validator) {
    error = L"File changed on the server";
    return false;
  }
  return true;
}

ChunkAttempt TryChunk(DownloadSegment& segment, ReadBuffer& buffer) {
  WinHttpHandle session = OpenSession(kSegmentTimeoutMs);
  if (!session) {
    segment.error = L"WinHttpOpen";
    return ChunkAttempt::kFailedNoPause;
  }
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
  std::wstring headers = L"Range: bytes=" + DecimalText(segment.first) + L"-" + DecimalText(segment.last);
  // The range only of the version the HEAD saw; a changed file is answered whole (200).
  if (!segment.validator.empty()) headers += L"\r\nIf-Range: " + segment.validator;
  if (!WinHttpAddRequestHeaders(request.get(), headers.c_str(), static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD) ||
      !SendAndReceive(request.get())) {
    segment.error = L"HTTP request failed";
    return ChunkAttempt::kFailed;
  }
  if (!AnswerFitsSegment(request.get(), segment, segment.error)) return ChunkAttempt::kFailed;
  UniqueHandle file(CreateFileW(segment.filePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    segment.error = L"Cannot open dest file";
    return ChunkAttempt::kFailed;
  }
  LARGE_INTEGER offset;
  offset.QuadPart = segment.first;
  if (!SetFilePointerEx(file.get(), offset, nullptr, FILE_BEGIN)) {
    segment.error = L"Cannot seek in dest file";
    return ChunkAttempt::kFailed;
  }
  const int64_t expected = segment.last - segment.first + 1;
  int64_t sum = 0;
  // Never past the end of the range: that is the neighbour's part, or beyond the file.
  const BodyEnd end = ReceiveBody(request.get(), file.get(), buffer, expected, [&](int64_t written) {
    segment.received->fetch_add(written);
    sum += written;
  });
  if (end == BodyEnd::kComplete && sum == expected) return ChunkAttempt::kDone;
  // Give back what this attempt counted, so the next one starts the bar from the truth.
  segment.received->fetch_sub(sum);
  segment.error = end == BodyEnd::kTooLong ? L"Chunk longer than its range" : L"Chunk incomplete";
  return ChunkAttempt::kFailed;
}

enum class TransferOutcome { kDone, kFailed, kFailedNoFallback };

// Free space of the volume that holds `path`, or false when the system cannot say.
bool FreeBytesFor(const std::wstring& path, uint64_t& freeBytes) {
  std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
  ULARGE_INTEGER available = {};
  if (!GetDiskFreeSpaceExW(folder.empty() ? nullptr : folder.c_str(), &available, nullptr, nullptr)) return false;
  freeBytes = available.QuadPart;
  return true;
}

// A size the volume cannot hold fails at once, before a byte is reserved or fetched.
bool RoomFor(const std::wstring& destination, int64_t size, Failure& failure) {
  uint64_t freeBytes = 0;
  if (size <= 0 || !FreeBytesFor(destination, freeBytes) || FitsOnDisk(size, freeBytes)) return true;
  failure =
      FailureAt(FailureReason::kNotEnoughSpaceForDownload, destination.substr(0, destination.find_last_of(L"\\/") + 1));
  failure.neededBytes = static_cast<uint64_t>(size);
  failure.freeBytes = freeBytes;
  return false;
}

TransferOutcome SegmentedTransfer(const DownloadProgress& progress, Connection& connection, const UrlParts& parts,
                                  const Probe& probe, const std::wstring& destination, Failure& failure) {
  const int64_t size = probe.size;
  {
    UniqueHandle file(CreateFileW(destination.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      failure = FailureAt(FailureReason::kTempFolderUnwritable, destination, GetLastError());
      return TransferOutcome::kFailedNoFallback;
    }
    // Sized up front so that every segment writes at its final offset.
    LARGE_INTEGER end;
    end.QuadPart = size;
    if (!SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) {
      failure = FailureAt(FailureReason::kTempFolderUnwritable, destination, GetLastError());
      return TransferOutcome::kFailedNoFallback;
    }
  }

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
    segment.total = size;
    segment.validator = probe.validator;
  }
  std::array<HANDLE, kSegmentCount> threads = {};
  for (int i = 0; i < kSegmentCount; ++i) {
    threads[i] = CreateThread(nullptr, 0, DownloadChunk, &segments[i], 0, nullptr);
  }

  int last = -1;
  for (;;) {
    bool allDone = true;
    for (HANDLE thread : threads) {
      if (thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) allDone = false;
    }
    const int percent = DownloadPercent(received.load(), size);
    if (percent != last) {
      progress(percent);
      last = percent;
    }
    if (allDone) break;
    Sleep(kProgressPollMs);
  }
  for (HANDLE thread : threads) {
    if (thread) CloseHandle(thread);
  }
  connection.connect.reset();
  connection.session.reset();

  for (const DownloadSegment& segment : segments) {
    if (!segment.ok) return TransferOutcome::kFailed;
  }
  return TransferOutcome::kDone;
}

// One plain GET. With a size from the HEAD the answer must announce that very
// size, and the file ends up with exactly that many bytes or not at all.
bool SingleTransfer(const DownloadProgress& progress, Connection& connection, const UrlParts& parts, int64_t size,
                    const std::wstring& destination, Failure& failure) {
  failure = FailureOf(FailureReason::kNetworkUnstable);  // anything but a lack of room is the network's
  WinHttpHandle request = OpenRequest(connection.connect.get(), L"GET", parts.path, parts.requestFlags);
  DWORD status = 0;
  if (!request || !SendAndReceive(request.get()) || !QueryStatus(request.get(), status) ||
      (status != 200 && status != 206)) {
    return false;
  }
  const int64_t announced = QueryLength(request.get());
  if (size > 0 && announced >= 0 && announced != size) return false;  // another version than the HEAD's
  const int64_t limit = size > 0 ? size : announced;
  if (!RoomFor(destination, limit, failure)) return false;
  auto buffer = NewReadBuffer();
  if (!buffer) return false;
  int64_t received = 0;
  BodyEnd end = BodyEnd::kBroken;
  {
    UniqueHandle file(
        CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    int last = -1;
    end = ReceiveBody(request.get(), file.get(), *buffer, limit, [&](int64_t written) {
      received += written;
      if (size <= 0) return;  // unknown size: no progress to show
      const int percent = DownloadPercent(received, size);
      if (percent != last) {
        progress(percent);
        last = percent;
      }
    });
  }
  if (end == BodyEnd::kComplete && received > 0 && (limit < 0 || received == limit)) return true;
  DeleteFileW(destination.c_str());  // never leave a partial file behind
  return false;
}

// A run of decimal digits at `text[at]`, with no sign and no overflow.
bool TakeNumber(std::wstring_view text, size_t& at, int64_t& value) {
  const size_t start = at;
  value = 0;
  while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') {
    if (value > (INT64_MAX - 9) / 10) return false;
    value = value * 10 + (text[at] - L'0');
    ++at;
  }
  return at > start;
}

}  // namespace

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
  const int64_t percent = received * kDownloadShare / size;
  return percent > kDownloadShare ? kDownloadShare : static_cast<int>(percent);
}

bool ParseContentRange(std::wstring_view text, ContentRange& range) {
  constexpr std::wstring_view kUnit = L"bytes ";
  if (text.size() < kUnit.size() || _wcsnicmp(text.data(), kUnit.data(), kUnit.size()) != 0) return false;
  size_t at = kUnit.size();
  if (!TakeNumber(text, at, range.first) || at >= text.size() || text[at++] != L'-') return false;
  if (!TakeNumber(text, at, range.last) || at >= text.size() || text[at++] != L'/') return false;
  if (!TakeNumber(text, at, range.total) || at != text.size()) return false;
  return range.first <= range.last && range.last < range.total;
}

std::wstring RangeValidator(std::wstring_view etag, std::wstring_view lastModified) {
  // A weak ETag may not be sent in If-Range: the server would never match it.
  const bool weak = etag.size() >= 2 && (etag[0] == L'W' || etag[0] == L'w') && etag[1] == L'/';
  if (!etag.empty() && !weak) return std::wstring(etag);
  return std::wstring(lastModified);
}

bool FitsOnDisk(int64_t size, uint64_t freeBytes) { return size <= 0 || static_cast<uint64_t>(size) <= freeBytes; }

DWORD WINAPI DownloadChunk(LPVOID argument) {
  DownloadSegment& segment = *static_cast<DownloadSegment*>(argument);
  auto buffer = NewReadBuffer();
  for (int attempt = 1; buffer && attempt <= kSegmentAttempts; ++attempt) {
    const ChunkAttempt outcome = TryChunk(segment, *buffer);
    if (outcome == ChunkAttempt::kDone) {
      segment.ok = true;
      segment.error.clear();
      return 0;
    }
    if (outcome == ChunkAttempt::kFailed) Sleep(attempt * kRetryPauseStepMs);
  }
  segment.ok = false;
  return 1;
}

bool DownloadFile(const std::wstring& url, const std::wstring& destination, const DownloadProgress& progress,
                  Failure& failure) {
  if (url.empty()) {
    failure = FailureOf(FailureReason::kDownloadUrlMissing);
    return false;
  }
  UrlParts parts;
  if (!CrackUrl(url, parts)) {
    failure = SystemFailure(FailureReason::kDownloadUrlMissing, GetLastError());
    return false;
  }
  Connection connection;
  if (!OpenConnection(parts, connection, failure)) return false;

  const Probe probe = ProbeSize(connection, parts);
  if (!RoomFor(destination, probe.size, failure)) return false;
  if (probe.ranges && probe.size > 0) {
    switch (SegmentedTransfer(progress, connection, parts, probe, destination, failure)) {
      case TransferOutcome::kDone:
        return true;
      case TransferOutcome::kFailedNoFallback:
        DeleteFileW(destination.c_str());
        return false;
      case TransferOutcome::kFailed:
        break;
    }
    // The fallback starts from nothing: no byte of the segments survives into it.
    DeleteFileW(destination.c_str());
    progress(0);
    if (!OpenConnection(parts, connection, failure)) return false;
  }
  Failure transfer;
  if (SingleTransfer(progress, connection, parts, probe.size, destination, transfer)) return true;
  failure = transfer;
  return false;
}

}  // namespace tarvendo
