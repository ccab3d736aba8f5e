#pragma once
// The private folder of one installation attempt inside the temporary folder.
#include <string>

namespace tarvendo {

constexpr wchar_t kTempPrefix[] = L"tarvendo_";

// Creates "<temp>\tarvendo_<pid>_<tick>_<n>\" (with the trailing backslash), a name
// no other attempt or process uses. Empty when no folder could be created.
std::wstring CreateAttemptFolder();

// Deletes a folder and everything below it. Links inside are removed, never followed.
bool RemoveFolderTree(const std::wstring& folder);

// Writes `size` bytes to a new file at `path`; false unless every byte was written.
bool WriteWholeFile(const std::wstring& path, const void* data, size_t size);

// Owns an attempt folder: removed with all its contents when the holder goes.
class AttemptFolder {
 public:
  AttemptFolder() : path_(CreateAttemptFolder()) {}
  ~AttemptFolder() {
    if (!path_.empty()) RemoveFolderTree(path_);
  }
  AttemptFolder(const AttemptFolder&) = delete;
  AttemptFolder& operator=(const AttemptFolder&) = delete;
  bool ok() const { return !path_.empty(); }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

}  // namespace tarvendo
