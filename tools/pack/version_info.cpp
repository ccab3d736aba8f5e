/*
 * Produces the bytes of a Windows version resource together with the helpers it needs. Utf8ToUtf16
 * converts each text, and ParseVersion turns free-form version text into four 16-bit numbers.
 * BuildVersionInfo arranges the fixed numeric block and the US-English string table as a tree of
 * Node values. Serialize writes that tree depth first, each node's length patched in once its
 * children are written.
 */
#include "version_info.h"

#include <cctype>
#include <vector>

namespace tarvendo::pack {
namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kFixedStructVersion = 0x00010000;
constexpr uint32_t kFileFlagsMask = 0x3F;
constexpr uint32_t kOsNtWindows32 = 0x00040004;
constexpr uint32_t kFileTypeApp = 1;
// Value-type field of a node: 0 for binary values, 1 for text.
constexpr uint16_t kBinaryValue = 0;
constexpr uint16_t kTextValue = 1;
// US English, Unicode: the one translation every reader looks for first.
constexpr char16_t kStringTableKey[] = u"040904B0";
constexpr uint16_t kLanguageUsEnglish = 0x0409;
constexpr uint16_t kCodePageUnicode = 1200;

// Each text is written as UTF-16 units followed by a zero terminator.
void AppendText(Bytes& out, const std::u16string& text) {
  for (char16_t c : text) Append16(out, c);
  Append16(out, 0);
}

void PadTo4(Bytes& out) {
  while (out.size() % 4) out.push_back(0);
}

// One node of the version tree: header, key, value, then the children, each
// starting on a 4-byte boundary; wLength covers everything but trailing padding.
struct Node {
  std::u16string key;
  uint16_t type = kTextValue;
  Bytes value;
  // For example, StringNode on "1.0" sets 4: three characters plus the terminator.
  uint16_t valueLength = 0;  // in characters for text values, in bytes for binary ones
  std::vector<Node> children;
};

// Each node pads before its value and before every child. Its own trailing padding is added by the
// parent before the next sibling, so wLength leaves it out.
Bytes Serialize(const Node& node) {
  Bytes out;
  // Placeholder, overwritten through Put16 once the whole node with its children is known.
  Append16(out, 0);  // wLength, set below
  Append16(out, node.valueLength);
  Append16(out, node.type);
  AppendText(out, node.key);
  PadTo4(out);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const Node& child : node.children) {
    PadTo4(out);
    const Bytes bytes = Serialize(child);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  Put16(out.data(), static_cast<uint32_t>(out.size()));
  return out;
}

Node StringNode(const std::u16string& key, const std::string& utf8) {
  Node node{key, kTextValue, {}, 0, {}};
  const std::u16string text = Utf8ToUtf16(utf8);
  AppendText(node.value, text);
  node.valueLength = static_cast<uint16_t>(text.size() + 1);
  return node;
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the count of continuation bytes: 0xxxxxxx 0, 110xxxxx 1, 1110xxxx 2,
    // 11110xxx 3, and 9 marks a lead byte that is invalid. For example, "é" is C3 A9: C3>>5 is 6,
    // one extra byte, and the code is 0x03<<6 | 0x29 = 0xE9.
    const size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    uint32_t code = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool valid = extra != 9;
    for (size_t k = 1; valid && k <= extra; ++k) {
      // A sequence cut off by the end of the text counts as invalid.
      if (i + k >= text.size()) {
        valid = false;
        break;
      }
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 2) valid = false;
      code = (code << 6) | (next & 0x3F);
    }
    // Only one byte is skipped, so the bytes after a bad lead byte are examined again as possible
    // starts.
    if (!valid) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    // Above U+FFFF a surrogate pair is written. For example, U+1F600 minus 0x10000 is 0xF600,
    // giving D800+0x3D = D83D and DC00+0x200 = DE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += extra + 1;
  }
  return out;
}

ParsedVersion ParseVersion(const std::string& text) {
  ParsedVersion parsed;
  size_t start = 0;
  size_t index = 0;
  // Leading spaces, tabs, "v" and "V" are skipped, so "v1.2" reads as 1.2.
  const size_t first = text.find_first_not_of(" \tvV");
  if (first == std::string::npos) return parsed;  // empty: 0.0.0.0, nothing to warn about
  start = first;
  while (start <= text.size()) {
    size_t end = text.find('.', start);
    if (end == std::string::npos) end = text.size();
    if (index >= 4) {
      parsed.readable = false;
      break;
    }
    const std::string part = text.substr(start, end - start);
    size_t digits = 0;
    uint32_t value = 0;
    // Digit reading stops once the value exceeds 0xFFFF, so it cannot overflow 32 bits. For
    // example, "70000" stops at 70000 and is rejected below.
    while (digits < part.size() && std::isdigit(static_cast<unsigned char>(part[digits])) && value <= 0xFFFF) {
      value = value * 10 + static_cast<uint32_t>(part[digits] - '0');
      ++digits;
    }
    // An empty part, as in "1..2" or a trailing dot, counts as unreadable and is stored as 0.
    if (digits == 0 || value > 0xFFFF) {
      parsed.readable = false;
      value = 0;
    }
    parsed.parts[index++] = static_cast<uint16_t>(value);
    // "1.2.3-beta.4": what follows the first non-digit suffix is not a version part.
    if (digits < part.size()) break;
    start = end + 1;
    // The last part ended at the end of the text; otherwise the loop continues after the dot.
    if (end == text.size()) break;
  }
  return parsed;
}

Bytes BuildVersionInfo(const std::array<uint16_t, 4>& numbers, const VersionStrings& strings) {
  // 52 bytes of value: the thirteen 32-bit fields written below.
  Node root{u"VS_VERSION_INFO", kBinaryValue, {}, 52, {}};
  const uint32_t high = static_cast<uint32_t>(numbers[0]) << 16 | numbers[1];
  const uint32_t low = static_cast<uint32_t>(numbers[2]) << 16 | numbers[3];
  // High and low appear twice, as the file version and then the product version.
  for (uint32_t field : {kFixedSignature, kFixedStructVersion, high, low, high, low, kFileFlagsMask, 0u,
                         kOsNtWindows32, kFileTypeApp, 0u, 0u, 0u}) {
    Append32(root.value, field);
  }

  const std::string numbersText = std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
                                  std::to_string(numbers[2]) + "." + std::to_string(numbers[3]);
  Node table{kStringTableKey, kTextValue, {}, 0, {}};
  table.children.push_back(StringNode(u"CompanyName", strings.companyName));
  table.children.push_back(StringNode(u"FileDescription", strings.fileDescription));
  table.children.push_back(StringNode(u"FileVersion", numbersText));
  table.children.push_back(StringNode(u"ProductName", strings.productName));
  table.children.push_back(
      StringNode(u"ProductVersion", strings.productVersion.empty() ? numbersText : strings.productVersion));
  Node stringInfo{u"StringFileInfo", kTextValue, {}, 0, {table}};

  // A 4-byte value: language and code page, the same pair the string table's key names.
  Node translation{u"Translation", kBinaryValue, {}, 4, {}};
  Append16(translation.value, kLanguageUsEnglish);
  Append16(translation.value, kCodePageUnicode);
  Node varInfo{u"VarFileInfo", kTextValue, {}, 0, {translation}};

  root.children = {stringInfo, varInfo};
  return Serialize(root);
}

}  // namespace tarvendo::pack
