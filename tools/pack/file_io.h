#pragma once
// Files, processes and paths for the packer; the only place that differs between
// the Linux and the Windows build.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvendo::pack {

// UTF-8 text of a path for messages, and a path from UTF-8 text (arguments).
std::string PathText(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(const std::string& text);

// A file opened for reading or writing, closed when the holder goes away.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool OpenRead(const std::filesystem::path& path, std::string& error);
  bool OpenWrite(const std::filesystem::path& path, std::string& error);  // creates or truncates
  bool IsOpen() const { return file_ != nullptr; }

  bool Seek(uint64_t offset);
  bool ReadAt(uint64_t offset, void* data, size_t size);  // exactly `size` bytes or false
  bool Read(void* data, size_t size);
  bool Write(const void* data, size_t size);
  bool Size(uint64_t& size);
  // Flushes to the disk, so that a rename after it never exposes an incomplete file.
  bool Sync();
  bool Close();

 private:
  std::FILE* file_ = nullptr;
};

// Text of the last failed C library call.
std::string LastErrorText();

// Moves `from` over `to` in one step, replacing an existing `to`.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

// Runs a program with its output on the console; returns its exit code, or -1 with
// `error` set when it could not be started.
// With `output` set, the program's standard output goes to that file instead.
// With `input` set, the program reads it on its standard input (a secret stays
// off its command line that way).
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args, std::string& error,
               const std::filesystem::path& output = {}, const std::string* input = nullptr);

// Runs a command line through the system's shell (/bin/sh -c, or cmd.exe /c);
// returns its exit code, or -1 with `error` set when the shell could not start.
int RunShellCommand(const std::string& command, std::string& error);

// Quotes `text` as one word for the system's shell. `insideQuote` is the quote
// character the text is placed inside already, or 0.
std::string ShellQuote(const std::string& text, char insideQuote);

// The running executable's own path.
std::filesystem::path ExecutablePath();

// A program found on PATH, or an empty path.
std::filesystem::path FindOnPath(const std::string& name);

// Removes these files if the process is interrupted (Ctrl+C, termination).
void DeleteOnInterrupt(const std::filesystem::path& first, const std::filesystem::path& second = {});
// Removes this folder and everything in it if the process is interrupted.
void DeleteFolderOnInterrupt(const std::filesystem::path& folder);
void ClearDeleteOnInterrupt();

}  // namespace tarvendo::pack
