/*
 * Reads and writes 16- and 32-bit values lowest byte first, either in place through a raw pointer
 * or appended to a growing Bytes buffer, and rounds sizes up to a multiple.
 */
#pragma once
// Little-endian field access and alignment, as the PE format stores its numbers.
#include <cstdint>
#include <cstring>
#include <vector>

namespace tarvendo::pack {

using Bytes = std::vector<uint8_t>;

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// Takes a 32-bit value but stores only its low 16 bits; higher bits are dropped.
inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Append16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Append32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// For example, value 1000 with alignment 512 gives (1000 + 511) / 512 * 512 = 1024; an alignment
// of 0 returns the value unchanged instead of dividing by zero.
inline uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  if (alignment == 0) return value;
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace tarvendo::pack
