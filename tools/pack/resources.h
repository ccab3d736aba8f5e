#pragma once
// The resources of an executable as a flat list, and the layout of a resource
// section built from such a list.
#include <cstdint>
#include <string>
#include <vector>

#include "byte_source.h"

namespace tarvendo::pack {

constexpr uint32_t kRtIcon = 3;
constexpr uint32_t kRtRcData = 10;
constexpr uint32_t kRtGroupIcon = 14;
constexpr uint32_t kRtManifest = 24;

// A resource type or name: a number, or a text when `text` is not empty.
struct ResourceName {
  uint32_t id = 0;
  std::u16string text;

  bool IsText() const { return !text.empty(); }
  bool operator==(const ResourceName& other) const { return id == other.id && text == other.text; }
};

inline ResourceName IdName(uint32_t id) { return ResourceName{id, {}}; }

struct ResourceEntry {
  ResourceName type;
  ResourceName name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  ByteSource data;
};

using ResourceList = std::vector<ResourceEntry>;

// Text names sort before numbers, as the loader's binary search expects.
bool NameLess(const ResourceName& a, const ResourceName& b);

const ResourceEntry* FindResource(const ResourceList& list, uint32_t type, uint32_t id);
// Removes every language of (type, id); returns the language of the first one
// removed, or LANG_NEUTRAL when there was none.
uint16_t RemoveResource(ResourceList& list, uint32_t type, uint32_t id);

struct ResourceSectionLayout {
  Bytes head;  // directories, names and data entries
  struct Piece {
    uint64_t offset;  // from the start of the section
    const ByteSource* source;
  };
  std::vector<Piece> data;
  uint64_t size = 0;  // of the whole section content
};

// Lays the list out as a resource section that starts at `sectionRva`.
bool LayoutResourceSection(const ResourceList& list, uint32_t sectionRva, ResourceSectionLayout& layout,
                           std::string& error);

}  // namespace tarvendo::pack
