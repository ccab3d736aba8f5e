/*
 * Reads a Windows PE executable's headers, section table and resource tree into a PeImage, then
 * plans and writes a copy of it whose resources are replaced. ReadPeImage validates the headers
 * step by step and walks the resource directory with ResourceReader, recording each leaf as a
 * ResourceEntry. PlanOutput runs the Planner steps in a fixed order to build an OutputPlan: pieces
 * placed at file offsets, covering the unchanged prefix, the moved .reloc section, the new
 * resource section and the rewritten headers. WriteOutput streams those pieces in offset order
 * through ChecksumWriter, fills gaps with zeros, then patches the PE checksum at
 * plan.checksumOffset.
 */
#include "pe_image.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "file_io.h"

namespace tarvendo::pack {
namespace {

// PE optional-header magic values, 0x10B for PE32 and 0x20B for PE32+.
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
// Data directory indexes as laid out by the PE format: 2 resources, 4 certificate table, 5 base
// relocations; at most 16 directories are read.
constexpr uint32_t kDirSecurity = 4;
constexpr uint32_t kDirResource = 2;
constexpr uint32_t kDirBaseReloc = 5;
constexpr uint32_t kMaxDirectories = 16;
// Optional-header fields at the same place in PE32 and PE32+.
constexpr uint32_t kOptSizeOfInitializedData = 8;
constexpr uint32_t kOptSectionAlignment = 32;
constexpr uint32_t kOptFileAlignment = 36;
constexpr uint32_t kOptSizeOfImage = 56;
constexpr uint32_t kOptSizeOfHeaders = 60;
constexpr uint32_t kOptCheckSum = 64;
// Section flags for initialized, readable data; given to a newly created .rsrc section.
constexpr uint32_t kScnInitializedData = 0x00000040;
constexpr uint32_t kScnMemRead = 0x40000000;
// Size of one entry in the section table.
constexpr size_t kSectionHeaderSize = 40;
// Caps the ReadDirectory calls in one walk, so a looping or huge resource tree ends with an error
// instead of recursing without end.
constexpr size_t kMaxResourceDirectories = 20000;
// 4 MiB buffer for ChecksumWriter; being even, it keeps every full flush at an even offset.
constexpr size_t kCopyChunk = 4u << 20;

// Walks the three-level resource tree (type, name, language) recursively from baseRva, appending
// one ResourceEntry per leaf to out; on failure it leaves a message in error and returns false.
// directories counts ReadDirectory calls across the whole walk.
struct ResourceReader {
  const PeImage& image;
  File& file;
  uint32_t baseRva;
  ResourceList& out;
  std::string& error;
  size_t directories = 0;

  // File offset of [rva, rva + size) when it lies in the raw data of one section.
  bool Locate(uint32_t rva, uint64_t size, uint64_t& offset) {
    for (const Section& s : image.sections) {
      uint64_t start = s.VirtualAddress();
      // Only raw data counts, because a range in the virtual tail has no bytes in the file.
      // Example: a section at RVA 0x3000 with 0x200 raw bytes rejects rva 0x31F0 with size 0x20,
      // since 0x1F0 + 0x20 = 0x210 exceeds 0x200.
      if (rva < start || rva - start + size > s.SizeOfRawData()) continue;
      offset = s.PointerToRawData() + (rva - start);
      return true;
    }
    error = "resource data outside the file's sections";
    return false;
  }

  bool ReadRva(uint32_t rva, void* data, size_t size) {
    uint64_t offset = 0;
    if (!Locate(rva, size, offset)) return false;
    if (!file.ReadAt(offset, data, size)) {
      error = "cannot read the resource section";
      return false;
    }
    return true;
  }

  // A clear high bit means a numeric ID, and at level 2 (language) the field is always taken as an
  // ID. Otherwise the low 31 bits are an offset from the resource root to a 16-bit character count
  // followed by that many UTF-16 units.
  bool ReadName(uint32_t field, int level, ResourceName& name) {
    if (!(field & 0x80000000u) || level == 2) {
      name = IdName(field & 0xFFFFu);
      return true;
    }
    uint8_t lengthBytes[2];
    uint32_t at = baseRva + (field & 0x7FFFFFFFu);
    if (!ReadRva(at, lengthBytes, 2)) return false;
    size_t length = Get16(lengthBytes);
    // The count is in UTF-16 units, so the buffer is twice as many bytes; a zero count reads
    // nothing.
    Bytes text(length * 2);
    if (length && !ReadRva(at + 2, text.data(), text.size())) return false;
    name.id = 0;
    name.text.clear();
    for (size_t i = 0; i < length; ++i) name.text.push_back(static_cast<char16_t>(Get16(&text[2 * i])));
    // An empty string name becomes ID 0 instead of an empty text name.
    if (name.text.empty()) name = IdName(0);
    return true;
  }

  // offset is relative to the resource root. Level 0 keys are types, level 1 names and level 2
  // languages; type and name pass the keys from above down so each leaf knows all three.
  bool ReadDirectory(uint32_t offset, int level, ResourceName type, ResourceName name) {
    if (++directories > kMaxResourceDirectories) {
      error = "the resource directory is damaged (too many directories)";
      return false;
    }
    uint8_t header[16];
    if (!ReadRva(baseRva + offset, header, sizeof(header))) return false;
    // Header bytes 12 and 14 count the named and the ID entries; both groups of 8-byte entries
    // follow the header back to back and are read as one block. Example: 2 named and 3 ID entries
    // give 40 bytes read from offset + 16.
    size_t count = size_t(Get16(header + 12)) + Get16(header + 14);
    Bytes entries(count * 8);
    if (count && !ReadRva(baseRva + offset + 16, entries.data(), entries.size())) return false;
    for (size_t i = 0; i < count; ++i) {
      uint32_t nameField = Get32(&entries[i * 8]);
      uint32_t dataField = Get32(&entries[i * 8 + 4]);
      ResourceName key;
      if (!ReadName(nameField, level, key)) return false;
      bool subdirectory = (dataField & 0x80000000u) != 0;
      // Levels 0 and 1 must lead to subdirectories and level 2 to data leaves; any other shape is
      // rejected, which also bounds the recursion at three levels.
      if (subdirectory != (level < 2)) {
        error = "the resource directory is damaged (unexpected depth)";
        return false;
      }
      if (subdirectory) {
        bool ok = level == 0 ? ReadDirectory(dataField & 0x7FFFFFFFu, 1, key, {})
                             : ReadDirectory(dataField & 0x7FFFFFFFu, 2, type, key);
        if (!ok) return false;
        continue;
      }
      uint8_t leaf[16];
      // A leaf is 16 bytes: data RVA, size and code page, then a field not read here. Its data RVA
      // is absolute, unlike dataField, which is relative to the root.
      if (!ReadRva(baseRva + dataField, leaf, sizeof(leaf))) return false;
      uint64_t dataOffset = 0;
      if (!Locate(Get32(leaf), Get32(leaf + 4), dataOffset)) return false;
      ResourceEntry entry;
      entry.type = type;
      entry.name = name;
      // At level 2 the key was read as an ID, so its id is the language.
      entry.language = static_cast<uint16_t>(key.id);
      entry.codePage = Get32(leaf + 8);
      // The data is given to FromFileRange as the image path plus the file offset Locate found
      // inside one section's raw data.
      entry.data = FromFileRange(image.path, dataOffset, Get32(leaf + 4));
      out.push_back(std::move(entry));
    }
    return true;
  }
};

// Stores text in error and returns false, so callers can write return Fail(...).
bool Fail(std::string& error, const std::string& text) {
  error = text;
  return false;
}

}  // namespace

// The first 8 header bytes are the name, NUL-padded but unterminated when exactly 8 long, so
// strnlen stops at 8.
std::string Section::Name() const {
  const char* name = reinterpret_cast<const char*>(header);
  return std::string(name, strnlen(name, 8));
}

// Each directory entry is 8 bytes, RVA then size, read from the cached headers; an index past the
// count reads as 0, the same as an absent directory.
uint32_t PeImage::DirectoryRva(uint32_t index) const {
  if (index >= dataDirectoryCount) return 0;
  return Get32(headers.data() + dataDirectoryOffset + 8 * index);
}

uint32_t PeImage::DirectorySize(uint32_t index) const {
  if (index >= dataDirectoryCount) return 0;
  return Get32(headers.data() + dataDirectoryOffset + 8 * index + 4);
}

// Resets image first, then checks in order: MZ header, PE signature at the offset stored at 0x3C,
// COFF header, optional-header magic and size, SizeOfHeaders. Only after that are the headers
// loaded whole; every later header read uses that copy. Each failure message names the file.
bool ReadPeImage(const std::filesystem::path& path, PeImage& image, std::string& error) {
  image = {};
  image.path = path;
  File file;
  if (!file.OpenRead(path, error)) return false;
  if (!file.Size(image.fileSize)) return Fail(error, "cannot read " + PathText(path));
  const std::string what = PathText(path);
  uint8_t dos[64];
  if (image.fileSize < sizeof(dos) || !file.ReadAt(0, dos, sizeof(dos)) || dos[0] != 'M' || dos[1] != 'Z') {
    return Fail(error, what + " is not a Windows executable (no MZ header)");
  }
  uint32_t peOffset = Get32(dos + 0x3C);
  uint8_t coff[24];
  if (uint64_t(peOffset) + sizeof(coff) > image.fileSize || !file.ReadAt(peOffset, coff, sizeof(coff)) ||
      std::memcmp(coff, "PE\0\0", 4) != 0) {
    return Fail(error, what + " is not a Windows executable (no PE header)");
  }
  // The COFF header follows the 4-byte signature, and the optional header follows the 20-byte COFF
  // header, hence 4 + 20 = 24.
  image.coffOffset = peOffset + 4;
  image.optionalOffset = peOffset + 24;
  // Within the COFF header, NumberOfSections is at byte 2 and SizeOfOptionalHeader at byte 16.
  const uint32_t sectionCount = Get16(coff + 4 + 2);
  const uint32_t optionalSize = Get16(coff + 4 + 16);
  uint8_t magic[2];
  if (!file.ReadAt(image.optionalOffset, magic, 2)) return Fail(error, what + " is truncated");
  if (Get16(magic) != kMagicPe32 && Get16(magic) != kMagicPe32Plus) {
    return Fail(error, what + " has an unknown optional header");
  }
  image.pe32plus = Get16(magic) == kMagicPe32Plus;
  // 96 and 112 are the fixed fields in front of the data directory array in PE32 and PE32+.
  const uint32_t minimumOptional = image.pe32plus ? 112 : 96;
  if (optionalSize < minimumOptional) return Fail(error, what + " has a short optional header");
  uint8_t sizeOfHeadersBytes[4];
  if (!file.ReadAt(image.optionalOffset + kOptSizeOfHeaders, sizeOfHeadersBytes, 4)) {
    return Fail(error, what + " is truncated");
  }
  const uint32_t sizeOfHeaders = Get32(sizeOfHeadersBytes);
  image.sectionTableOffset = image.optionalOffset + optionalSize;
  // SizeOfHeaders must fit the file, stay at most 64 MiB and hold the whole section table, so
  // later reads from headers stay inside the buffer.
  if (sizeOfHeaders > image.fileSize || sizeOfHeaders > (64u << 20) ||
      image.sectionTableOffset + uint64_t(sectionCount) * kSectionHeaderSize > sizeOfHeaders) {
    return Fail(error, what + " is truncated or damaged (headers)");
  }
  image.headers.resize(sizeOfHeaders);
  if (!file.ReadAt(0, image.headers.data(), sizeOfHeaders)) return Fail(error, what + " is truncated");

  image.dataDirectoryOffset = image.optionalOffset + (image.pe32plus ? 112 : 96);
  // The count is the least of NumberOfRvaAndSizes (at 92 or 108), 16 and what fits after the fixed
  // fields. Example: a PE32 optional header of 224 bytes holds (224 - 96) / 8 = 16 entries.
  image.dataDirectoryCount = std::min({image.Optional32(image.pe32plus ? 108 : 92), kMaxDirectories,
                                       (optionalSize - minimumOptional) / 8});
  if (sectionCount == 0) return Fail(error, what + " has no sections");
  for (uint32_t i = 0; i < sectionCount; ++i) {
    Section section;
    std::memcpy(section.header, image.headers.data() + image.sectionTableOffset + i * kSectionHeaderSize,
                kSectionHeaderSize);
    if (uint64_t(section.PointerToRawData()) + section.SizeOfRawData() > image.fileSize) {
      return Fail(error, what + " is truncated (section " + section.Name() + " ends past the end of the file)");
    }
    // Sections must rise in RVA, so every section from firstMoved onward lies behind the
    // resources.
    if (!image.sections.empty() && section.VirtualAddress() < image.sections.back().VirtualAddress()) {
      return Fail(error, what + " has its sections out of order");
    }
    image.sections.push_back(section);
  }
  // Zero alignments are rejected because the planner rounds offsets and addresses up to them.
  if (image.Optional32(kOptSectionAlignment) == 0 || image.Optional32(kOptFileAlignment) == 0) {
    return Fail(error, what + " has no section or file alignment");
  }

  const uint32_t resourceRva = image.DirectoryRva(kDirResource);
  if (resourceRva == 0) return true;
  // The resource section is one whose span, the larger of virtual and raw size, contains the
  // directory RVA; the loop does not stop, so the last matching section is taken.
  for (size_t i = 0; i < image.sections.size(); ++i) {
    const Section& s = image.sections[i];
    if (resourceRva >= s.VirtualAddress() && resourceRva - s.VirtualAddress() < std::max(s.VirtualSize(), s.SizeOfRawData())) {
      image.resourceSection = static_cast<int>(i);
    }
  }
  if (image.resourceSection < 0) return Fail(error, what + ": the resource directory lies outside every section");
  ResourceReader reader{image, file, resourceRva, image.resources, error};
  if (!reader.ReadDirectory(0, 0, {}, {})) {
    error = what + ": " + error;
    return false;
  }
  return true;
}

namespace {

// COFF file header fields, from the start of that header.
constexpr uint32_t kCoffNumberOfSections = 2;
constexpr uint32_t kCoffPointerToSymbolTable = 8;
constexpr uint32_t kCoffNumberOfSymbols = 12;

// True when rva lies in [VirtualAddress, VirtualAddress + extent); each caller chooses the extent.
bool Holds(const Section& s, uint32_t rva, uint32_t extent) {
  return rva >= s.VirtualAddress() && rva < s.VirtualAddress() + extent;
}

// The state shared by the steps of one plan.
struct Planner {
  // Members initialize in declaration order, so image is bound before the defaults below read it.
  // image, plan and error belong to the caller of PlanOutput.
  Planner(const PeImage& stub, OutputPlan& output, std::string& errorText) : image(stub), plan(output), error(errorText) {}

  const PeImage& image;
  OutputPlan& plan;
  std::string& error;
  uint32_t sectionAlignment = image.Optional32(kOptSectionAlignment);
  uint32_t fileAlignment = image.Optional32(kOptFileAlignment);
  // The first section that moves: the old resources, or none (the end).
  size_t firstMoved = image.resourceSection >= 0 ? static_cast<size_t>(image.resourceSection) : image.sections.size();
  // File offset where the bytes copied unchanged from the stub end.
  uint64_t prefixEnd = 0;      // bytes copied as they are
  std::vector<Section> table;  // the new section table
  // Working copy of the stub headers; the steps edit it, and FinishHeaders moves it into plan
  // piece 0.
  Bytes headers = image.headers;
  // nextRva and nextFile are the next free address and file offset for the sections placed from
  // here on.
  uint64_t nextRva = 0;
  uint64_t nextFile = 0;
  ResourceSectionLayout layout;

  bool IsOldResources(size_t i) const { return static_cast<int>(i) == image.resourceSection; }

  void SetDirectory(uint32_t index, uint32_t rva, uint32_t size) {
    Put32(headers.data() + image.dataDirectoryOffset + 8 * index, rva);
    Put32(headers.data() + image.dataDirectoryOffset + 8 * index + 4, size);
  }
  void SetOptional32(uint32_t field, uint32_t value) { Put32(headers.data() + image.optionalOffset + field, value); }
  uint8_t* Coff() { return headers.data() + image.coffOffset; }

  // Sections behind the old resources move up with them. Only a base-relocation
  // section may do so safely: nothing but its data directory points into it.
  bool CheckMovedSections() {
    const auto& sections = image.sections;
    const uint32_t relocRva = image.DirectoryRva(kDirBaseReloc);
    for (size_t i = firstMoved; i < sections.size(); ++i) {
      const Section& s = sections[i];
      if (IsOldResources(i)) continue;
      // Any section behind the resources must be .reloc and must hold the base-relocation
      // directory; otherwise the layout is refused.
      if (s.Name() != ".reloc" || !Holds(s, relocRva, std::max(s.VirtualSize(), 1u))) {
        return Fail(error, "unsupported stub layout: section " + s.Name() + " follows the resource section");
      }
    }
    for (uint32_t d = 0; d < image.dataDirectoryCount; ++d) {
      // The certificate entry holds a file offset rather than an RVA and is cleared later; the
      // resource and relocation entries are rewritten. Any other directory inside a moved section
      // would keep a stale address.
      if (d == kDirSecurity || d == kDirResource || d == kDirBaseReloc || image.DirectoryRva(d) == 0) continue;
      for (size_t i = firstMoved; i < sections.size(); ++i) {
        if (Holds(sections[i], image.DirectoryRva(d), sections[i].Extent())) {
          return Fail(error, "unsupported stub layout: data directory " + std::to_string(d) + " lies in section " +
                                 sections[i].Name());
        }
      }
    }
    return true;
  }

  // Everything in front of the first moved section is copied as it is; what lies
  // behind the last section (a signature) is dropped.
  bool FindCopiedPrefix() {
    const auto& sections = image.sections;
    // rawEnd is the end of the last raw data in the file, at least the header size.
    uint64_t rawEnd = image.headers.size();
    for (const Section& s : sections) rawEnd = std::max<uint64_t>(rawEnd, uint64_t(s.PointerToRawData()) + s.SizeOfRawData());
    prefixEnd = rawEnd;
    // prefixEnd shrinks to the earliest raw start of any moved section that has raw data.
    for (size_t i = firstMoved; i < sections.size(); ++i) {
      if (sections[i].SizeOfRawData()) prefixEnd = std::min<uint64_t>(prefixEnd, sections[i].PointerToRawData());
    }
    // A kept section whose raw data runs past prefixEnd would be cut off or overwritten, so it is
    // refused.
    for (size_t i = 0; i < firstMoved; ++i) {
      const Section& s = sections[i];
      if (s.SizeOfRawData() && uint64_t(s.PointerToRawData()) + s.SizeOfRawData() > prefixEnd) {
        return Fail(error, "unsupported stub layout: section " + s.Name() + " is stored behind the resources");
      }
    }
    prefixEnd = std::max<uint64_t>(prefixEnd, image.headers.size());
    // Bytes after the last raw data, such as an appended signature, are counted here and not
    // copied.
    plan.droppedTrailingBytes = image.fileSize > rawEnd ? image.fileSize - rawEnd : 0;
    return true;
  }

  // The new table keeps the sections in front, the moved ones and one resource section.
  bool CheckRoomForSectionTable() {
    const auto& sections = image.sections;
    const size_t kept = firstMoved;
    // The old resource section is replaced, not moved, so it is left out of the moved count.
    const size_t moved = sections.size() - firstMoved - (image.resourceSection >= 0 ? 1 : 0);
    // Plus one for the resource section. Example: 4 kept and 1 .reloc give 6 headers, 240 bytes
    // past sectionTableOffset.
    const uint64_t tableEnd = image.sectionTableOffset + (kept + moved + 1) * kSectionHeaderSize;
    if (sections.empty() || tableEnd > image.headers.size() ||
        (sections[0].PointerToRawData() && tableEnd > sections[0].PointerToRawData())) {
      return Fail(error, "unsupported stub layout: no room for another section header");
    }
    table.assign(sections.begin(), sections.begin() + static_cast<std::ptrdiff_t>(firstMoved));
    return true;
  }

  void CopyPrefix() {
    const Section& last = image.sections.back();
    // With old resources the new layout starts at their RVA; otherwise it starts after the last
    // section, aligned. Example: a last section at 0x5000 with extent 0x1234 and alignment 0x1000
    // gives 0x7000.
    nextRva = image.resourceSection >= 0 ? image.sections[image.resourceSection].VirtualAddress()
                                         : AlignUp(uint64_t(last.VirtualAddress()) + last.Extent(), sectionAlignment);
    nextFile = AlignUp(prefixEnd, fileAlignment);
    // Piece 0 is an empty placeholder that FinishHeaders replaces by index.
    plan.pieces.push_back({0, FromBytes({})});  // the headers, filled in last
    // The bytes between the headers and prefixEnd are copied from the stub file.
    if (prefixEnd > headers.size()) {
      plan.pieces.push_back({headers.size(), FromFileRange(image.path, headers.size(), prefixEnd - headers.size())});
    }
  }

  // The relocations move to where the resources began; their directory follows.
  void MoveTrailingSections() {
    const auto& sections = image.sections;
    for (size_t i = firstMoved; i < sections.size(); ++i) {
      if (IsOldResources(i)) continue;
      Section moved = sections[i];
      // Example: a .reloc section at 0x9000 moving to 0x8000 gives a delta of -0x1000 for the
      // directories inside it.
      const int64_t delta = int64_t(nextRva) - moved.VirtualAddress();
      for (uint32_t d = 0; d < image.dataDirectoryCount; ++d) {
        const uint32_t rva = image.DirectoryRva(d);
        // A directory starting in this section moves with it and keeps its size.
        if (d != kDirSecurity && Holds(moved, rva, std::max(moved.VirtualSize(), 1u))) {
          SetDirectory(d, static_cast<uint32_t>(rva + delta), image.DirectorySize(d));
        }
      }
      moved.SetVirtualAddress(static_cast<uint32_t>(nextRva));
      // A section without raw data takes no file space and keeps its old raw pointer.
      if (moved.SizeOfRawData()) {
        plan.pieces.push_back({nextFile, FromFileRange(image.path, moved.PointerToRawData(), moved.SizeOfRawData())});
        moved.SetPointerToRawData(static_cast<uint32_t>(nextFile));
        nextFile += AlignUp(moved.SizeOfRawData(), fileAlignment);
      }
      nextRva = AlignUp(nextRva + moved.Extent(), sectionAlignment);
      table.push_back(moved);
    }
  }

  // The new resources go last, in the old section header or a new ".rsrc".
  bool AppendResourceSection(const ResourceList& resources) {
    // The resources are laid out for the address nextRva. If layout fails without a message, or
    // nextRva is already too large, the size message is used.
    if (nextRva >= kMaxImageBytes || !LayoutResourceSection(resources, static_cast<uint32_t>(nextRva), layout, error)) {
      if (error.empty()) error = "the stub image is too large";
      return false;
    }
    Section rsrc = {};
    if (image.resourceSection >= 0) {
      // Reusing the old header keeps its name and characteristics; sizes and addresses are
      // overwritten below.
      rsrc = image.sections[image.resourceSection];
    } else {
      std::memcpy(rsrc.header + Section::kName, ".rsrc", 5);
      rsrc.SetCharacteristics(kScnInitializedData | kScnMemRead);
    }
    const uint64_t rsrcRaw = AlignUp(layout.size, fileAlignment);
    rsrc.SetVirtualSize(static_cast<uint32_t>(layout.size));
    rsrc.SetVirtualAddress(static_cast<uint32_t>(nextRva));
    // The 32-bit cap keeps the cast from wrapping; plans at or above kMaxImageBytes are refused
    // just below.
    rsrc.SetSizeOfRawData(static_cast<uint32_t>(std::min<uint64_t>(rsrcRaw, std::numeric_limits<uint32_t>::max())));
    rsrc.SetPointerToRawData(static_cast<uint32_t>(nextFile));
    table.push_back(rsrc);

    // The layout head goes at the section start, and each data piece at its offset inside the
    // section.
    plan.pieces.push_back({nextFile, FromBytes(layout.head)});
    for (const auto& piece : layout.data) plan.pieces.push_back({nextFile + piece.offset, *piece.source});
    // The file ends at the aligned raw end of the resources; imageSize is the aligned virtual end.
    plan.fileSize = nextFile + rsrcRaw;
    plan.imageSize = AlignUp(nextRva + layout.size, sectionAlignment);
    if (plan.imageSize >= kMaxImageBytes || plan.fileSize >= kMaxImageBytes) {
      return Fail(error, "the installer would be " + std::to_string(plan.fileSize >> 20) +
                             " MB; Windows does not load an executable of 2 GB or more");
    }
    return true;
  }

  // Section table, sizes, data directories, no signature, checksum zero until the
  // writer has summed the file.
  void FinishHeaders() {
    Put16(Coff() + kCoffNumberOfSections, static_cast<uint32_t>(table.size()));
    uint8_t* tableBytes = headers.data() + image.sectionTableOffset;
    // Clears as many slots as the larger of the old and new tables, so no stale header stays when
    // the table shrank.
    std::memset(tableBytes, 0, std::max(image.sections.size(), table.size()) * kSectionHeaderSize);
    for (size_t i = 0; i < table.size(); ++i) std::memcpy(tableBytes + i * kSectionHeaderSize, table[i].header, kSectionHeaderSize);
    SetOptional32(kOptSizeOfImage, static_cast<uint32_t>(plan.imageSize));
    // As the linker counts it: the file-aligned raw sizes of the initialized-data sections.
    uint64_t initialized = 0;
    for (const Section& s : table) {
      // Example: raw sizes of 0x1100 and 0x200 with file alignment 0x200 count as 0x1200 + 0x200 =
      // 0x1400.
      if (s.Characteristics() & kScnInitializedData) initialized += AlignUp(s.SizeOfRawData(), fileAlignment);
    }
    SetOptional32(kOptSizeOfInitializedData, static_cast<uint32_t>(std::min<uint64_t>(initialized, UINT32_MAX)));
    // The resource section is always the last table entry.
    SetDirectory(kDirResource, table.back().VirtualAddress(), static_cast<uint32_t>(layout.size));
    // The certificate entry is cleared because the trailing signature is not copied.
    if (image.dataDirectoryCount > kDirSecurity) SetDirectory(kDirSecurity, 0, 0);
    // A symbol table stored behind the sections is dropped with them.
    if (Get32(Coff() + kCoffPointerToSymbolTable) >= prefixEnd) {
      Put32(Coff() + kCoffPointerToSymbolTable, 0);
      Put32(Coff() + kCoffNumberOfSymbols, 0);
    }
    // The checksum field is summed as zero; WriteOutput patches it at this offset afterwards.
    plan.checksumOffset = image.optionalOffset + kOptCheckSum;
    SetOptional32(kOptCheckSum, 0);
    // headers is moved out here, so this step must come last.
    plan.pieces[0].source = FromBytes(std::move(headers));
  }
};

}  // namespace

// The checks run before anything is placed, so an unsupported stub fails early. The plan is reset
// first and may be left partly filled on failure.
bool PlanOutput(const PeImage& image, const ResourceList& resources, OutputPlan& plan, std::string& error) {
  plan = {};
  Planner planner(image, plan, error);
  if (!planner.CheckMovedSections() || !planner.FindCopiedPrefix() || !planner.CheckRoomForSectionTable()) return false;
  planner.CopyPrefix();
  planner.MoveTrailingSections();
  if (!planner.AppendResourceSection(resources)) return false;
  planner.FinishHeaders();
  return true;
}

// Words are copied in native byte order. A trailing odd byte is added on its own.
uint64_t AddToChecksum(uint64_t sum, const uint8_t* data, size_t size) {
  // The checksum is a 16-bit sum with end-around carry; 32-bit words add up to
  // the same value modulo 0xFFFF, so they are summed two words at a time.
  size_t i = 0;
  uint64_t local = 0;
  for (; i + 4 <= size; i += 4) {
    uint32_t word;
    std::memcpy(&word, data + i, 4);
    local += word;
  }
  for (; i + 2 <= size; i += 2) local += Get16(data + i);
  if (i < size) local += data[i];
  // Carries above bit 31 are folded back in; since 2^32 leaves a remainder of 1 modulo 0xFFFF, the
  // sum stays the same modulo 0xFFFF.
  sum += (local & 0xFFFFFFFFu) + (local >> 32);
  return (sum & 0xFFFFFFFFu) + (sum >> 32);
}

// Folds the sum to 16 bits with end-around carry, then adds the file length. Example: 0x12345
// folds to 0x2346.
uint32_t FinishChecksum(uint64_t sum, uint64_t fileSize) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + fileSize);
}

namespace {

// Buffers the output, sums it for the checksum as it goes, and writes it in
// large blocks. Flushes happen at even offsets, so words never straddle them.
class ChecksumWriter {
 public:
  explicit ChecksumWriter(File& file) : file_(file), buffer_(kCopyChunk) {}

  bool Append(const uint8_t* data, size_t size) {
    while (size) {
      size_t take = std::min(size, buffer_.size() - used_);
      std::memcpy(buffer_.data() + used_, data, take);
      used_ += take;
      data += take;
      size -= take;
      // The buffer is flushed whenever it is full, so every flush but the final one ends at an
      // even offset.
      if (used_ == buffer_.size() && !Flush()) return false;
    }
    return true;
  }

  bool AppendZeros(uint64_t size) {
    while (size) {
      size_t take = static_cast<size_t>(std::min<uint64_t>(size, buffer_.size() - used_));
      std::memset(buffer_.data() + used_, 0, take);
      used_ += take;
      size -= take;
      if (used_ == buffer_.size() && !Flush()) return false;
    }
    return true;
  }

  // Reads `size` bytes of `source` straight into the buffer.
  bool AppendFrom(File& source, uint64_t offset, uint64_t size) {
    // Reads go straight into the free part of the buffer, with no extra copy.
    if (!source.Seek(offset)) return false;
    while (size) {
      size_t take = static_cast<size_t>(std::min<uint64_t>(size, buffer_.size() - used_));
      if (!source.Read(buffer_.data() + used_, take)) return false;
      used_ += take;
      size -= take;
      if (used_ == buffer_.size() && !Flush()) return false;
    }
    return true;
  }

  // Sums the buffered bytes, then writes them; only the final flush may have an odd length.
  bool Flush() {
    sum_ = AddToChecksum(sum_, buffer_.data(), used_);
    bool ok = file_.Write(buffer_.data(), used_);
    written_ += used_;
    used_ = 0;
    return ok;
  }

  // Logical output offset, counting unflushed bytes.
  uint64_t position() const { return written_ + used_; }
  uint64_t sum() const { return sum_; }

 private:
  File& file_;
  Bytes buffer_;
  size_t used_ = 0;
  uint64_t written_ = 0;
  uint64_t sum_ = 0;
};

}  // namespace

// Pieces must come in rising offset order without overlap; gaps are filled with zeros. A source
// file stays open while consecutive pieces come from the same path.
bool WriteOutput(const OutputPlan& plan, const std::filesystem::path& path, std::string& error) {
  File out;
  if (!out.OpenWrite(path, error)) return false;
  ChecksumWriter writer(out);
  const std::string writeError = "cannot write " + PathText(path) + ": ";
  File source;
  std::filesystem::path sourcePath;
  for (const OutputPiece& piece : plan.pieces) {
    if (piece.offset < writer.position()) return Fail(error, "internal error: overlapping output pieces");
    if (!writer.AppendZeros(piece.offset - writer.position())) return Fail(error, writeError + LastErrorText());
    const ByteSource& bytes = piece.source;
    // An empty file path means the piece carries its own bytes.
    if (bytes.file.empty()) {
      if (!writer.Append(bytes.bytes.data(), bytes.bytes.size())) return Fail(error, writeError + LastErrorText());
      continue;
    }
    if (sourcePath != bytes.file) {
      source.Close();
      if (!source.OpenRead(bytes.file, error)) return false;
      sourcePath = bytes.file;
    }
    if (!writer.AppendFrom(source, bytes.offset, bytes.length)) {
      return Fail(error, "cannot copy from " + PathText(bytes.file) + " into " + PathText(path) + ": " + LastErrorText());
    }
  }
  // Zeros pad the output to the planned size, for example up to the aligned raw size of the
  // resources.
  if (plan.fileSize < writer.position()) return Fail(error, "internal error: output larger than planned");
  if (!writer.AppendZeros(plan.fileSize - writer.position()) || !writer.Flush()) {
    return Fail(error, writeError + LastErrorText());
  }
  uint8_t checksum[4];
  // Everything is summed before the checksum is written; the field was zero in the summed data.
  Put32(checksum, FinishChecksum(writer.sum(), plan.fileSize));
  // A failing Sync or Close also counts as a write failure.
  if (!out.Seek(plan.checksumOffset) || !out.Write(checksum, 4) || !out.Sync() || !out.Close()) {
    return Fail(error, writeError + LastErrorText());
  }
  return true;
}

}  // namespace tarvendo::pack
