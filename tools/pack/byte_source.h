#pragma once
// Where the bytes of one resource come from: a small buffer made by the tool, or a
// range of an input file. Large inputs stay on disk and are streamed when written,
// so memory does not grow with the payload.
#include <cstdint>
#include <filesystem>

#include "bytes.h"

namespace tarvendo::pack {

struct ByteSource {
  Bytes bytes;                  // used when `file` is empty
  std::filesystem::path file;
  uint64_t offset = 0;
  uint64_t length = 0;

  uint64_t size() const { return file.empty() ? bytes.size() : length; }
};

inline ByteSource FromBytes(Bytes bytes) {
  ByteSource source;
  source.bytes = std::move(bytes);
  return source;
}

inline ByteSource FromFileRange(const std::filesystem::path& file, uint64_t offset, uint64_t length) {
  ByteSource source;
  source.file = file;
  source.offset = offset;
  source.length = length;
  return source;
}

}  // namespace tarvendo::pack
