#pragma once
// Checks that a picture will decode (PNG, JPEG, BMP or ICO) by walking its
// structure, and splits .ico files into the images of an icon group.
#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

namespace tarvendo::pack {

// Empty when the bytes are a whole PNG, JPEG, BMP or ICO picture; else why not.
std::string PictureProblem(const Bytes& bytes);

struct IconImage {
  uint8_t width = 0, height = 0, colorCount = 0;
  uint16_t planes = 0, bitCount = 0;
  Bytes data;  // PNG or DIB bytes of this size
};

// The images of an .ico file; false with `error` when it is not one.
bool ParseIcoFile(const Bytes& bytes, std::vector<IconImage>& images, std::string& error);

// RT_GROUP_ICON bytes for `images` stored as RT_ICON resources with `ids`.
Bytes BuildIconGroup(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids);

// RT_ICON ids named by an RT_GROUP_ICON resource.
std::vector<uint16_t> IconGroupIds(const Bytes& group);

}  // namespace tarvendo::pack
