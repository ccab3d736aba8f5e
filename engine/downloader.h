#pragma once
// One URL into one local file over WinHTTP: four ranged segments in parallel when
// the server allows it, otherwise (or when a segment gives up) one plain GET.
#include <windows.h>
#include <winhttp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/install_job.h"
#include "engine/winhttp_handle.h"

namespace tarvendo {

constexpr wchar_t kNetworkUnstable[] = L"NetworkUnstable";
constexpr wchar_t kUrlNotConfigured[] = L"Download URL is not configured";
constexpr int kSegmentCount = 4;
constexpr int kDownloadShare = 70;  // the download fills 0..70 % of the bar

// Fetches `url` into `destination`, posting "Downloading" 0..70 % to the job's window.
// On false `errorText` holds the message to show and no file is left at `destination`.
bool DownloadFile(const InstallJob& job, const std::wstring& url, const std::wstring& destination,
                  std::wstring& errorText);

struct ByteRange {
  int64_t first = 0;
  int64_t last = -1;  // inclusive
};

// The four ranges of a file of `size` bytes; the last one takes the remainder.
std::array<ByteRange, kSegmentCount> SplitRanges(int64_t size);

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
};

// Thread routine of a segment (argument: DownloadSegment*): 0 on success, 1 after the last attempt.
DWORD WINAPI DownloadChunk(LPVOID segment);

// The system's text for a Windows or WinHTTP error code, or "error <code>".
std::wstring SystemErrorText(DWORD code);

}  // namespace tarvendo
