#include "file_io.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tarvendo::pack {

std::string PathText(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string LastErrorText() { return std::strerror(errno); }

File::~File() {
  if (file_) std::fclose(file_);
}

namespace {

std::FILE* OpenFile(const std::filesystem::path& path, bool write) {
#ifdef _WIN32
  return _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
  return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

}  // namespace

bool File::OpenRead(const std::filesystem::path& path, std::string& error) {
  file_ = OpenFile(path, false);
  if (!file_) error = "cannot open " + PathText(path) + ": " + LastErrorText();
  return file_ != nullptr;
}

bool File::OpenWrite(const std::filesystem::path& path, std::string& error) {
  file_ = OpenFile(path, true);
  if (!file_) error = "cannot create " + PathText(path) + ": " + LastErrorText();
  // Our own buffer does the batching; the C library's would only copy twice.
  if (file_) std::setvbuf(file_, nullptr, _IONBF, 0);
  return file_ != nullptr;
}

bool File::Seek(uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file_, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool File::Read(void* data, size_t size) { return std::fread(data, 1, size, file_) == size; }

bool File::ReadAt(uint64_t offset, void* data, size_t size) { return Seek(offset) && Read(data, size); }

bool File::Write(const void* data, size_t size) { return std::fwrite(data, 1, size, file_) == size; }

bool File::Size(uint64_t& size) {
#ifdef _WIN32
  if (_fseeki64(file_, 0, SEEK_END) != 0) return false;
  __int64 end = _ftelli64(file_);
#else
  if (fseeko(file_, 0, SEEK_END) != 0) return false;
  off_t end = ftello(file_);
#endif
  if (end < 0) return false;
  size = static_cast<uint64_t>(end);
  return true;
}

bool File::Sync() {
  if (std::fflush(file_) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(file_)) == 0;
#else
  return fsync(fileno(file_)) == 0;
#endif
}

bool File::Close() {
  if (!file_) return true;
  bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

#ifdef _WIN32

namespace {

std::wstring SystemErrorMessage(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring result = text ? text : L"error " + std::to_wstring(code);
  if (text) LocalFree(text);
  while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r')) result.pop_back();
  return result;
}

std::string Narrow(const std::wstring& wide) { return PathText(std::filesystem::path(wide)); }

// One argument quoted the way CommandLineToArgvW and the C runtime split it again.
std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') quoted.append(backslashes * 2 + 1, L'\\');
    else quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

wchar_t g_cleanup[2][MAX_PATH * 2];

BOOL WINAPI OnConsoleControl(DWORD) {
  for (auto& path : g_cleanup) {
    if (path[0]) DeleteFileW(path);
  }
  return FALSE;  // let the default handler end the process
}

}  // namespace

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  error = "cannot rename " + PathText(from) + " to " + PathText(to) + ": " + Narrow(SystemErrorMessage(GetLastError()));
  return false;
}

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args, std::string& error,
               const std::filesystem::path& output) {
  std::wstring commandLine = QuoteArgument(program.wstring());
  for (const std::string& arg : args) commandLine += L" " + QuoteArgument(PathFromUtf8(arg).wstring());
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  HANDLE outputFile = INVALID_HANDLE_VALUE;
  if (!output.empty()) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    outputFile = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (outputFile == INVALID_HANDLE_VALUE) {
      error = "cannot create " + PathText(output) + ": " + Narrow(SystemErrorMessage(GetLastError()));
      return -1;
    }
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outputFile;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &process);
  DWORD startError = GetLastError();
  if (outputFile != INVALID_HANDLE_VALUE) CloseHandle(outputFile);
  if (!started) {
    error = "cannot start " + PathText(program) + ": " + Narrow(SystemErrorMessage(startError));
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

std::filesystem::path ExecutablePath() {
  std::wstring buffer(32768, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(length);
  return std::filesystem::path(buffer);
}

std::filesystem::path FindOnPath(const std::string& name) {
  std::wstring wide = PathFromUtf8(name).wstring();
  wchar_t found[MAX_PATH * 2];
  DWORD length = SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH * 2, found, nullptr);
  if (length == 0 || length >= MAX_PATH * 2) return {};
  return std::filesystem::path(found);
}

void DeleteOnInterrupt(const std::filesystem::path& first, const std::filesystem::path& second) {
  const std::filesystem::path* paths[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    std::wstring text = paths[i]->wstring();
    if (text.size() >= MAX_PATH * 2) text.clear();
    wcscpy(g_cleanup[i], text.c_str());
  }
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void ClearDeleteOnInterrupt() {
  g_cleanup[0][0] = 0;
  g_cleanup[1][0] = 0;
}

#else  // POSIX

namespace {

char g_cleanup[2][4096];

extern "C" void OnSignal(int signal) {
  for (auto& path : g_cleanup) {
    if (path[0]) unlink(path);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  error = "cannot rename " + PathText(from) + " to " + PathText(to) + ": " + LastErrorText();
  return false;
}

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args, std::string& error,
               const std::filesystem::path& output) {
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) {
    error = "cannot start " + program.string() + ": " + LastErrorText();
    return -1;
  }
  if (child == 0) {
    if (!output.empty()) {
      int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(127);
      close(fd);
    }
    execv(program.c_str(), pointers.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      error = "lost " + program.string() + ": " + LastErrorText();
      return -1;
    }
  }
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 127) error = "cannot start " + program.string();
    return WEXITSTATUS(status);
  }
  error = program.string() + " ended by a signal";
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self;
}

std::filesystem::path FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string list = path;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::filesystem::path candidate = std::filesystem::path(list.substr(start, end - start)) / name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

void DeleteOnInterrupt(const std::filesystem::path& first, const std::filesystem::path& second) {
  const std::filesystem::path* paths[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    std::string text = paths[i]->string();
    if (text.size() >= sizeof(g_cleanup[i])) text.clear();
    std::memcpy(g_cleanup[i], text.c_str(), text.size() + 1);
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGHUP, OnSignal);
}

void ClearDeleteOnInterrupt() {
  g_cleanup[0][0] = 0;
  g_cleanup[1][0] = 0;
}

#endif

}  // namespace tarvendo::pack
