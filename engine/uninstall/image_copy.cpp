/*
 * Writes a copy of a 64-bit Windows program in which given RCDATA resources are removed or
 * replaced. CopyImageWithRcData maps the source read-only, ReadHeaders checks the headers and
 * finds the resource section, TreeReader turns the resource directory into a type, name and
 * language tree whose leaves point into the mapping, and DropRcData and AddRcData edit that tree.
 * BuildImage then lays a new resource section out with LayOut and puts it behind the sections that
 * move up. The mapping and the added items' bytes must stay alive until BuildImage has copied
 * them, and the checksum is computed last.
 */
#include "engine/uninstall/image_copy.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "app/handles.h"
#include "app/text.h"

namespace tarvendo {
namespace {

// A damaged directory must not make the walk run away.
constexpr size_t kMaxResourceNodes = 20000;
// Bit 31 of a name field marks a text name; the lower bits are then the offset of its
// length-prefixed text from the root of the directory.
constexpr uint32_t kNameIsText = 0x80000000u;
// Bit 31 of a data field marks a subdirectory offset; without it the field points at a 16-byte
// data entry.
constexpr uint32_t kIsSubdirectory = 0x80000000u;
// Each resource's data starts on an 8-byte boundary within the new section.
constexpr uint32_t kDataAlignment = 8;
// Writes go out in pieces of at most 16 MiB (1 << 24 bytes).
constexpr DWORD kWriteChunk = 1u << 24;
// Windows loads no image of 2 GB or more; every size is checked against this before use.
constexpr uint64_t kMaxImageBytes = 0x80000000ull;
constexpr uint64_t kMaxSectionBytes = kMaxImageBytes - 1;
constexpr uint32_t kMaxFileAlignment = 0x10000;

struct ResourceKey {
  uint32_t id = 0;
  std::wstring text;  // a text name when not empty

  bool IsText() const { return !text.empty(); }
};

// Text names sort before numbers: the loader searches each directory that way.
bool KeyLess(const ResourceKey& a, const ResourceKey& b) {
  if (a.IsText() != b.IsText()) return a.IsText();
  // Text names compare by UTF-16 code unit and ids numerically; a text name sorts before any id,
  // whatever the id.
  return a.IsText() ? a.text < b.text : a.id < b.id;
}

// True only for a numeric key with that id; a text key never matches.
bool IsId(const ResourceKey& key, uint32_t id) { return !key.IsText() && key.id == id; }

struct Leaf {
  uint16_t language = 0;
  uint32_t codePage = 0;
  // Points into the mapped source image or into an added item's bytes; the leaf owns nothing.
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};
struct NameNode {
  ResourceKey name;
  std::vector<Leaf> leaves;
};
struct TypeNode {
  ResourceKey type;
  std::vector<NameNode> names;
};
using ResourceTree = std::vector<TypeNode>;

// Rounds up to a multiple: AlignUp(0x1234, 0x200) gives 0x1400.
uint32_t AlignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }
uint64_t AlignUp64(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

uint32_t Read32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

void Write32(uint8_t* p, uint32_t value) { std::memcpy(p, &value, 4); }
void Write16(uint8_t* p, uint16_t value) { std::memcpy(p, &value, 2); }

bool Fail(std::wstring& error, const wchar_t* text) {
  error = text;
  return false;
}

// The source file, mapped read-only, with its headers checked.
struct SourceImage {
  const uint8_t* base = nullptr;
  uint64_t size = 0;
  uint32_t ntOffset = 0;
  uint32_t tableOffset = 0;
  IMAGE_NT_HEADERS64 nt{};
  std::vector<IMAGE_SECTION_HEADER> sections;
  size_t resourceIndex = 0;

  // Written so that nothing overflows: the offset is checked first, then the length against what
  // remains; Holds(size, 0) is true.
  bool Holds(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }

  const IMAGE_DATA_DIRECTORY* Directory(uint32_t index) const {
    return index < nt.OptionalHeader.NumberOfRvaAndSizes ? &nt.OptionalHeader.DataDirectory[index] : nullptr;
  }

  // The bytes of [rva, rva + length) when they lie in one section's stored data.
  const uint8_t* At(uint32_t rva, uint64_t length) const {
    for (const IMAGE_SECTION_HEADER& s : sections) {
      // The subtraction follows the check that rva is not below the section, so it cannot wrap;
      // the range must fit in the section's stored bytes, not in its virtual size.
      if (rva < s.VirtualAddress || rva - s.VirtualAddress > s.SizeOfRawData ||
          length > s.SizeOfRawData - (rva - s.VirtualAddress)) {
        continue;
      }
      // The pointer lies in the file because ReadHeaders checked every section's stored range
      // against the file size.
      return base + s.PointerToRawData + (rva - s.VirtualAddress);
    }
    return nullptr;
  }
};

bool ReadHeaders(SourceImage& image, std::wstring& error) {
  IMAGE_DOS_HEADER dos;
  if (!image.Holds(0, sizeof(dos))) return Fail(error, L"not a Windows program (too short)");
  std::memcpy(&dos, image.base, sizeof(dos));
  // e_lfanew is signed; a negative value turns into a huge offset that Holds refuses.
  if (dos.e_magic != IMAGE_DOS_SIGNATURE || !image.Holds(static_cast<uint32_t>(dos.e_lfanew), sizeof(image.nt))) {
    return Fail(error, L"not a Windows program (no headers)");
  }
  image.ntOffset = static_cast<uint32_t>(dos.e_lfanew);
  std::memcpy(&image.nt, image.base + image.ntOffset, sizeof(image.nt));
  const IMAGE_OPTIONAL_HEADER64& optional = image.nt.OptionalHeader;
  // Only PE32+ images pass, and the optional header must be at least as large as the 64-bit
  // structure copied above.
  if (image.nt.Signature != IMAGE_NT_SIGNATURE || optional.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC ||
      image.nt.FileHeader.SizeOfOptionalHeader < sizeof(optional)) {
    return Fail(error, L"not a 64-bit Windows program");
  }
  // Alignments are powers of two, the file's no larger than the sections' (as the loader wants).
  const auto powerOfTwo = [](uint32_t value) { return value != 0 && (value & (value - 1)) == 0; };
  if (!powerOfTwo(optional.FileAlignment) || !powerOfTwo(optional.SectionAlignment) ||
      optional.FileAlignment > kMaxFileAlignment || optional.SectionAlignment < optional.FileAlignment ||
      optional.NumberOfRvaAndSizes > IMAGE_NUMBEROF_DIRECTORY_ENTRIES) {
    return Fail(error, L"damaged optional header");
  }
  // The section table follows the optional header at the size the file states, which may be larger
  // than the structure.
  image.tableOffset = image.ntOffset + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                      image.nt.FileHeader.SizeOfOptionalHeader;
  const size_t count = image.nt.FileHeader.NumberOfSections;
  const uint64_t tableSize = uint64_t(count) * sizeof(IMAGE_SECTION_HEADER);
  // The table must end within SizeOfHeaders and SizeOfHeaders within the file, so the prefix that
  // BuildImage copies always holds the table.
  if (count == 0 || !image.Holds(image.tableOffset, tableSize) || image.tableOffset + tableSize > optional.SizeOfHeaders ||
      !image.Holds(0, optional.SizeOfHeaders)) {
    return Fail(error, L"damaged section table");
  }
  image.sections.resize(count);
  std::memcpy(image.sections.data(), image.base + image.tableOffset, tableSize);
  for (const IMAGE_SECTION_HEADER& s : image.sections) {
    if (!image.Holds(s.PointerToRawData, s.SizeOfRawData)) return Fail(error, L"a section ends past the end of the file");
  }
  const IMAGE_DATA_DIRECTORY* resources = image.Directory(IMAGE_DIRECTORY_ENTRY_RESOURCE);
  if (!resources || resources->VirtualAddress == 0) return Fail(error, L"no resources");
  // The resource section is the first one whose larger of virtual and stored size covers the
  // directory's RVA.
  for (size_t i = 0; i < count; ++i) {
    const IMAGE_SECTION_HEADER& s = image.sections[i];
    const uint32_t extent = std::max<uint32_t>(s.Misc.VirtualSize, s.SizeOfRawData);
    if (resources->VirtualAddress >= s.VirtualAddress && resources->VirtualAddress - s.VirtualAddress < extent) {
      image.resourceIndex = i;
      return true;
    }
  }
  return Fail(error, L"the resource directory lies outside every section");
}

struct TreeReader {
  const SourceImage& image;
  uint32_t root;
  size_t nodes = 0;

  // The entries of the directory at `offset`: (name field, data field) pairs.
  bool Entries(uint32_t offset, std::vector<std::pair<uint32_t, uint32_t>>& out) {
    // Offsets inside the tree are relative to root, the RVA of the resource directory.
    const uint8_t* header = image.At(root + offset, sizeof(IMAGE_RESOURCE_DIRECTORY));
    if (!header) return false;
    IMAGE_RESOURCE_DIRECTORY directory;
    std::memcpy(&directory, header, sizeof(directory));
    const size_t count = size_t(directory.NumberOfNamedEntries) + directory.NumberOfIdEntries;
    // Every directory and entry read is added to one count for the whole walk, so cycles or huge
    // counts stop at kMaxResourceNodes.
    nodes += count + 1;
    const uint8_t* list = image.At(root + offset + sizeof(directory), count * 8);
    // With no entries the list is not needed; otherwise all count * 8 bytes must be readable.
    if (nodes > kMaxResourceNodes || (count && !list)) return false;
    out.clear();
    for (size_t i = 0; i < count; ++i) out.push_back({Read32(list + 8 * i), Read32(list + 8 * i + 4)});
    return true;
  }

  bool Key(uint32_t field, ResourceKey& key) {
    key = {};
    if (!(field & kNameIsText)) {
      key.id = field & 0xFFFF;
      return true;
    }
    const uint32_t at = root + (field & ~kNameIsText);
    const uint8_t* length = image.At(at, 2);
    if (!length) return false;
    // The length is in UTF-16 units, little-endian, followed by that many characters without a
    // terminator: a length of 4 needs 8 bytes after it.
    const size_t chars = length[0] | length[1] << 8;
    const uint8_t* text = image.At(at + 2, chars * 2);
    if (!text) return false;
    key.text.resize(chars);
    std::memcpy(key.text.data(), text, chars * 2);
    return true;
  }

  bool Read(ResourceTree& tree) {
    std::vector<std::pair<uint32_t, uint32_t>> types, names, languages;
    // Only the three levels the loader uses are read: types and names must be subdirectories, and
    // languages must be leaves.
    if (!Entries(0, types)) return false;
    // The `names` and `languages` vectors are reused, as Entries clears them first; the tree keeps
    // the file's order, which AddRcData's binary search takes to be the loader's order.
    for (auto [typeField, typeData] : types) {
      TypeNode type;
      if (!(typeData & kIsSubdirectory) || !Key(typeField, type.type) ||
          !Entries(typeData & ~kIsSubdirectory, names)) {
        return false;
      }
      for (auto [nameField, nameData] : names) {
        NameNode name;
        if (!(nameData & kIsSubdirectory) || !Key(nameField, name.name) ||
            !Entries(nameData & ~kIsSubdirectory, languages)) {
          return false;
        }
        for (auto [languageField, leafOffset] : languages) {
          // A data entry is 16 bytes: the data's RVA, its size, its code page and a reserved word.
          const uint8_t* entry = leafOffset & kIsSubdirectory ? nullptr : image.At(root + leafOffset, 16);
          if (!entry) return false;
          Leaf leaf{static_cast<uint16_t>(languageField), Read32(entry + 8), nullptr, Read32(entry + 4)};
          // The data RVA is absolute, not relative to root, and the whole size must lie in the
          // stored bytes of one section.
          leaf.data = image.At(Read32(entry), leaf.size);
          if (!leaf.data) return false;
          name.leaves.push_back(leaf);
        }
        type.names.push_back(std::move(name));
      }
      tree.push_back(std::move(type));
    }
    return true;
  }
};

// Removes every language of RCDATA `id`; answers the language of the first one, or neutral.
uint16_t DropRcData(ResourceTree& tree, uint16_t id) {
  // Example: RCDATA 101 stored in languages 0x409 and 0x407 answers 0x409 and removes both.
  uint16_t language = LANG_NEUTRAL;
  for (TypeNode& type : tree) {
    if (!IsId(type.type, reinterpret_cast<uintptr_t>(RT_RCDATA))) continue;
    for (auto name = type.names.begin(); name != type.names.end(); ++name) {
      if (!IsId(name->name, id)) continue;
      if (!name->leaves.empty()) language = name->leaves.front().language;
      type.names.erase(name);
      break;
    }
  }
  // Types left without names are removed, so no empty directory is laid out; this also drops types
  // that were empty when read.
  std::erase_if(tree, [](const TypeNode& type) { return type.names.empty(); });
  return language;
}

void AddRcData(ResourceTree& tree, const RcDataItem& item) {
  // Any old item with this id goes first; the new one takes over the old one's first language, or
  // neutral when there was none.
  const uint16_t language = DropRcData(tree, item.id);
  const ResourceKey typeKey{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(RT_RCDATA)), {}};
  // A binary search by KeyLess finds the RCDATA type or the sorted place to insert it.
  auto type = std::lower_bound(tree.begin(), tree.end(), typeKey,
                               [](const TypeNode& node, const ResourceKey& key) { return KeyLess(node.type, key); });
  if (type == tree.end() || !IsId(type->type, typeKey.id)) type = tree.insert(type, TypeNode{typeKey, {}});
  const ResourceKey nameKey{item.id, {}};
  auto name = std::lower_bound(type->names.begin(), type->names.end(), nameKey,
                               [](const NameNode& node, const ResourceKey& key) { return KeyLess(node.name, key); });
  // Code page 0; the data points at item.bytes, which must outlive LayOut.
  const Leaf leaf{language, 0, reinterpret_cast<const uint8_t*>(item.bytes.data()),
                  static_cast<uint32_t>(item.bytes.size())};
  type->names.insert(name, NameNode{nameKey, {leaf}});
}

// The resource section for `tree` when it starts at `sectionRva`: the directories
// first, then the texts of names, then the data entries, then the data. Every offset is
// counted in 64 bits: leaves of a crafted image may name the same large data many times.
// False when the section would not fit in an image.
bool LayOut(const ResourceTree& tree, uint32_t sectionRva, std::vector<uint8_t>& out) {
  // Example: one type with one name and one leaf gives directories at 0, 24 and 48 (16 bytes plus
  // 8 per entry), no texts, the data entry at 72 and the data at 88.
  auto directorySize = [](size_t entries) { return uint64_t(sizeof(IMAGE_RESOURCE_DIRECTORY)) + 8 * uint64_t(entries); };
  uint64_t offset = directorySize(tree.size());
  std::vector<uint64_t> typeDirs, nameDirs, texts;
  uint64_t leafCount = 0;
  for (const TypeNode& type : tree) {
    typeDirs.push_back(offset);
    offset += directorySize(type.names.size());
  }
  for (const TypeNode& type : tree) {
    for (const NameNode& name : type.names) {
      nameDirs.push_back(offset);
      offset += directorySize(name.leaves.size());
      leafCount += name.leaves.size();
    }
  }
  auto placeText = [&](const ResourceKey& key) {
    // An offset is recorded for every key, text or not, in the order nameField consumes them
    // later: each type, then its names.
    texts.push_back(offset);
    if (key.IsText()) offset += 2 + 2 * uint64_t(key.text.size());
  };
  for (const TypeNode& type : tree) {
    placeText(type.type);
    for (const NameNode& name : type.names) placeText(name.name);
  }
  // Data entries start on a 4-byte boundary, 16 bytes each, in the same leaf order as the writing
  // walk below.
  const uint64_t dataEntries = AlignUp64(offset, 4);
  offset = dataEntries + 16 * leafCount;
  std::vector<uint64_t> dataOffsets;
  for (const TypeNode& type : tree) {
    for (const NameNode& name : type.names) {
      for (const Leaf& leaf : name.leaves) {
        offset = AlignUp64(offset, kDataAlignment);
        dataOffsets.push_back(offset);
        offset += leaf.size;
        if (offset > kMaxSectionBytes) return false;  // checked as it grows: it can never wrap
      }
    }
  }
  // The section must also end within the 2 GB an image may span.
  if (offset > kMaxSectionBytes || uint64_t(sectionRva) + offset > kMaxImageBytes) return false;

  out.assign(static_cast<size_t>(offset), 0);
  // Only the two counts are written; the other header fields stay zero. Text keys sort first,
  // which puts named entries before id entries as the format requires.
  auto writeDirectory = [&](uint64_t at, auto keys) {
    uint16_t textCount = 0;
    uint16_t idCount = 0;
    for (const ResourceKey* key : keys) (key->IsText() ? textCount : idCount)++;
    Write16(out.data() + at + 12, textCount);
    Write16(out.data() + at + 14, idCount);
  };
  size_t textIndex = 0;
  auto nameField = [&](const ResourceKey& key) {
    const uint64_t at = texts[textIndex++];
    if (!key.IsText()) return key.id;
    Write16(out.data() + at, static_cast<uint16_t>(key.text.size()));
    std::memcpy(out.data() + at + 2, key.text.data(), 2 * key.text.size());
    // A text key's field is its text's offset with bit 31 set; an id key's field is the id itself.
    return kNameIsText | static_cast<uint32_t>(at);
  };
  std::vector<const ResourceKey*> keys;
  for (const TypeNode& type : tree) keys.push_back(&type.type);
  writeDirectory(0, keys);
  size_t nameIndex = 0;
  size_t leafIndex = 0;
  for (size_t t = 0; t < tree.size(); ++t) {
    const TypeNode& type = tree[t];
    Write32(out.data() + sizeof(IMAGE_RESOURCE_DIRECTORY) + 8 * t, nameField(type.type));
    Write32(out.data() + sizeof(IMAGE_RESOURCE_DIRECTORY) + 8 * t + 4,
            kIsSubdirectory | static_cast<uint32_t>(typeDirs[t]));
    keys.clear();
    for (const NameNode& name : type.names) keys.push_back(&name.name);
    writeDirectory(typeDirs[t], keys);
    for (size_t n = 0; n < type.names.size(); ++n, ++nameIndex) {
      const NameNode& name = type.names[n];
      const uint64_t entry = typeDirs[t] + sizeof(IMAGE_RESOURCE_DIRECTORY) + 8 * uint64_t(n);
      Write32(out.data() + entry, nameField(name.name));
      Write32(out.data() + entry + 4, kIsSubdirectory | static_cast<uint32_t>(nameDirs[nameIndex]));
      const uint64_t languages = nameDirs[nameIndex];
      // Languages are always ids here, so only the id count is written.
      Write16(out.data() + languages + 14, static_cast<uint16_t>(name.leaves.size()));
      for (size_t l = 0; l < name.leaves.size(); ++l, ++leafIndex) {
        const Leaf& leaf = name.leaves[l];
        const uint64_t languageEntry = languages + sizeof(IMAGE_RESOURCE_DIRECTORY) + 8 * uint64_t(l);
        const uint64_t dataEntry = dataEntries + 16 * uint64_t(leafIndex);
        Write32(out.data() + languageEntry, leaf.language);
        // The language entry holds the data entry's offset within the section, while the data
        // entry holds the data's full RVA, sectionRva plus its offset.
        Write32(out.data() + languageEntry + 4, static_cast<uint32_t>(dataEntry));
        Write32(out.data() + dataEntry, sectionRva + static_cast<uint32_t>(dataOffsets[leafIndex]));
        Write32(out.data() + dataEntry + 4, leaf.size);
        Write32(out.data() + dataEntry + 8, leaf.codePage);
        if (leaf.size) std::memcpy(out.data() + dataOffsets[leafIndex], leaf.data, leaf.size);
      }
    }
  }
  return true;
}

bool InSection(const IMAGE_SECTION_HEADER& s, uint32_t rva) {
  // A section with a virtual size of 0 still covers its own first RVA.
  return rva >= s.VirtualAddress && rva - s.VirtualAddress < std::max<uint32_t>(s.Misc.VirtualSize, 1);
}

// Everything in front of the old resources is copied as it is; the sections behind
// them move up. Only sections the loader discards (relocations, debug information) may:
// no code or data points into them, and the relocations' directory moves along.
bool BuildImage(const SourceImage& image, const ResourceTree& tree, std::vector<uint8_t>& out, std::wstring& error) {
  const size_t first = image.resourceIndex;
  for (size_t i = first + 1; i < image.sections.size(); ++i) {
    if (!(image.sections[i].Characteristics & IMAGE_SCN_MEM_DISCARDABLE)) {
      return Fail(error, L"unsupported layout: a section the program uses follows the resources");
    }
  }
  for (uint32_t d = 0; d < image.nt.OptionalHeader.NumberOfRvaAndSizes; ++d) {
    const uint32_t rva = image.nt.OptionalHeader.DataDirectory[d].VirtualAddress;
    // The security directory holds a file offset, not an RVA; resources are rebuilt and
    // relocations move along, and every other directory must lie before the resource section.
    if (d == IMAGE_DIRECTORY_ENTRY_SECURITY || d == IMAGE_DIRECTORY_ENTRY_RESOURCE ||
        d == IMAGE_DIRECTORY_ENTRY_BASERELOC || rva == 0) {
      continue;
    }
    for (size_t i = first; i < image.sections.size(); ++i) {
      if (InSection(image.sections[i], rva)) return Fail(error, L"unsupported layout: a directory lies in a moved section");
    }
  }
  // prefixEnd becomes the lowest file offset of stored data in the resource section or behind it;
  // sections without stored data do not count.
  uint64_t prefixEnd = image.size;
  for (size_t i = first; i < image.sections.size(); ++i) {
    if (image.sections[i].SizeOfRawData) prefixEnd = std::min<uint64_t>(prefixEnd, image.sections[i].PointerToRawData);
  }
  for (size_t i = 0; i < first; ++i) {
    const IMAGE_SECTION_HEADER& s = image.sections[i];
    if (s.SizeOfRawData && uint64_t(s.PointerToRawData) + s.SizeOfRawData > prefixEnd) {
      return Fail(error, L"unsupported layout: a section is stored behind the resources");
    }
  }
  // The headers are always kept whole.
  prefixEnd = std::max<uint64_t>(prefixEnd, image.nt.OptionalHeader.SizeOfHeaders);

  const uint32_t fileAlignment = image.nt.OptionalHeader.FileAlignment;
  const uint32_t sectionAlignment = image.nt.OptionalHeader.SectionAlignment;
  IMAGE_NT_HEADERS64 nt = image.nt;
  std::vector<IMAGE_SECTION_HEADER> table(image.sections.begin(), image.sections.begin() + first);
  out.assign(image.base, image.base + prefixEnd);
  out.resize(AlignUp(static_cast<uint32_t>(out.size()), fileAlignment), 0);
  // Later sections take the resource section's old RVA in turn: resources at 0x5000 followed by a
  // relocation section of virtual size 0x300, with section alignment 0x1000, put the relocations
  // at 0x5000 and the new resources at 0x6000.
  uint64_t nextRva64 = image.sections[first].VirtualAddress;
  for (size_t i = first + 1; i < image.sections.size(); ++i) {
    if (nextRva64 >= kMaxImageBytes) return Fail(error, L"the copy would not fit in an image");
    const uint32_t nextRva = static_cast<uint32_t>(nextRva64);
    IMAGE_SECTION_HEADER moved = image.sections[i];
    const uint32_t oldRva = moved.VirtualAddress;
    IMAGE_DATA_DIRECTORY& directory = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    // The relocation directory moves by the same amount as the section that holds it.
    if (InSection(moved, directory.VirtualAddress)) directory.VirtualAddress = directory.VirtualAddress - oldRva + nextRva;
    moved.VirtualAddress = nextRva;
    if (moved.SizeOfRawData) {
      const uint8_t* raw = image.base + moved.PointerToRawData;
      moved.PointerToRawData = static_cast<uint32_t>(out.size());
      out.insert(out.end(), raw, raw + moved.SizeOfRawData);
      out.resize(AlignUp(static_cast<uint32_t>(out.size()), fileAlignment), 0);
    }
    // Each moved section takes the larger of its virtual and stored size, rounded up to the
    // section alignment.
    nextRva64 += AlignUp64(std::max<uint32_t>(moved.Misc.VirtualSize, moved.SizeOfRawData), sectionAlignment);
    table.push_back(moved);
  }
  if (nextRva64 >= kMaxImageBytes) return Fail(error, L"the copy would not fit in an image");
  const uint32_t nextRva = static_cast<uint32_t>(nextRva64);

  std::vector<uint8_t> resources;
  if (!LayOut(tree, nextRva, resources) ||
      out.size() + uint64_t(resources.size()) + fileAlignment >= kMaxImageBytes) {
    return Fail(error, L"the copy would not fit in an image");
  }
  // The header keeps the old resource section's name and flags; only its place and sizes change.
  IMAGE_SECTION_HEADER section = image.sections[first];
  section.VirtualAddress = nextRva;
  section.Misc.VirtualSize = static_cast<uint32_t>(resources.size());
  section.SizeOfRawData = AlignUp(static_cast<uint32_t>(resources.size()), fileAlignment);
  section.PointerToRawData = static_cast<uint32_t>(out.size());
  out.insert(out.end(), resources.begin(), resources.end());
  out.resize(out.size() + (section.SizeOfRawData - resources.size()), 0);
  // The new table has as many entries as the old one: the sections in front, the moved ones, then
  // the resources last, so it fits where the old table was.
  table.push_back(section);

  IMAGE_OPTIONAL_HEADER64& optional = nt.OptionalHeader;
  // Example: resources at 0x6000 of 0x1234 bytes with section alignment 0x1000 give a SizeOfImage
  // of 0x8000.
  optional.SizeOfImage = AlignUp(nextRva + section.Misc.VirtualSize, sectionAlignment);
  optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE] = {nextRva, section.Misc.VirtualSize};
  if (optional.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_SECURITY) {
    optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY] = {0, 0};  // the signature is not copied
  }
  // As the linker counts it: the file-aligned stored sizes of initialized-data sections.
  optional.SizeOfInitializedData = 0;
  for (const IMAGE_SECTION_HEADER& s : table) {
    if (s.Characteristics & IMAGE_SCN_CNT_INITIALIZED_DATA) optional.SizeOfInitializedData += s.SizeOfRawData;
  }
  // Symbols stored at or past prefixEnd are not copied, so their pointer and count are cleared.
  if (nt.FileHeader.PointerToSymbolTable >= prefixEnd) {
    nt.FileHeader.PointerToSymbolTable = 0;
    nt.FileHeader.NumberOfSymbols = 0;
  }
  // The sum is taken with the CheckSum field zero, then the headers are written a second time with
  // the result.
  optional.CheckSum = 0;
  std::memcpy(out.data() + image.ntOffset, &nt, sizeof(nt));
  std::memcpy(out.data() + image.tableOffset, table.data(), table.size() * sizeof(IMAGE_SECTION_HEADER));
  nt.OptionalHeader.CheckSum = ImageChecksum(out.data(), out.size());
  std::memcpy(out.data() + image.ntOffset, &nt, sizeof(nt));
  return true;
}

bool WriteWhole(const std::wstring& path, const std::vector<uint8_t>& bytes, std::wstring& error) {
  // CREATE_ALWAYS replaces an existing file, and share mode 0 keeps other openers out until the
  // handle closes.
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  bool ok = static_cast<bool>(file);
  for (size_t done = 0; ok && done < bytes.size();) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, kWriteChunk));
    ok = WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) && written == chunk;
    done += written;
  }
  if (ok && FlushFileBuffers(file.get())) return true;
  error = L"cannot write " + path + L" (error " + DecimalText(GetLastError()) + L")";
  return false;
}

}  // namespace

uint32_t ImageChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  // Adds the data as little-endian 16-bit words, folding any carry back into the low 16 bits after
  // each step.
  for (size_t i = 0; i + 1 < size; i += 2) {
    sum += data[i] | data[i + 1] << 8;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  if (size & 1) {
    // An odd last byte counts as a word with a zero high byte.
    sum += data[size - 1];
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  // The byte count is added last: bytes 01 02 sum to 0x0201, and adding the size 2 gives 0x0203.
  return sum + static_cast<uint32_t>(size);
}

bool CopyImageWithRcData(const std::wstring& from, const std::wstring& to, const std::vector<uint16_t>& dropIds,
                         const std::vector<RcDataItem>& add, std::wstring& error) {
  UniqueHandle file(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    error = L"cannot read " + from + L" (error " + DecimalText(GetLastError()) + L")";
    return false;
  }
  return CopyImageWithRcData(file.get(), to, dropIds, add, error);
}

bool CopyImageWithRcData(HANDLE from, const std::wstring& to, const std::vector<uint16_t>& dropIds,
                         const std::vector<RcDataItem>& add, std::wstring& error) {
  LARGE_INTEGER size{};
  // An empty file and any file of 2 GB or more are refused before mapping.
  if (!GetFileSizeEx(from, &size) || size.QuadPart == 0 || static_cast<uint64_t>(size.QuadPart) >= kMaxImageBytes) {
    error = L"cannot read the program's image (error " + DecimalText(GetLastError()) + L")";
    return false;
  }
  UniqueHandle mapping(CreateFileMappingW(from, nullptr, PAGE_READONLY, 0, 0, nullptr));
  const UniqueView view(mapping ? MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0) : nullptr);
  if (!view) {
    error = L"cannot map the program's image (error " + DecimalText(GetLastError()) + L")";
    return false;
  }
  SourceImage image;
  image.base = static_cast<const uint8_t*>(view.get());
  image.size = static_cast<uint64_t>(size.QuadPart);
  if (!ReadHeaders(image, error)) return false;
  ResourceTree tree;
  TreeReader reader{image, image.Directory(IMAGE_DIRECTORY_ENTRY_RESOURCE)->VirtualAddress};
  if (!reader.Read(tree)) return Fail(error, L"damaged resource directory");
  // Drops run first, then adds; an added id also replaces any item already carrying that id.
  for (uint16_t id : dropIds) DropRcData(tree, id);
  for (const RcDataItem& item : add) AddRcData(tree, item);
  std::vector<uint8_t> out;
  // Nothing is written when building fails, so `to` is only created once the whole image is ready.
  return BuildImage(image, tree, out, error) && WriteWhole(to, out, error);
}

}  // namespace tarvendo
