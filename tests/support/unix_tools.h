#pragma once
// The Unix side of Wine, for fixtures Windows calls cannot make under Wine: a symbolic
// link (the stand-in for a junction) and mode bits (what Wine builds access lists from).
#include <string>
#include <vector>

namespace testsupport {

// The Unix path Wine maps a Windows path to; empty outside Wine.
std::string UnixPathOf(const std::wstring& windowsPath);

// Makes `link` a Unix symbolic link to `target` (both Windows paths). True once the
// link is there. Wine lists a link to a folder as a reparse point, a link to a file as
// a plain file.
bool MakeUnixSymlink(const std::wstring& link, const std::wstring& target);

// Removes a link itself (Windows calls cannot under Wine), never what it points to.
bool RemoveUnixLink(const std::wstring& link);

// The links one test made, removed when it ends, before its folder is: a test folder
// left with links in it could not be removed, and the next test of the same process id
// would find it there.
class UnixLinks {
 public:
  UnixLinks() = default;
  ~UnixLinks();
  UnixLinks(const UnixLinks&) = delete;
  UnixLinks& operator=(const UnixLinks&) = delete;
  bool Make(const std::wstring& link, const std::wstring& target);

 private:
  std::vector<std::wstring> links_;
};

// chmod `mode` (octal text, e.g. "777") on a Windows path. True when chmod succeeded.
bool SetUnixMode(const std::wstring& path, const std::string& mode);

}  // namespace testsupport
