#include "engine/download/verify.h"

#include <bcrypt.h>

#include <memory>
#include <new>

#include "app/handles.h"

namespace tarvendo {

namespace {

constexpr DWORD kHashReadBytes = 1 << 20;
constexpr std::wstring_view kPlainHttp = L"http://";

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}


}  // namespace

bool ParseSha256(std::wstring_view text, Sha256Digest& digest) {
  // Exactly two hex digits per byte, either case; e.g. "a3" gives high 10, low 3, byte 0xa3.
  if (text.size() != digest.size() * 2) return false;
  for (size_t i = 0; i < digest.size(); ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    digest[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

bool HashFile(HANDLE file, Sha256Digest& digest) {
  UniqueAlgorithm algorithm;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return false;
  UniqueHash hash;
  if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm.get(), hash.put(), nullptr, 0, nullptr, 0, 0))) return false;
  LARGE_INTEGER start = {};
  // Rewinds first, so the caller's file position does not matter; the position is left at the end
  // of the file.
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kHashReadBytes]);
  if (!buffer) return false;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer.get(), kHashReadBytes, &read, nullptr)) return false;
    // A read of zero bytes is the end of the file; an earlier ReadFile failure returns false
    // without a digest.
    if (read == 0) break;
    if (!BCRYPT_SUCCESS(BCryptHashData(hash.get(), buffer.get(), read, 0))) return false;
  }
  return BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0));
}

bool FileMatchesSha256(HANDLE file, const Sha256Digest& expected) {
  Sha256Digest actual = {};
  return HashFile(file, actual) && actual == expected;
}

bool DownloadUrlAllowed(std::wstring_view url, bool hasSha256) {
  if (hasSha256) return true;
  // Text shorter than the prefix cannot start with it, so it is allowed.
  if (url.size() < kPlainHttp.size()) return true;
  return _wcsnicmp(url.data(), kPlainHttp.data(), kPlainHttp.size()) != 0;
}

}  // namespace tarvendo
