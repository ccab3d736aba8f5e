#pragma once
// The Unix side of Wine, for fixtures Windows calls cannot make under Wine: a symbolic
// link (the stand-in for a junction) and mode bits (what Wine builds access lists from).
#include <string>

namespace testsupport {

// The Unix path Wine maps a Windows path to; empty outside Wine.
std::string UnixPathOf(const std::wstring& windowsPath);

// Makes `link` a Unix symbolic link to `target` (both Windows paths). True once the
// parent's listing shows `link` as a reparse point.
bool MakeUnixSymlink(const std::wstring& link, const std::wstring& target);

// chmod `mode` (octal text, e.g. "777") on a Windows path. True when chmod exited.
bool SetUnixMode(const std::wstring& path, const std::string& mode);

}  // namespace testsupport
