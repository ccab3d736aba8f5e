#pragma once
// Proof that a downloaded file is the one the vendor published: its SHA-256,
// computed through a handle that keeps everybody else from changing it.
#include <windows.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace tarvendo {

using Sha256Digest = std::array<uint8_t, 32>;

// 64 hexadecimal digits in any letter case, nothing else.
bool ParseSha256(std::wstring_view text, Sha256Digest& digest);

// The SHA-256 of everything in `file` from its first byte (BCrypt).
bool HashFile(HANDLE file, Sha256Digest& digest);

// True when `file` holds exactly the bytes whose SHA-256 is `expected`.
bool FileMatchesSha256(HANDLE file, const Sha256Digest& expected);

// A download URL the installer may fetch: plain http only when a hash vouches for the bytes.
bool DownloadUrlAllowed(std::wstring_view url, bool hasSha256);

}  // namespace tarvendo
