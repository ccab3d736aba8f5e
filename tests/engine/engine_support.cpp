#include "tests/engine/engine_support.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/work_folder.h"

namespace enginetest {

namespace {

std::wstring Widen(const char* text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(length > 0 ? length - 1 : 0, L'\0');
  if (length > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  return wide;
}

// Wine maps the Unix root to drive Z:.
std::wstring UnixToWindows(const char* unixPath) {
  std::wstring path = L"Z:" + Widen(unixPath);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

std::wstring ExeDir() {
  wchar_t buffer[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  PathRemoveFileSpecW(buffer);
  return buffer;
}

std::wstring EnvironmentValue(const wchar_t* name) {
  wchar_t buffer[32768] = {};
  DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
  return length ? std::wstring(buffer, length) : std::wstring();
}

std::atomic<int> areaCounter{0};
constexpr wchar_t kSinkClass[] = L"TarvendoEngineTestSink";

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

void PrintTo(const Progress& progress, std::ostream* out) {
  *out << "(" << progress.percent << ", " << testing::PrintToString(progress.key) << ")";
}

std::wstring FixturesDir() { return UnixToWindows(TARVENDO_FIXTURES_DIR); }
std::wstring StagedPayloadDir() { return FixturesDir() + L"\\payload_stage"; }
#ifdef TARVENDO_OTHER_PAYLOAD_DIR
std::wstring OtherPayloadDir() { return UnixToWindows(TARVENDO_OTHER_PAYLOAD_DIR); }
#endif
std::wstring SearchPathExtractorDir() { return ExeDir() + L"\\bin7z"; }

FixtureModule::FixtureModule(const std::wstring& name) {
  const std::wstring path = ExeDir() + L"\\" + name + L".dll";
  module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  EXPECT_NE(module_, nullptr) << "cannot load fixture module " << testing::PrintToString(path);
}

FixtureModule::~FixtureModule() {
  if (module_) FreeLibrary(module_);
}

TestArea::TestArea() : savedTemp_(EnvironmentValue(L"TEMP")), savedTmp_(EnvironmentValue(L"TMP")) {
  wchar_t base[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, base);
  root_ = std::wstring(base) + L"engine_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
          std::to_wstring(areaCounter++);
  tarvendo::RemoveFolderTree(root_);
  EXPECT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
  EXPECT_TRUE(CreateDirectoryW(temp().c_str(), nullptr));
  SetEnvironmentVariableW(L"TEMP", temp().c_str());
  SetEnvironmentVariableW(L"TMP", temp().c_str());
  wchar_t seen[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, seen);
  EXPECT_EQ(std::wstring(seen), temp() + L"\\") << "GetTempPathW does not follow this process's TMP/TEMP";
}

TestArea::~TestArea() {
  SetEnvironmentVariableW(L"TEMP", savedTemp_.empty() ? nullptr : savedTemp_.c_str());
  SetEnvironmentVariableW(L"TMP", savedTmp_.empty() ? nullptr : savedTmp_.c_str());
  tarvendo::RemoveFolderTree(root_);
}

MessageSink::MessageSink() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kSinkClass;
  RegisterClassW(&wc);  // fails harmlessly once registered
  window_ = CreateWindowExW(0, kSinkClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  EXPECT_NE(window_, nullptr);
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MessageSink::~MessageSink() {
  if (window_) DestroyWindow(window_);
  // Anything still queued for this window carries a heap string: take it over.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, tarvendo::WM_INSTALL_PROGRESS, tarvendo::WM_INSTALL_FINISHED, PM_REMOVE)) {
    tarvendo::TakeMessageText(msg.lParam);
  }
}

LRESULT CALLBACK MessageSink::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* sink = reinterpret_cast<MessageSink*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (sink && (message == tarvendo::WM_INSTALL_PROGRESS || message == tarvendo::WM_INSTALL_FINISHED)) {
    std::wstring text = tarvendo::TakeMessageText(lParam);
    if (sink->finished) ++sink->lateMessages;
    if (message == tarvendo::WM_INSTALL_PROGRESS) {
      sink->progress.push_back({static_cast<int>(wParam), std::move(text)});
    } else {
      ++sink->finishedCount;
      sink->finished = true;
      sink->success = wParam == 1;
      sink->text = std::move(text);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool PumpUntilFinished(const std::vector<MessageSink*>& sinks, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    bool all = true;
    for (MessageSink* sink : sinks) all = all && sink->finished;
    if (all) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 200)),
                              QS_ALLINPUT);
  }
}

AttemptResult RunEmbeddedAttempt(const tarvendo::InstallerConfig& config, HMODULE module,
                                 const std::wstring& installDir, const std::wstring& tempFolder) {
  AttemptResult result;
  MessageSink sink;
  {
    tarvendo::InstallerConfig settings = config;
    settings.defaultDir = installDir;
    tarvendo::InstallJob job(settings, sink.hwnd());
    job.installDir = installDir;
    job.resourceModule = module;
    job.worker = std::thread([&job] { tarvendo::RunEmbeddedInstall(job); });
    EXPECT_TRUE(PumpUntilFinished({&sink})) << "no finish message before the deadline";
    result.tempAtFinish = ListFolder(tempFolder);
  }
  result.tempAfterJob = ListFolder(tempFolder);
  // Anything posted after the finish message would be queued by now: the worker has been joined.
  MSG msg;
  while (PeekMessageW(&msg, sink.hwnd(), 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(sink.lateMessages, 0);
  EXPECT_EQ(sink.finishedCount, 1);
  result.progress = sink.progress;
  result.finished = sink.finished;
  result.success = sink.success;
  result.text = sink.text;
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

std::string ReadFileBytes(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteTextFile(const std::wstring& path, const std::string& text) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary);
  out << text;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<Progress> SuccessSequence() {
  return {{5, L"Preparing"}, {20, L"Extracting"}, {50, L"Installing"}, {80, L"Finishing"}, {100, L"Complete"}};
}

}  // namespace enginetest
