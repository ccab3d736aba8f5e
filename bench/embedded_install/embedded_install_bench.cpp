// Times RunEmbeddedInstall against its floor: the same 7za extraction alone plus a plain
// copy of the result. Usage: embedded_install_bench <archive.7z> <7za.exe> <work folder> [rounds]
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/install/extract.h"
#include "engine/install/install_job.h"
#include "engine/install/work_folder.h"

using namespace tarvendo;

namespace {

// Queries the counter frequency on each call, so every timing here is converted the same way.
double Seconds(LARGE_INTEGER start, LARGE_INTEGER end) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

LARGE_INTEGER Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t;
}

std::vector<char> ReadAll(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  // A file that cannot be opened reads as empty, which BuildPayloadModule treats as failure.
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A copy of this program carrying the archive as RCDATA 204 and the extractor as 205.
bool BuildPayloadModule(const std::wstring& modulePath, const std::wstring& archive, const std::wstring& extractor) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The copy of this very executable serves only as a container for the two resources; FALSE
  // overwrites a module left by an earlier run.
  if (!CopyFileW(self, modulePath.c_str(), FALSE)) return false;
  std::vector<char> payload = ReadAll(archive);
  std::vector<char> program = ReadAll(extractor);
  if (payload.empty() || program.empty()) return false;
  HANDLE update = BeginUpdateResourceW(modulePath.c_str(), FALSE);
  if (!update) return false;
  bool ok = UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(kPayloadResourceId), 0, payload.data(),
                            static_cast<DWORD>(payload.size())) &&
            UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(kExtractorResourceId), 0, program.data(),
                            static_cast<DWORD>(program.size()));
  // Passing !ok discards every resource change when either update failed, so a half-written module
  // is never kept; the result is true only when both updates and the commit succeeded.
  return EndUpdateResourceW(update, !ok) && ok;
}

bool RunInstall(HMODULE module, const std::wstring& installDir) {
  // A message-only window gives the worker somewhere to post its progress and its final result
  // without a visible window.
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  InstallerConfig config;
  config.appName = L"Bench";
  config.createShortcut = false;
  config.hasPayload = true;
  config.hasExtractor = true;
  bool success = false;
  {
    InstallJob job(config, window);
    job.installDir = installDir;
    job.resourceModule = module;
    // The job is created inside this block so that its lifetime ends before the window is
    // destroyed below.
    job.worker = std::thread([&job] { RunEmbeddedInstall(job); });
    MSG msg;
    while (GetMessageW(&msg, window, 0, 0) > 0) {
      if (msg.message != WM_INSTALL_FINISHED) {
        // Progress messages carry a heap string in lParam; taking it frees it even though the text
        // is unused.
        TakeMessageText(msg.lParam);
        continue;
      }
      // The finished message is the worker's last; wParam 1 means success, and the result is taken
      // over to free its payload and to print the failure.
      const InstallResult result = TakeInstallResult(msg.wParam, msg.lParam);
      success = msg.wParam == 1;
      if (!success) fwprintf(stderr, L"install failed: %ls\n", FailureLogText(result.failure).c_str());
      break;
    }
  }
  DestroyWindow(window);
  return success;
}

bool PlainCopy(const std::wstring& from, const std::wstring& to) {
  CreateDirectoryW(to.c_str(), nullptr);
  WIN32_FIND_DATAW entry;
  // Recursive copy of a folder tree, creating each target folder first.
  HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  do {
    const std::wstring name = entry.cFileName;
    // continue in a do-while jumps to the condition, so FindNextFileW still advances past "." and
    // "..".
    if (name == L"." || name == L"..") continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The call comes before && ok so that one failure does not skip the remaining entries; the
      // tree is copied as far as possible and any failure makes the result false.
      ok = PlainCopy(from + L"\\" + name, to + L"\\" + name) && ok;
    } else {
      ok = CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE) && ok;
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    fwprintf(stderr, L"usage: embedded_install_bench <archive.7z> <7za.exe> <work folder> [rounds]\n");
    return 2;
  }
  const std::wstring archive = argv[1];
  const std::wstring extractor = argv[2];
  const std::wstring work = argv[3];
  // Rounds default to 4; with 3 rounds and more the best times and the median reduce noise.
  const int rounds = argc > 4 ? _wtoi(argv[4]) : 4;
  CreateDirectoryW(work.c_str(), nullptr);
  const std::wstring temp = work + L"\\temp";
  CreateDirectoryW(temp.c_str(), nullptr);
  // Redirects TEMP and TMP to the work folder so temporary files of this process, and of any
  // process it starts, land beside the results.
  SetEnvironmentVariableW(L"TEMP", temp.c_str());
  SetEnvironmentVariableW(L"TMP", temp.c_str());

  const std::wstring modulePath = work + L"\\payload_module.exe";
  if (!BuildPayloadModule(modulePath, archive, extractor)) {
    fwprintf(stderr, L"cannot build the payload module\n");
    return 1;
  }
  // Loaded as a data file and image resource only: its resources can be read without running its
  // code.
  HMODULE module = LoadLibraryExW(modulePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return 1;

  const std::wstring installDir = work + L"\\install";
  const std::wstring floorExtract = work + L"\\floor_extract\\";
  const std::wstring floorInstall = work + L"\\floor_install";
  InstallerConfig config;
  // The idle job only lends ExtractArchive an extractor path for the floor runs.
  InstallJob idle(config, nullptr);  // only its extractor and install folder are used
  idle.extractorPath = extractor;

  double bestInstall = 1e9, bestFloor = 1e9, bestExtract = 0, bestCopy = 0;
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    double install = 0, extract = 0, copy = 0;
    // Alternate the order so that neither side always finds the caches warmed by the other.
    for (int side = 0; side < 2; ++side) {
      // Round 0 runs the install first, round 1 the floor first, and so on: each side in turn
      // meets caches the other left warm.
      if ((side == 0) == (round % 2 == 0)) {
        LARGE_INTEGER t0 = Now();
        if (!RunInstall(module, installDir)) return 1;
        install = Seconds(t0, Now());
      } else {
        LARGE_INTEGER t0 = Now();
        const bool extracted = ExtractArchive(idle, archive, floorExtract);
        LARGE_INTEGER t1 = Now();
        // floorExtract ends in a backslash for ExtractArchive; PlainCopy takes the folder without
        // it.
        const bool copied = PlainCopy(floorExtract.substr(0, floorExtract.size() - 1), floorInstall);
        LARGE_INTEGER t2 = Now();
        if (!extracted || !copied) {
          fwprintf(stderr, L"floor run failed\n");
          return 1;
        }
        extract = Seconds(t0, t1);
        copy = Seconds(t1, t2);
      }
    }
    wprintf(L"round %d: install %.2f s   floor %.2f s (7za %.2f s + copy %.2f s)   ratio %.3f\n", round + 1, install,
            extract + copy, extract, copy, install / (extract + copy));
    fflush(stdout);
    ratios.push_back(install / (extract + copy));
    bestInstall = std::min(bestInstall, install);
    // The floor's extraction and copy parts are kept from the same round, so the two parts always
    // add up to bestFloor.
    if (extract + copy < bestFloor) {
      bestFloor = extract + copy;
      bestExtract = extract;
      bestCopy = copy;
    }
    RemoveFolderTree(installDir);
    RemoveFolderTree(floorInstall);
    // The last round's extraction is kept for the shell copy below.
    if (round + 1 < rounds) RemoveFolderTree(floorExtract);
  }

  // For reference: the shell's copy engine on the same tree.
  idle.installDir = work + L"\\shell_install";
  std::vector<wchar_t> from(floorExtract.begin(), floorExtract.end());
  for (const wchar_t c : std::wstring(L"*")) from.push_back(c);
  // SHFileOperationW takes lists of paths ended by two nulls; "*" after the folder's backslash
  // copies its contents rather than the folder itself.
  from.push_back(0);
  from.push_back(0);
  std::vector<wchar_t> to(idle.installDir.begin(), idle.installDir.end());
  to.push_back(0);
  to.push_back(0);
  CreateDirectoryW(idle.installDir.c_str(), nullptr);
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_COPY;
  operation.pFrom = from.data();
  operation.pTo = to.data();
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  LARGE_INTEGER s0 = Now();
  // A non-zero result means the shell copy failed; it is printed next to the time.
  const int shellResult = SHFileOperationW(&operation);
  const double shellCopy = Seconds(s0, Now());
  RemoveFolderTree(idle.installDir);

  // The worker's steps one by one, with the same functions, to show where its time goes.
  RemoveFolderTree(floorExtract);
  struct Step {
    const wchar_t* name;
    double seconds;
  };
  std::vector<Step> steps;
  // Records each step's name and duration, whether it succeeded or not.
  auto timed = [&steps](const wchar_t* name, auto&& action) {
    LARGE_INTEGER start = Now();
    const bool ok = action();
    steps.push_back({name, Seconds(start, Now())});
    return ok;
  };
  HRSRC payloadInfo = FindResourceW(module, MAKEINTRESOURCEW(kPayloadResourceId), RT_RCDATA);
  HRSRC extractorInfo = FindResourceW(module, MAKEINTRESOURCEW(kExtractorResourceId), RT_RCDATA);
  const std::wstring attempt = CreateAttemptFolder();
  InstallJob steppedJob(config, nullptr);
  steppedJob.installDir = work + L"\\stepped_install";
  steppedJob.extractorPath = attempt + L"tarvendo_7za.exe";
  const std::wstring payloadCopy = attempt + L"tarvendo_payload.7z";
  // The && chain stops at the first failed step, so only the steps that ran appear in the table.
  const bool steppedOk =
      timed(L"write extractor copy", [&] {
        return WriteWholeFile(steppedJob.extractorPath, LockResource(LoadResource(module, extractorInfo)),
                              SizeofResource(module, extractorInfo));
      }) &&
      timed(L"write payload copy", [&] {
        return WriteWholeFile(payloadCopy, LockResource(LoadResource(module, payloadInfo)),
                              SizeofResource(module, payloadInfo));
      }) &&
      timed(L"7za extraction", [&] { return ExtractArchive(steppedJob, payloadCopy, attempt + L"tarvendo_extract\\"); }) &&
      timed(L"copy into the install folder", [&] { return CopyTree(steppedJob, attempt + L"tarvendo_extract\\"); }) &&
      timed(L"remove the attempt folder", [&] { return RemoveFolderTree(attempt); });
  steppedJob.extractorPath.clear();
  RemoveFolderTree(steppedJob.installDir);
  idle.extractorPath.clear();  // not ours to delete

  FreeLibrary(module);
  wprintf(L"\n%-34ls %8ls\n", L"", L"seconds");
  wprintf(L"%-34ls %8.2f\n", L"RunEmbeddedInstall (best)", bestInstall);
  wprintf(L"%-34ls %8.2f\n", L"floor: 7za extraction + plain copy", bestFloor);
  wprintf(L"%-34ls %8.2f\n", L"  of which 7za", bestExtract);
  wprintf(L"%-34ls %8.2f\n", L"  of which copy", bestCopy);
  std::sort(ratios.begin(), ratios.end());
  wprintf(L"%-34ls %8.3f\n", L"ratio best install / best floor", bestInstall / bestFloor);
  // After sorting, index size / 2 is the middle value for an odd count and the upper of the two
  // middle values for an even one: with 4 rounds, the third smallest.
  wprintf(L"%-34ls %8.3f\n", L"median of the rounds' ratios", ratios[ratios.size() / 2]);
  wprintf(L"\nthe worker's steps, one run%ls\n", steppedOk ? L"" : L" (a step failed)");
  for (const Step& step : steps) wprintf(L"  %-32ls %8.2f\n", step.name, step.seconds);
  wprintf(L"%-34ls %8.2f%ls\n", L"(shell copy engine, same tree)", shellCopy, shellResult ? L" failed" : L"");
  return 0;
}
