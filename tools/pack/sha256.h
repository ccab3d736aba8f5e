#pragma once
// SHA-256 (FIPS 180-4) in standard C++, so that the packer can fill in the hash
// of the file a stub installer downloads on any machine it runs on.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tarvendo::pack {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  std::array<uint8_t, 32> Finish();  // the object is spent afterwards

 private:
  void Block(const uint8_t* block);
  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> pending_{};
  size_t pendingSize_ = 0;
  uint64_t totalBytes_ = 0;
};

// Lower-case hexadecimal of a digest.
std::string HexOf(const std::array<uint8_t, 32>& digest);

// The SHA-256 of a whole file as 64 lower-case hex digits; false with `error` when unreadable.
bool FileSha256(const std::filesystem::path& path, std::string& hex, std::string& error);

// 64 hexadecimal digits in any letter case, nothing else.
bool IsSha256Text(const std::string& text);

}  // namespace tarvendo::pack
