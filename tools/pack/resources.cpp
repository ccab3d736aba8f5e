/*
 * Builds the bytes of a PE resource section from a flat list, as a three-level tree of type, then
 * name, then language. Entries are sorted and grouped into nodes, and every offset is planned
 * first: root, type and name directories, language directories, name texts, data entries, then
 * data. The head bytes are then appended in that same order, so each position matches its planned
 * offset. Data is not copied; layout.data points at each entry's ByteSource, so the list must
 * outlive the layout.
 */
#include "resources.h"

#include <algorithm>
#include <limits>

namespace tarvendo::pack {
namespace {

// Set on a directory entry's offset when it leads to another directory rather than to a data
// entry.
constexpr uint32_t kSubdirectoryFlag = 0x80000000u;
// Set on a directory entry's name field when it holds the offset of a text rather than an id.
constexpr uint32_t kNameIsTextFlag = 0x80000000u;
constexpr uint64_t kDirectoryHeaderSize = 16;
constexpr uint64_t kDirectoryEntrySize = 8;
constexpr uint64_t kDataEntrySize = 16;
constexpr uint64_t kDataAlignment = 8;

struct LanguageNode {
  const ResourceEntry* entry;
};
struct NameNode {
  ResourceName name;
  std::vector<const ResourceEntry*> languages;
};
struct TypeNode {
  ResourceName type;
  std::vector<NameNode> names;
};

// Example: a directory of 3 entries takes 16 + 3 × 8 = 40 bytes.
uint64_t DirectorySize(size_t entries) { return kDirectoryHeaderSize + kDirectoryEntrySize * entries; }

// Text names are counted first, matching NameLess, which sorts them ahead of ids.
void AppendDirectoryHeader(Bytes& out, const std::vector<ResourceName>& names) {
  size_t texts = std::count_if(names.begin(), names.end(), [](const ResourceName& n) { return n.IsText(); });
  Append32(out, 0);  // characteristics
  Append32(out, 0);  // time stamp
  Append32(out, 0);  // version
  Append16(out, static_cast<uint32_t>(texts));
  Append16(out, static_cast<uint32_t>(names.size() - texts));
}

}  // namespace

// Texts are compared by UTF-16 code unit and ids by number.
bool NameLess(const ResourceName& a, const ResourceName& b) {
  if (a.IsText() != b.IsText()) return a.IsText();
  if (a.IsText()) return a.text < b.text;
  return a.id < b.id;
}

// Only numeric type and name are matched; the first entry found is returned, whatever its
// language.
const ResourceEntry* FindResource(const ResourceList& list, uint32_t type, uint32_t id) {
  for (const ResourceEntry& entry : list) {
    if (entry.type == IdName(type) && entry.name == IdName(id)) return &entry;
  }
  return nullptr;
}

// Every matching language is erased; the returned language is the one that came first in list
// order.
uint16_t RemoveResource(ResourceList& list, uint32_t type, uint32_t id) {
  uint16_t language = 0;
  bool found = false;
  std::erase_if(list, [&](const ResourceEntry& entry) {
    if (!(entry.type == IdName(type) && entry.name == IdName(id))) return false;
    if (!found) language = entry.language;
    found = true;
    return true;
  });
  return language;
}

bool LayoutResourceSection(const ResourceList& list, uint32_t sectionRva, ResourceSectionLayout& layout,
                           std::string& error) {
  std::vector<const ResourceEntry*> sorted;
  for (const ResourceEntry& entry : list) sorted.push_back(&entry);
  // A stable sort by type, name and language puts duplicates next to each other, so the check
  // below sees them.
  std::stable_sort(sorted.begin(), sorted.end(), [](const ResourceEntry* a, const ResourceEntry* b) {
    if (!(a->type == b->type)) return NameLess(a->type, b->type);
    if (!(a->name == b->name)) return NameLess(a->name, b->name);
    return a->language < b->language;
  });

  std::vector<TypeNode> types;
  for (const ResourceEntry* entry : sorted) {
    if (types.empty() || !(types.back().type == entry->type)) types.push_back({entry->type, {}});
    auto& names = types.back().names;
    if (names.empty() || !(names.back().name == entry->name)) names.push_back({entry->name, {}});
    auto& languages = names.back().languages;
    if (!languages.empty() && languages.back()->language == entry->language) {
      error = "two resources with the same type, name and language";
      return false;
    }
    languages.push_back(entry);
  }

  // Offsets: all directories first, then the texts of names, then the data
  // entries, then the data itself.
  uint64_t offset = DirectorySize(types.size());
  std::vector<uint64_t> typeDirOffset, nameDirOffset;
  for (const TypeNode& type : types) {
    typeDirOffset.push_back(offset);
    offset += DirectorySize(type.names.size());
  }
  for (const TypeNode& type : types) {
    for (const NameNode& name : type.names) {
      nameDirOffset.push_back(offset);
      offset += DirectorySize(name.languages.size());
    }
  }
  std::vector<std::pair<const std::u16string*, uint64_t>> textOffsets;
  // Equal texts are stored once. Each is a 2-byte length followed by UTF-16 units with no
  // terminator. The stored pointers stay valid because types is not changed after this point.
  auto placeText = [&](const ResourceName& name) {
    if (!name.IsText()) return;
    for (auto& [text, at] : textOffsets) {
      if (*text == name.text) return;
    }
    textOffsets.push_back({&name.text, offset});
    offset += 2 + 2 * name.text.size();
  };
  for (const TypeNode& type : types) {
    placeText(type.type);
    for (const NameNode& name : type.names) placeText(name.name);
  }
  auto textOffset = [&](const ResourceName& name) -> uint32_t {
    for (auto& [text, at] : textOffsets) {
      if (*text == name.text) return static_cast<uint32_t>(at);
    }
    return 0;
  };
  // Data entries start on a 4-byte boundary, and each resource's data on an 8-byte boundary.
  offset = AlignUp(offset, 4);
  const uint64_t dataEntriesOffset = offset;
  offset += kDataEntrySize * sorted.size();
  const uint64_t headSize = offset;

  layout = {};
  std::vector<uint64_t> dataOffsets;
  for (const ResourceEntry* entry : sorted) {
    offset = AlignUp(offset, kDataAlignment);
    dataOffsets.push_back(offset);
    layout.data.push_back({offset, &entry->data});
    if (entry->data.size() > std::numeric_limits<uint32_t>::max()) {
      error = "a resource of 4 GB or more cannot be stored";
      return false;
    }
    offset += entry->data.size();
  }
  layout.size = offset;
  // Data entries hold each piece's RVA, sectionRva plus its offset, which must fit in 32 bits.
  if (sectionRva + layout.size > std::numeric_limits<uint32_t>::max()) {
    error = "the resources do not fit in a 32-bit image";
    return false;
  }

  Bytes& head = layout.head;
  head.reserve(headSize);
  auto entryName = [&](const ResourceName& name) { return name.IsText() ? (kNameIsTextFlag | textOffset(name)) : name.id; };

  std::vector<ResourceName> typeNames;
  for (const TypeNode& type : types) typeNames.push_back(type.type);
  AppendDirectoryHeader(head, typeNames);
  for (size_t t = 0; t < types.size(); ++t) {
    Append32(head, entryName(types[t].type));
    Append32(head, kSubdirectoryFlag | static_cast<uint32_t>(typeDirOffset[t]));
  }
  // nameDirOffset was filled in this same type-then-name order, so one running index matches it.
  size_t nameIndex = 0;
  for (const TypeNode& type : types) {
    std::vector<ResourceName> names;
    for (const NameNode& name : type.names) names.push_back(name.name);
    AppendDirectoryHeader(head, names);
    for (const NameNode& name : type.names) {
      Append32(head, entryName(name.name));
      Append32(head, kSubdirectoryFlag | static_cast<uint32_t>(nameDirOffset[nameIndex++]));
    }
  }
  size_t leafIndex = 0;
  for (const TypeNode& type : types) {
    for (const NameNode& name : type.names) {
      std::vector<ResourceName> languages;
      for (const ResourceEntry* entry : name.languages) languages.push_back(IdName(entry->language));
      AppendDirectoryHeader(head, languages);
      for (const ResourceEntry* entry : name.languages) {
        // A language entry points at its data entry without the subdirectory flag, which marks it
        // as a leaf.
        Append32(head, entry->language);
        Append32(head, static_cast<uint32_t>(dataEntriesOffset + kDataEntrySize * leafIndex++));
      }
    }
  }
  // At this point head has reached the first planned text offset, and the texts are appended in
  // the order they were placed.
  for (auto& [text, at] : textOffsets) {
    Append16(head, static_cast<uint32_t>(text->size()));
    for (char16_t c : *text) Append16(head, c);
  }
  // Zero-pads head up to the 4-byte-aligned start of the data entries.
  head.resize(dataEntriesOffset, 0);
  for (size_t i = 0; i < sorted.size(); ++i) {
    // Each data entry holds an RVA rather than a section offset, then the size, the code page and
    // a reserved zero.
    Append32(head, static_cast<uint32_t>(sectionRva + dataOffsets[i]));
    Append32(head, static_cast<uint32_t>(sorted[i]->data.size()));
    Append32(head, sorted[i]->codePage);
    Append32(head, 0);
  }
  return true;
}

}  // namespace tarvendo::pack
