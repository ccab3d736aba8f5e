// download_bench <url> <destination> [sha256]: one DownloadFile (then, with a hash, the
// check the stub runs before it starts a download), then its figures on one line:
//   ok=1 seconds=.. hash_seconds=.. bytes=.. cpu_seconds=.. peak_working_set=.. peak_private=..
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "engine/download/downloader.h"
#include "engine/download/verify.h"
#include "engine/install/work_folder.h"

using namespace tarvendo;

namespace {

// FILETIME counts 100-nanosecond intervals, so the 64-bit count divided by 1e7 is seconds; used
// here for the process's kernel and user times.
double Seconds(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return value.QuadPart / 1e7;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Sha256Digest expected = {};
  // A fourth argument must parse as a SHA-256 digest; a wrong argument count or a bad digest ends
  // with exit code 2.
  if ((argc != 3 && argc != 4) || (argc == 4 && !ParseSha256(argv[3], expected))) {
    fwprintf(stderr, L"usage: download_bench <url> <destination> [sha256]\n");
    return 2;
  }
  // The worker posts each change of the bar to the window; count them the same way.
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  // The posted messages are not handled during the run: they wait in this thread's queue and are
  // removed only after the timing ends.
  const auto progress = [window](int percent) { PostMessageW(window, WM_APP, static_cast<WPARAM>(percent), 0); };
  Failure failure;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  bool ok = DownloadFile(argv[1], argv[2], progress, failure);
  LARGE_INTEGER downloaded;
  QueryPerformanceCounter(&downloaded);
  // The file is checked only after a successful download and only when a digest was given; failing
  // to hold it or a mismatch is reported as a verification failure.
  if (ok && argc == 4) {
    HeldFile held;
    ok = HoldFile(argv[2], held) && FileMatchesSha256(held.handle(), expected);
    if (!ok) failure = FailureOf(FailureReason::kDownloadVerificationFailed);
  }
  // seconds spans download and check together, hash_seconds the check alone, which is near zero
  // when no digest was given.
  QueryPerformanceCounter(&end);

  MSG msg;
  while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
  }

  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof(memory);
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExW(argv[2], GetFileExInfoStandard, &data);
  // If the destination does not exist, the attribute data stays zeroed and bytes prints as 0.
  const long long bytes = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  const auto between = [&](const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
  };
  // peak_private is the peak pagefile usage counter, the process's peak committed private memory.
  printf("ok=%d seconds=%.3f hash_seconds=%.3f bytes=%lld cpu_seconds=%.3f peak_working_set=%zu peak_private=%zu\n",
         ok ? 1 : 0, between(start, end), between(downloaded, end), bytes, Seconds(kernel) + Seconds(user),
         static_cast<size_t>(memory.PeakWorkingSetSize), static_cast<size_t>(memory.PeakPagefileUsage));
  if (!ok) fwprintf(stderr, L"error: %ls\n", FailureLogText(failure).c_str());
  // Exit code 0 on success, 1 when the download or the check failed.
  return ok ? 0 : 1;
}
