/*
 * Sets up what the engine tests run in: fixture folders resolved from build-time Unix paths or
 * from the test executable's own folder, resource-only DLLs loaded as data, and a uniquely named
 * scratch folder whose temp subfolder TEMP and TMP point into while a TestArea lives.
 * RunEmbeddedAttempt runs one install job on a worker thread, pumps the sink window until the
 * finish message, and copies what the sink collected into an AttemptResult. ReadTree turns a
 * folder into a map of relative path to bytes, so tests compare whole trees with one equality.
 */
#include "tests/engine/engine_support.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/install/work_folder.h"

namespace enginetest {

namespace {

std::wstring ExeDir() {
  wchar_t buffer[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  PathRemoveFileSpecW(buffer);
  return buffer;
}

// Shared by every TestArea in the process and incremented atomically, so areas created one after
// another, or at once, get distinct names; the process id in the name separates parallel test
// processes.
std::atomic<int> areaCounter{0};

// `relative` is empty at the top and otherwise starts with a backslash, so each key drops that
// first character: file b.txt in subfolder a becomes a\b.txt. Empty folders leave no entry.
void ReadTreeInto(const std::wstring& root, const std::wstring& relative, std::map<std::wstring, std::string>& out) {
  for (const std::wstring& name : ListFolder(root + relative)) {
    const std::wstring child = relative + L"\\" + name;
    const DWORD attributes = GetFileAttributesW((root + child).c_str());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      ReadTreeInto(root, child, out);
    } else {
      out[child.substr(1)] = ReadFileBytes(root + child);
    }
  }
}

}  // namespace

std::wstring FixturesDir() { return testsupport::WindowsPathOfUnix(TARVENDO_FIXTURES_DIR); }
std::wstring StagedPayloadDir() { return FixturesDir() + L"\\payload_stage"; }
#ifdef TARVENDO_OTHER_PAYLOAD_DIR
std::wstring OtherPayloadDir() { return testsupport::WindowsPathOfUnix(TARVENDO_OTHER_PAYLOAD_DIR); }
#endif
std::wstring SearchPathExtractorDir() { return ExeDir() + L"\\bin7z"; }

FixtureModule::FixtureModule(const std::wstring& name) {
  const std::wstring path = ExeDir() + L"\\" + name + L".dll";
  // Loaded as data and image resource, the DLL's code never runs; a failed load only records a
  // non-fatal failure and leaves module_ null for get() and the destructor.
  module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  EXPECT_NE(module_, nullptr) << "cannot load fixture module " << testing::PrintToString(path);
}

FixtureModule::~FixtureModule() {
  if (module_) FreeLibrary(module_);
}

TestArea::TestArea() {
  wchar_t base[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, base);
  // GetTempPathW's result ends in a backslash, so the name is appended directly, e.g.
  // ...\Temp\engine_test_4321_0 for the first area of process 4321.
  root_ = std::wstring(base) + L"engine_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
          std::to_wstring(areaCounter++);
  // A leftover folder of the same name is removed first, and TEMP/TMP are redirected only after
  // temp() exists.
  tarvendo::RemoveFolderTree(root_);
  EXPECT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
  EXPECT_TRUE(CreateDirectoryW(temp().c_str(), nullptr));
  environment_.emplace(temp());
}

TestArea::~TestArea() {
  environment_.reset();
  tarvendo::RemoveFolderTree(root_);
}

AttemptResult RunEmbeddedAttempt(const tarvendo::InstallerConfig& config, HMODULE module,
                                 const std::wstring& installDir, const std::wstring& tempFolder) {
  AttemptResult result;
  MessageSink sink;
  {
    // The job, and the worker lambda that holds it by reference, live only in this inner scope;
    // tempAtFinish is listed while the job exists, tempAfterJob after it is gone.
    const tarvendo::InstallRequest request{installDir, config.createShortcut, config.addToPath};
    tarvendo::InstallJob job(config, request, sink.hwnd());
    job.resourceModule = module;
    job.worker = testsupport::StartThread([&job] { tarvendo::RunEmbeddedInstall(job); });
    EXPECT_TRUE(PumpUntilFinished({&sink})) << "no finish message before the deadline";
    result.tempAtFinish = ListFolder(tempFolder);
  }
  result.tempAfterJob = ListFolder(tempFolder);
  // Anything posted after the finish message would be queued by now: the worker has been joined.
  MSG msg;
  while (PeekMessageW(&msg, sink.hwnd(), 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  // Exactly one finish message, and nothing arriving after it even once the queue is drained.
  EXPECT_EQ(sink.lateMessages, 0);
  EXPECT_EQ(sink.finishedCount, 1);
  result.progress = sink.progress;
  result.finished = sink.finished;
  result.success = sink.success;
  result.reason = sink.failure.reason;
  result.text = sink.text;
  result.launchTarget = sink.launchTarget;
  return result;
}

std::vector<std::wstring> ListFolder(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry = {};
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

std::map<std::wstring, std::string> ReadTree(const std::wstring& folder) {
  std::map<std::wstring, std::string> files;
  ReadTreeInto(folder, L"", files);
  return files;
}

void WriteTextFile(const std::wstring& path, const std::string& text) {
  EXPECT_TRUE(testsupport::WriteFileBytes(path, text)) << testing::PrintToString(path);
}

std::vector<Progress> SuccessSequence() {
  return {{5, L"Preparing"}, {20, L"Extracting"}, {50, L"Installing"}, {80, L"Finishing"}, {100, L"Complete"}};
}

}  // namespace enginetest
