/*
 * Wraps a C stdio stream with 64-bit seeks, size queries and flush-to-disk, and adds the process
 * and path helpers the packer needs on both Windows and POSIX. Paths cross the std::string
 * boundary as UTF-8 through PathText and PathFromUtf8. RunProgram starts a child and waits for it,
 * optionally sending its stdout to a file and feeding it a string on stdin; RunShellCommand runs a
 * command line through the platform shell. DeleteOnInterrupt and DeleteFolderOnInterrupt copy
 * paths into fixed global buffers that a console handler or signal handler reads on Ctrl+C or
 * termination. ClearDeleteOnInterrupt empties them once the outputs are complete and should be
 * kept.
 */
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

// Going through u8string makes the result UTF-8 on every platform, independent of the current
// locale.
std::string PathText(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Reads errno, so it must run right after the failing C call, before anything else can change
// errno.
std::string LastErrorText() { return std::strerror(errno); }

// Close sets file_ to null, so a File closed explicitly is not closed a second time here.
File::~File() {
  if (file_) std::fclose(file_);
}

namespace {

// Binary mode keeps bytes unchanged; on Windows the wide-character open lets non-ASCII paths
// through.
std::FILE* OpenFile(const std::filesystem::path& path, bool write) {
#ifdef _WIN32
  return _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
  return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

}  // namespace

// On failure `error` is filled and false returned; on success `error` is left untouched.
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

// The 64-bit seek functions let offsets past 2 GiB work where plain fseek takes a long.
bool File::Seek(uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file_, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// A short read, including one that hits end of file, counts as failure; the number of bytes read
// is not reported.
bool File::Read(void* data, size_t size) { return std::fread(data, 1, size, file_) == size; }

bool File::ReadAt(uint64_t offset, void* data, size_t size) { return Seek(offset) && Read(data, size); }

bool File::Write(const void* data, size_t size) { return std::fwrite(data, 1, size, file_) == size; }

// Leaves the position at the end of the file, so a caller must Seek before the next Read.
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

// fflush only hands data to the OS; the commit or fsync then pushes it to the disk, so the file
// survives a crash before it is renamed into place.
bool File::Sync() {
  if (std::fflush(file_) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(file_)) == 0;
#else
  return fsync(fileno(file_)) == 0;
#endif
}

// fclose can report a deferred write error, so its result is returned; closing a File that is not
// open succeeds.
bool File::Close() {
  if (!file_) return true;
  bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

#ifdef _WIN32

namespace {

// Falls back to "error N" when the system has no text for the code, and strips the CR/LF that
// system messages end with.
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
  // A non-empty argument without space, tab or quote passes as is; an empty one becomes "" so it
  // still counts as one argument.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  // Backslashes are counted and held back: before a quote they are doubled and one more escapes
  // the quote; before any other character they stay literal.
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
  // Trailing backslashes are doubled because the closing quote follows; "C:\my dir\" becomes
  // "C:\my dir\\" in quotes.
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// Fixed-size buffers let the interrupt handler read paths without allocating; an empty first
// character means nothing to delete.
wchar_t g_cleanup[2][MAX_PATH * 2];
wchar_t g_cleanupFolder[MAX_PATH * 2];

BOOL WINAPI OnConsoleControl(DWORD) {
  for (auto& path : g_cleanup) {
    if (path[0]) DeleteFileW(path);
  }
  // The console handler runs on a thread of its own, so a full tree removal is safe here.
  if (g_cleanupFolder[0]) {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(g_cleanupFolder), ec);
  }
  return FALSE;  // let the default handler end the process
}

// Waits for a started process and returns its exit code.
int WaitAndClose(PROCESS_INFORMATION& process) {
  // If the exit code cannot be read, the preset value 1 is returned.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace

// Replaces an existing target, and write-through makes the move durable before the call returns.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  error = "cannot rename " + PathText(from) + " to " + PathText(to) + ": " + Narrow(SystemErrorMessage(GetLastError()));
  return false;
}

// Returns the child's exit code, or -1 with `error` set when a file, pipe or the process cannot be
// created.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args, std::string& error,
               const std::filesystem::path& output, const std::string* input) {
  std::wstring commandLine = QuoteArgument(program.wstring());
  for (const std::string& arg : args) commandLine += L" " + QuoteArgument(PathFromUtf8(arg).wstring());
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE outputFile = INVALID_HANDLE_VALUE;
  HANDLE inputRead = nullptr, inputWrite = nullptr;
  auto closeAll = [&] {
    if (outputFile != INVALID_HANDLE_VALUE) CloseHandle(outputFile);
    if (inputRead) CloseHandle(inputRead);
    if (inputWrite) CloseHandle(inputWrite);
    outputFile = INVALID_HANDLE_VALUE;
    inputRead = inputWrite = nullptr;
  };
  // With STARTF_USESTDHANDLES all three handles are taken from startup, so the ones not redirected
  // are copied from this process.
  if (!output.empty() || input) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  if (!output.empty()) {
    outputFile = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (outputFile == INVALID_HANDLE_VALUE) {
      error = "cannot create " + PathText(output) + ": " + Narrow(SystemErrorMessage(GetLastError()));
      return -1;
    }
    startup.hStdOutput = outputFile;
  }
  if (input) {
    // Only the child's end is inherited, so the child sees the end of the input.
    if (!CreatePipe(&inputRead, &inputWrite, &inherit, 0) || !SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0)) {
      error = "cannot create a pipe: " + Narrow(SystemErrorMessage(GetLastError()));
      closeAll();
      return -1;
    }
    startup.hStdInput = inputRead;
  }
  PROCESS_INFORMATION process = {};
  // Handle inheritance is on so the child receives the output file and the pipe's read end.
  BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &process);
  // Saved at once because the CloseHandle calls below may overwrite the last error.
  DWORD startError = GetLastError();
  // The parent drops its copies of the child's ends, so once the child exits nobody holds them.
  if (outputFile != INVALID_HANDLE_VALUE) CloseHandle(outputFile);
  outputFile = INVALID_HANDLE_VALUE;
  if (inputRead) CloseHandle(inputRead);
  inputRead = nullptr;
  if (!started) {
    error = "cannot start " + PathText(program) + ": " + Narrow(SystemErrorMessage(startError));
    closeAll();
    return -1;
  }
  if (input) {
    DWORD written = 0;
    WriteFile(inputWrite, input->data(), static_cast<DWORD>(input->size()), &written, nullptr);
    // Closing the write end gives the child end of input.
    CloseHandle(inputWrite);
    inputWrite = nullptr;
  }
  return WaitAndClose(process);
}

// Uses ComSpec when it fits the buffer, else cmd.exe; /d skips the shell's registry AutoRun
// commands.
int RunShellCommand(const std::string& command, std::string& error) {
  wchar_t shell[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"ComSpec", shell, MAX_PATH);
  std::wstring program = length && length < MAX_PATH ? std::wstring(shell, length) : L"cmd.exe";
  // "/s /c" with the whole command in one pair of quotes keeps cmd from touching
  // the quotes inside it.
  std::wstring commandLine = L"\"" + program + L"\" /d /s /c \"" + PathFromUtf8(command).wstring() + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    error = "cannot start " + Narrow(program) + ": " + Narrow(SystemErrorMessage(GetLastError()));
    return -1;
  }
  return WaitAndClose(process);
}

// A non-zero insideQuote means the caller has already opened a quote, so the text is inserted
// bare.
std::string ShellQuote(const std::string& text, char insideQuote) {
  // Windows file names hold no double quote, so the text needs no escaping.
  return insideQuote ? text : "\"" + text + "\"";
}

// 32768 wide characters covers the longest extended-length path; the buffer is then cut to the
// returned length.
std::filesystem::path ExecutablePath() {
  std::wstring buffer(32768, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(length);
  return std::filesystem::path(buffer);
}

// SearchPathW appends .exe when the name has none; returns an empty path when nothing is found or
// the result does not fit.
std::filesystem::path FindOnPath(const std::string& name) {
  std::wstring wide = PathFromUtf8(name).wstring();
  wchar_t found[MAX_PATH * 2];
  DWORD length = SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH * 2, found, nullptr);
  if (length == 0 || length >= MAX_PATH * 2) return {};
  return std::filesystem::path(found);
}

// A path too long for its buffer is stored empty and is not deleted on interrupt.
void DeleteOnInterrupt(const std::filesystem::path& first, const std::filesystem::path& second) {
  const std::filesystem::path* paths[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    std::wstring text = paths[i]->wstring();
    if (text.size() >= MAX_PATH * 2) text.clear();
    wcscpy(g_cleanup[i], text.c_str());
  }
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void DeleteFolderOnInterrupt(const std::filesystem::path& folder) {
  std::wstring text = folder.wstring();
  if (text.size() >= MAX_PATH * 2) text.clear();
  wcscpy(g_cleanupFolder, text.c_str());
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

// Only the first characters are cleared; the handler stays installed but finds nothing to remove.
void ClearDeleteOnInterrupt() {
  g_cleanup[0][0] = 0;
  g_cleanup[1][0] = 0;
  g_cleanupFolder[0] = 0;
}

#else  // POSIX

namespace {

char g_cleanup[2][4096];
char g_cleanupFolder[4096];

// unlink is safe to call in a signal handler; restoring the default action and re-raising ends the
// process with the signal's own status.
extern "C" void OnSignal(int signal) {
  for (auto& path : g_cleanup) {
    if (path[0]) unlink(path);
  }
  // A tree walk is not safe inside a signal handler; a child "rm -rf" is
  // (fork and exec are), and it finishes after we are gone.
  if (g_cleanupFolder[0] && fork() == 0) {
    execl("/bin/rm", "rm", "-rf", "--", g_cleanupFolder, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

// Replaces an existing target; on one filesystem the swap is atomic.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  error = "cannot rename " + PathText(from) + " to " + PathText(to) + ": " + LastErrorText();
  return false;
}

// pointers refers into argv's strings, so argv must not change after they are taken; execv does no
// PATH search, so program must be a path.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args, std::string& error,
               const std::filesystem::path& output, const std::string* input) {
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  int inputPipe[2] = {-1, -1};
  if (input && pipe(inputPipe) != 0) {
    error = "cannot create a pipe: " + LastErrorText();
    return -1;
  }
  pid_t child = fork();
  if (child < 0) {
    error = "cannot start " + program.string() + ": " + LastErrorText();
    if (input) {
      close(inputPipe[0]);
      close(inputPipe[1]);
    }
    return -1;
  }
  // In the child any redirection failure exits with 127, which the parent reports as "cannot
  // start".
  if (child == 0) {
    if (!output.empty()) {
      int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(127);
      close(fd);
    }
    if (input) {
      if (dup2(inputPipe[0], STDIN_FILENO) < 0) _exit(127);
      close(inputPipe[0]);
      close(inputPipe[1]);
    }
    execv(program.c_str(), pointers.data());
    _exit(127);
  }
  if (input) {
    close(inputPipe[0]);
    // A child that never reads must not kill us with SIGPIPE.
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    // Retries writes interrupted by a signal, and stops on any other error or zero write, leaving
    // the rest unsent.
    while (done < input->size()) {
      ssize_t n = write(inputPipe[1], input->data() + done, input->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(inputPipe[1]);
    // The earlier SIGPIPE action is restored so the change stays local to this call.
    std::signal(SIGPIPE, previous);
  }
  int status = 0;
  // Retried on EINTR so a signal arriving during the wait does not lose the child.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      error = "lost " + program.string() + ": " + LastErrorText();
      return -1;
    }
  }
  // A child that itself exits with 127 is also reported as "cannot start", though its code is
  // still returned.
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 127) error = "cannot start " + program.string();
    return WEXITSTATUS(status);
  }
  error = program.string() + " ended by a signal";
  // Mirrors the shell convention: a child killed by signal 9 returns 128 + 9 = 137.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

int RunShellCommand(const std::string& command, std::string& error) {
  return RunProgram("/bin/sh", {"-c", command}, error);
}

// Inside double quotes, ", \, $ and ` keep special meaning and get a backslash; otherwise "it's"
// becomes 'it'\''s'.
std::string ShellQuote(const std::string& text, char insideQuote) {
  std::string quoted;
  if (insideQuote == '"') {
    for (char c : text) {
      if (c == '"' || c == '\\' || c == '$' || c == '`') quoted += '\\';
      quoted += c;
    }
    return quoted;
  }
  // Inside single quotes only a single quote needs care: close, escape, reopen.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return insideQuote == '\'' ? quoted : "'" + quoted + "'";
}

// Linux-specific: resolves /proc/self/exe and returns an empty path if it cannot be read.
std::filesystem::path ExecutablePath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self;
}

// Empty PATH entries are skipped; the loop runs while start <= size so the last entry is tried,
// and start = size + 1 ends it.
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

// memcpy copies the terminator too; the handler is installed for SIGINT, SIGTERM and SIGHUP.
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

void DeleteFolderOnInterrupt(const std::filesystem::path& folder) {
  std::string text = folder.string();
  if (text.size() >= sizeof(g_cleanupFolder)) text.clear();
  std::memcpy(g_cleanupFolder, text.c_str(), text.size() + 1);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGHUP, OnSignal);
}

void ClearDeleteOnInterrupt() {
  g_cleanup[0][0] = 0;
  g_cleanup[1][0] = 0;
  g_cleanupFolder[0] = 0;
}

#endif

}  // namespace tarvendo::pack
