#pragma once
// Reading the installer stub and writing it back with a new resource section.
// Covers what our stub needs (PE32+; PE32 headers are read the same way): the resource
// section replaced in place or appended, a base-relocation section behind it moved
// along, sizes, data directories and checksum fixed, any signature dropped.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bytes.h"
#include "resources.h"

namespace tarvendo::pack {

// Windows does not load an executable image of 2 GB or more.
constexpr uint64_t kMaxImageBytes = 0x80000000ull;

// One section header, as stored in the section table.
struct Section {
  // Field offsets inside the 40-byte header.
  static constexpr size_t kName = 0, kVirtualSize = 8, kVirtualAddress = 12, kSizeOfRawData = 16,
                          kPointerToRawData = 20, kCharacteristics = 36;

  uint8_t header[40];
  std::string Name() const;
  uint32_t VirtualSize() const { return Get32(header + kVirtualSize); }
  uint32_t VirtualAddress() const { return Get32(header + kVirtualAddress); }
  uint32_t SizeOfRawData() const { return Get32(header + kSizeOfRawData); }
  uint32_t PointerToRawData() const { return Get32(header + kPointerToRawData); }
  uint32_t Characteristics() const { return Get32(header + kCharacteristics); }
  // The larger of the two sizes: how far the section reaches in memory.
  uint32_t Extent() const { return VirtualSize() > SizeOfRawData() ? VirtualSize() : SizeOfRawData(); }

  void SetVirtualSize(uint32_t value) { Put32(header + kVirtualSize, value); }
  void SetVirtualAddress(uint32_t value) { Put32(header + kVirtualAddress, value); }
  void SetSizeOfRawData(uint32_t value) { Put32(header + kSizeOfRawData, value); }
  void SetPointerToRawData(uint32_t value) { Put32(header + kPointerToRawData, value); }
  void SetCharacteristics(uint32_t value) { Put32(header + kCharacteristics, value); }
};

struct PeImage {
  std::filesystem::path path;
  uint64_t fileSize = 0;
  Bytes headers;  // the first SizeOfHeaders bytes
  uint32_t coffOffset = 0;
  uint32_t optionalOffset = 0;
  uint32_t sectionTableOffset = 0;
  bool pe32plus = false;
  uint32_t dataDirectoryOffset = 0;
  uint32_t dataDirectoryCount = 0;
  std::vector<Section> sections;
  int resourceSection = -1;  // index into `sections`, -1 when the stub has none
  ResourceList resources;

  uint32_t Optional32(uint32_t field) const { return Get32(headers.data() + optionalOffset + field); }
  uint32_t DirectoryRva(uint32_t index) const;
  uint32_t DirectorySize(uint32_t index) const;
};

bool ReadPeImage(const std::filesystem::path& path, PeImage& image, std::string& error);

struct OutputPiece {
  uint64_t offset;
  ByteSource source;
};

struct OutputPlan {
  std::vector<OutputPiece> pieces;  // ascending, non-overlapping; gaps are zeros
  uint64_t fileSize = 0;
  uint64_t imageSize = 0;
  uint32_t checksumOffset = 0;
  uint64_t droppedTrailingBytes = 0;  // signature or other data after the last section
};

// Plans the output: the stub's sections with `resources` as its resource section.
// `resources` must outlive the plan's use.
bool PlanOutput(const PeImage& image, const ResourceList& resources, OutputPlan& plan, std::string& error);

// Writes the planned bytes to `path` and sets the checksum.
bool WriteOutput(const OutputPlan& plan, const std::filesystem::path& path, std::string& error);

// The PE checksum over a whole file (for tests and checks of existing files).
uint32_t FinishChecksum(uint64_t partialSum, uint64_t fileSize);
uint64_t AddToChecksum(uint64_t sum, const uint8_t* data, size_t size);

}  // namespace tarvendo::pack
