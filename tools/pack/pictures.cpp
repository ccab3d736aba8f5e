/*
 * Checks that a picture is whole by walking its chunks, segments or headers, without decoding any
 * pixels. PictureProblem picks a checker from the leading bytes and returns an empty string when
 * the file passes. ParseIcoFile splits an .ico directory into IconImage entries and checks each
 * image as a PNG or a bitmap. BuildIconGroup writes those entries back in group-resource form,
 * with resource ids in place of file offsets, and IconGroupIds reads those ids back.
 */
#include "pictures.h"

#include <cstring>

namespace tarvendo::pack {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kIconDirSize = 6;
constexpr size_t kIconDirEntrySize = 16;
constexpr size_t kGroupEntrySize = 14;

// PNG and JPEG store their numbers big-endian, so they are read with these helpers rather than
// Get16 and Get32.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

bool IsPng(const Bytes& b) { return b.size() >= 8 && std::memcmp(b.data(), kPngSignature, 8) == 0; }

// The walk starts after the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, the
// data and a 4-byte CRC, so 12 + length bytes in all; the CRC is not checked.
std::string PngProblem(const Bytes& b) {
  size_t at = 8;
  bool first = true, sawData = false;
  while (at + 12 <= b.size()) {
    uint32_t length = Be32(&b[at]);
    std::string type(reinterpret_cast<const char*>(&b[at + 4]), 4);
    // The loop condition keeps this subtraction from wrapping. Example: in a 100-byte file with a
    // chunk at 8 of length 90, the limit is 100 - 8 - 12 = 80, so the chunk is rejected.
    if (length > b.size() - at - 12) return "PNG chunk " + type + " runs past the end of the file";
    if (first) {
      if (type != "IHDR" || length != 13) return "PNG does not start with its header chunk";
      // In IHDR, the width and height are the first two 4-byte fields of the chunk data.
      if (Be32(&b[at + 8]) == 0 || Be32(&b[at + 12]) == 0) return "PNG has a zero width or height";
      first = false;
    }
    if (type == "IDAT") sawData = true;
    // Success is reported only at IEND and only after at least one IDAT chunk; bytes after IEND
    // are not looked at.
    if (type == "IEND") return sawData ? "" : "PNG has no image data";
    at += 12 + length;
  }
  return "PNG is truncated (no end chunk)";
}

// The walk starts after the 2-byte start marker. Each segment is 0xFF, a marker byte and a 2-byte
// length that counts itself but not the marker.
std::string JpegProblem(const Bytes& b) {
  size_t at = 2;
  bool sawFrame = false;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return "JPEG segment marker missing";
    uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // TEM and the RST0 to RST7 markers have no length field, so only the two marker bytes are
    // skipped.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    size_t length = Be16(&b[at + 2]);
    if (length < 2 || at + 2 + length > b.size()) return "JPEG segment runs past the end of the file";
    // These are the SOF0 to SOF15 frame headers; C4, C8 and CC are other segments that fall inside
    // that range.
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // After the length comes a precision byte at at+4, then the height at at+5 and the width at
      // at+7.
      if (length < 8 || Be16(&b[at + 5]) == 0 || Be16(&b[at + 7]) == 0) return "JPEG has a zero width or height";
      sawFrame = true;
    }
    // After the start of scan there are no more length-prefixed segments, so the rest is searched
    // for the FF D9 end marker.
    if (marker == 0xDA) {
      if (!sawFrame) return "JPEG has no frame header";
      for (size_t i = at + 2 + length; i + 1 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xD9) return "";
      }
      return "JPEG is truncated (no end marker)";
    }
    at += 2 + length;
  }
  return "JPEG is truncated";
}

// 26 bytes cover the 14-byte file header, the info-header size and 8 bytes of width and height.
std::string BmpProblem(const Bytes& b) {
  if (b.size() < 26) return "BMP is truncated";
  uint32_t pixels = Get32(&b[10]);
  uint32_t header = Get32(&b[14]);
  if (header < 12 || 14 + uint64_t(header) > b.size()) return "BMP header is damaged";
  // A 12-byte core header has 16-bit sides at 18 and 20; longer headers have 32-bit sides at 18
  // and 22. A negative 32-bit height still counts as nonzero here.
  bool zero = header == 12 ? (Get16(&b[18]) == 0 || Get16(&b[20]) == 0) : (Get32(&b[18]) == 0 || Get32(&b[22]) == 0);
  if (zero) return "BMP has a zero width or height";
  if (pixels >= b.size()) return "BMP pixel data lies past the end of the file";
  return "";
}

// The first two 16-bit fields are a reserved zero and the type 1; the image count follows at byte
// 4.
bool IsIco(const Bytes& b) { return b.size() >= kIconDirSize && Get16(&b[0]) == 0 && Get16(&b[2]) == 1; }

}  // namespace

std::string PictureProblem(const Bytes& bytes) {
  if (IsPng(bytes)) return PngProblem(bytes);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return JpegProblem(bytes);
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return BmpProblem(bytes);
  if (IsIco(bytes)) {
    std::vector<IconImage> images;
    std::string error;
    return ParseIcoFile(bytes, images, error) ? "" : error;
  }
  return "not a PNG, JPEG, BMP or ICO picture";
}

// images is cleared first. If a later image fails, it still holds the images read before the
// failing one.
bool ParseIcoFile(const Bytes& b, std::vector<IconImage>& images, std::string& error) {
  images.clear();
  if (!IsIco(b)) {
    error = "not an .ico file";
    return false;
  }
  size_t count = Get16(&b[4]);
  // The directory is 6 bytes plus 16 per image, and all of it must lie inside the file.
  if (count == 0 || kIconDirSize + count * kIconDirEntrySize > b.size()) {
    error = count == 0 ? "the .ico file holds no image" : "the .ico file is truncated";
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = &b[kIconDirSize + i * kIconDirEntrySize];
    uint32_t size = Get32(e + 8), offset = Get32(e + 12);
    // The sum is taken in 64 bits so that a large offset cannot wrap past the size check. The
    // minimum of 8 bytes covers the PNG signature and the 4-byte header size read below.
    if (size < 8 || uint64_t(offset) + size > b.size()) {
      error = "image " + std::to_string(i + 1) + " of the .ico file lies outside the file";
      return false;
    }
    IconImage image;
    image.data.assign(b.begin() + offset, b.begin() + offset + size);
    bool png = IsPng(image.data);
    // A bitmap image must begin with the 40-byte info-header size; a PNG image must pass the full
    // PNG walk.
    if (png ? !PngProblem(image.data).empty() : Get32(image.data.data()) != 40) {
      error = "image " + std::to_string(i + 1) + " of the .ico file is neither PNG nor a bitmap";
      return false;
    }
    image.width = e[0];
    image.height = e[1];
    image.colorCount = e[2];
    image.planes = Get16(e + 4);
    image.bitCount = Get16(e + 6);
    images.push_back(std::move(image));
  }
  return true;
}

// The layout is the .ico layout, except that each entry is 14 bytes and ends in a 16-bit resource
// id where the .ico has a 32-bit file offset. ids must have at least as many elements as images.
Bytes BuildIconGroup(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids) {
  Bytes group;
  Append16(group, 0);
  Append16(group, 1);
  Append16(group, static_cast<uint32_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    const IconImage& image = images[i];
    group.push_back(image.width);
    group.push_back(image.height);
    group.push_back(image.colorCount);
    group.push_back(0);
    Append16(group, image.planes);
    Append16(group, image.bitCount);
    Append32(group, static_cast<uint32_t>(image.data.size()));
    Append16(group, ids[i]);
  }
  return group;
}

// Too short a buffer gives an empty list. Entries past the end of the bytes are left out, so a
// count larger than the data yields fewer ids.
std::vector<uint16_t> IconGroupIds(const Bytes& group) {
  std::vector<uint16_t> ids;
  if (group.size() < kIconDirSize) return ids;
  size_t count = Get16(&group[4]);
  for (size_t i = 0; i < count && kIconDirSize + (i + 1) * kGroupEntrySize <= group.size(); ++i) {
    // The id is the last field of each 14-byte entry, at byte 12.
    ids.push_back(Get16(&group[kIconDirSize + i * kGroupEntrySize + 12]));
  }
  return ids;
}

}  // namespace tarvendo::pack
