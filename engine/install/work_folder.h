#pragma once
// The private folder of one installation attempt inside the temporary folder, and
// the files in it that the installer will run or unpack.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "app/handles.h"

namespace tarvendo {

constexpr wchar_t kTempPrefix[] = L"tarvendo_";
// The setup program's log, inside the attempt folder.
constexpr wchar_t kSetupLogName[] = L"setup.log";

// The access list of an attempt folder, as SDDL. Protected ("P"), so nothing is
// inherited from %TEMP%: elevated, only SYSTEM and Administrators get in; otherwise
// SYSTEM, the user, and Administrators (who can take any file anyway, and whose
// account runs a setup elevated over the shoulder of a standard user).
std::wstring AttemptFolderSddl(bool elevated, std::wstring_view userSid);

// The process id in an attempt folder's name "tarvendo_<pid>_<tick>_<n>"; 0 when the
// name is not of that form.
DWORD AttemptFolderOwner(std::wstring_view name);

// %TEMP% with its trailing backslash; empty when it cannot be read.
std::wstring TempFolder();

// Creates "<temp>\tarvendo_<pid>_<tick>_<n>\" (with the trailing backslash) with the
// access list above, a name no other attempt or process uses. Empty on failure.
std::wstring CreateAttemptFolder(bool elevated);

// Deletes a folder and everything below it, by handle: every folder on the way stays
// open and cannot be renamed meanwhile, and a link (junction, symbolic link) is
// removed itself, never followed. True when everything went.
bool RemoveFolderTree(const std::wstring& folder);

// Removes the attempt folders in `tempFolder` whose owning process is gone (killed
// installers). A running installer's folder is never touched. Returns how many went.
int RemoveStaleAttemptFolders(const std::wstring& tempFolder);

// Writes `size` bytes to a new file at `path`; false unless every byte was written.
bool WriteWholeFile(const std::wstring& path, const void* data, size_t size);

// A file held open for reading while the installer still needs it: nobody can write,
// delete or rename it, yet programs can run it and read it.
class HeldFile {
 public:
  bool held() const { return static_cast<bool>(handle_); }
  HANDLE handle() const { return handle_.get(); }
  const std::wstring& path() const { return path_; }
  uint64_t size() const;
  // Ends the hold, so that the file can be deleted.
  void Release() { handle_.reset(); }

 private:
  friend bool HoldFile(const std::wstring& path, HeldFile& held);
  UniqueHandle handle_;
  std::wstring path_;
};

// Holds an existing plain file (no link, no folder).
bool HoldFile(const std::wstring& path, HeldFile& held);

// Writes a new file (never through one already there), holds it, and reads it back
// through the hold: what is held is exactly what was written.
bool WriteHeldFile(const std::wstring& path, const void* data, size_t size, HeldFile& held);

// Owns an attempt folder: created with its protected access list, kept from being
// renamed while it lives, and removed with all its contents when the holder goes.
class AttemptFolder {
 public:
  AttemptFolder();  // elevation read from the process token
  explicit AttemptFolder(bool elevated);
  ~AttemptFolder();
  AttemptFolder(const AttemptFolder&) = delete;
  AttemptFolder& operator=(const AttemptFolder&) = delete;
  bool ok() const { return !path_.empty(); }
  const std::wstring& path() const { return path_; }
  std::wstring logFile() const { return path_ + kSetupLogName; }
  // Removes the folder now (every hold inside must have ended); the holder is then empty.
  void Remove();

 private:
  std::wstring path_;
  UniqueHandle pin_;
};

}  // namespace tarvendo
