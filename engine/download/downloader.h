#pragma once
// One URL into one local file over WinHTTP: four ranged segments in parallel when
// the server allows it, otherwise (or when a segment gives up) one plain GET.
#include <windows.h>
#include <winhttp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/failure.h"
#include "engine/download/http.h"

namespace tarvendo {

constexpr int kSegmentCount = 4;
constexpr int kDownloadShare = 70;  // the download fills 0..70 % of the bar

// Told the download's share of the bar (0..70) on the calling thread, each time it changes.
using DownloadProgress = std::function<void(int percent)>;

// Fetches `url` into `destination`, reporting progress through `progress`.
// On false `failure` says why and no file is left at `destination`.
bool DownloadFile(const std::wstring& url, const std::wstring& destination, const DownloadProgress& progress,
                  Failure& failure);

struct ByteRange {
  int64_t first = 0;
  int64_t last = -1;  // inclusive
};

// The four ranges of a file of `size` bytes; the last one takes the remainder.
std::array<ByteRange, kSegmentCount> SplitRanges(int64_t size);

// "bytes first-last/total" of a 206 answer; false for any other form (including a "*" total).
struct ContentRange {
  int64_t first = 0;
  int64_t last = -1;
  int64_t total = 0;
};
bool ParseContentRange(std::wstring_view text, ContentRange& range);

// What If-Range sends back: a strong ETag, else Last-Modified, else nothing.
std::wstring RangeValidator(std::wstring_view etag, std::wstring_view lastModified);

// True when `size` bytes fit into `freeBytes` (an unknown size always does).
bool FitsOnDisk(int64_t size, uint64_t freeBytes);

// Share of the bar for `received` of `size` bytes: 0..70, never above 70.
int DownloadPercent(int64_t received, int64_t size);

// One segment of a segmented transfer; written by its own thread only.
struct DownloadSegment {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;
  DWORD requestFlags = 0;
  int64_t first = 0;
  int64_t last = -1;
  std::wstring filePath;
  std::atomic<int64_t>* received = nullptr;
  bool ok = false;
  std::wstring error;
  int64_t total = 0;       // the file's size as the HEAD announced it
  std::wstring validator;  // the HEAD's version of the file (If-Range), or empty
};

// Thread routine of a segment (argument: DownloadSegment*): 0 on success, 1 after the last attempt.
DWORD WINAPI DownloadChunk(LPVOID segment);

}  // namespace tarvendo
