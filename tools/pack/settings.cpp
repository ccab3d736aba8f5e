/*
 * Checks a settings text of key=value lines for mistakes the installer would silently accept or
 * misread, and rewrites single keys in that text. CheckSettingsLines hands each line to a
 * LineChecker, which splits key from value, looks the key up, stores it in settings.values (a
 * later line replaces an earlier one) and runs checks by key name and by kind, collecting Findings
 * tagged "name:line". CheckSettingsAgainstInputs reads only that values map, so it must run after
 * CheckSettingsLines. The defaultDir check splits the path into parts, works out its base
 * (placeholder, known variable or drive) and resolves "." and ".." before judging where the
 * product would land. SetKey works on the raw text and needs neither check.
 */
#include "settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "sha256.h"

#include "app/folder_rules.h"
#include "app/setting_rules.h"
#include "app/settings_format.h"

namespace tarvendo::pack {
namespace {

using Kind = SettingKind;
using KeyInfo = SettingKey;

// Null for a key that is not in the table; CheckLine and CheckUnknownKey rely on that null to tell
// unknown keys apart.
const KeyInfo* FindKey(std::string_view key) { return FindSettingKey(key); }

// Folds one byte at a time; the cast to unsigned char keeps bytes above 0x7F from reaching tolower
// as negative values.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Only spaces and tabs are stripped, so "  a b\t" gives "a b"; an empty or all-blank text gives
// "".
std::string Trim(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(start, end - start + 1));
}

// Wide text (UTF-16 or UTF-32, as wchar_t is) back to UTF-8 for messages.
std::string WideToUtf8Text(std::wstring_view text) {
  std::string out;
  // A wchar_t is two bytes on some platforms and four on others, so surrogate pairs are joined
  // only when it is two.
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<char32_t>(text[i]);
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      // Joins a high and a low surrogate into one code point: 0xD83D 0xDE00 gives 0x10000 + (0x3D
      // << 10) + 0x200 = 0x1F600. The pre-increment also consumes the low unit.
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[++i]) - 0xDC00);
    }
    // Picks one to four UTF-8 bytes by the size of the code point: U+00E9 is below 0x800, so it
    // becomes 0xC3 0xA9.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte sets how many continuation bytes follow: 110xxxxx needs one, 1110xxxx two,
    // 11110xxx three. Any other byte of 0x80 or above, a stray continuation byte included, gets
    // the marker 9.
    size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    // For a multi-byte lead, every continuation byte must lie inside the text: a lone "\xC3" at
    // the end has i + 1 == size and fails. For ASCII the bound can never be reached.
    if (extra == 9 || i + extra >= text.size() + (extra ? 0 : 1)) return false;
    for (size_t k = 1; k <= extra; ++k) {
      // Each continuation byte must have the form 10xxxxxx.
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    }
    i += extra + 1;
  }
  return true;
}

bool IsStrictColour(std::string_view value) {
  // Exactly '#' followed by six hex digits in any case, such as "#1A2b3C".
  if (value.size() != 7 || value[0] != '#') return false;
  return std::all_of(value.begin() + 1, value.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// True when the installer's lenient colour reader finds a colour in `value`
// (at least six characters, then three strtoul reads of two characters each).
bool InstallerParsesColour(std::string_view value) {
  if (value.size() < 6) return false;
  // The '#' is optional here, so "12345G" and "#12345" both reach the piece reads.
  if (value.front() == '#') value.remove_prefix(1);
  for (size_t i = 0; i < 3; ++i) {
    // Splits the value into three two-character pieces. The length check above leaves at least
    // five characters, so the third piece holds one or two of them.
    std::string piece(i * 2 < value.size() ? value.substr(i * 2, 2) : std::string_view());
    char* end = nullptr;
    std::strtoul(piece.c_str(), &end, 16);
    // strtoul only has to read something: "5G" reads 5 and counts as a colour, while "yz" reads
    // nothing and fails the whole value.
    if (end == piece.c_str()) return false;
  }
  return true;
}

bool HasControlCharacter(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab is below 0x20 and is flagged too. Bytes of multi-byte UTF-8 characters are 0x80 or above
    // and are not flagged.
    return byte < 0x20 || byte == 0x7F;
  });
}

// exeName is joined to the install folder: it must stay inside it. Empty when fine.
std::string ExeNameProblem(std::string_view name) {
  // front() needs a non-empty name; CheckValue only calls this for a non-empty exeName.
  if (name.front() == '\\' || name.front() == '/') return "starts with a separator";
  // One ':' test catches both "C:x.exe" and "x.exe:stream".
  if (name.find(':') != std::string_view::npos) return "holds ':' (a drive or a stream)";
  size_t start = 0;
  // Splits on both '\\' and '/'. The loop also visits the empty part after a trailing separator,
  // and ".." is refused only as a whole part, so "a..b.exe" passes while "bin\\..\\x.exe" does
  // not.
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return "holds '..'";
    start = end + 1;
  }
  return "";
}

// What the text rules of the install folder say, in the packer's words.
std::string FolderTextProblem(const FolderTextVerdict& verdict) {
  // part is the piece of the folder text the verdict is about; verdicts with no case below give
  // "".
  const std::string part = WideToUtf8Text(verdict.part);
  switch (verdict.verdict) {
    case FolderVerdict::kBadCharacter: return "holds '" + part + "', a character folder names cannot have";
    case FolderVerdict::kStream: return "holds ':' after the drive letter, which names a data stream, not a folder";
    case FolderVerdict::kDevicePath: return "starts with '" + part + "', a form that passes the system's path checks by";
    case FolderVerdict::kDeviceName: return "has the part '" + part + "', a name Windows keeps for a device";
    case FolderVerdict::kDotOrSpaceAtEnd: return "has the part '" + part + "', which ends in a dot or a space that Windows drops";
    case FolderVerdict::kNotFullyQualified:
      return "is not a full path: start it with a placeholder such as {ProgramFiles}, a variable such as "
             "%LOCALAPPDATA% or a drive such as D:\\";
    default: return "";
  }
}

// The folder a placeholder or a known variable stands for, as far as the packer can tell.
enum class BaseKind {
  kFolder,   // a folder of the system or of every user: never installed into as it is
  kWindows,  // the Windows folder: nothing below it either
  kDrive,    // the root of a drive
};

// name is written without its '%' signs; KnownVariable matches it in any ASCII letter case.
struct KnownBase {
  std::wstring_view name;
  BaseKind kind;
};

// Placeholders are recognised exactly as written (the installer does the same).
constexpr std::wstring_view kPlaceholders[] = {L"{ProgramFiles}", L"{programfiles}", L"{autopf}", L"{pf}"};

// Variables, any letter case, that name the same folder on every machine.
constexpr KnownBase kKnownVariables[] = {
    {L"WINDIR", BaseKind::kWindows},          {L"SystemRoot", BaseKind::kWindows},
    {L"SystemDrive", BaseKind::kDrive},        {L"HOMEDRIVE", BaseKind::kDrive},
    {L"ProgramFiles", BaseKind::kFolder},      {L"ProgramFiles(x86)", BaseKind::kFolder},
    {L"ProgramW6432", BaseKind::kFolder},      {L"CommonProgramFiles", BaseKind::kFolder},
    {L"CommonProgramFiles(x86)", BaseKind::kFolder}, {L"CommonProgramW6432", BaseKind::kFolder},
    {L"ProgramData", BaseKind::kFolder},       {L"ALLUSERSPROFILE", BaseKind::kFolder},
    {L"USERPROFILE", BaseKind::kFolder},       {L"PUBLIC", BaseKind::kFolder},
    {L"APPDATA", BaseKind::kFolder},           {L"LOCALAPPDATA", BaseKind::kFolder},
    {L"TEMP", BaseKind::kFolder},              {L"TMP", BaseKind::kFolder},
    {L"OneDrive", BaseKind::kFolder},
};

// Folders below a drive's root that a product must not be installed into as they are.
constexpr std::wstring_view kRootSystemFolders[] = {L"Program Files", L"Program Files (x86)", L"ProgramData",
                                                    L"Users", L"PerfLogs"};

bool WideEqualsNoCase(std::wstring_view a, std::wstring_view b) {
  // Folds only ASCII a-z, by subtracting 32; any other character must match exactly, which is
  // enough for the ASCII names in the tables.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const wchar_t x = a[i] >= L'a' && a[i] <= L'z' ? a[i] - 32 : a[i];
    const wchar_t y = b[i] >= L'a' && b[i] <= L'z' ? b[i] - 32 : b[i];
    if (x != y) return false;
  }
  return true;
}

bool IsPlaceholder(std::wstring_view part) {
  for (std::wstring_view placeholder : kPlaceholders) {
    // Case-sensitive, so "{PROGRAMFILES}" is not a placeholder even though "{programfiles}" is.
    if (part == placeholder) return true;
  }
  return false;
}

// "%NAME%" as a whole part: its row, or null when the name is unknown.
const KnownBase* KnownVariable(std::wstring_view part) {
  // Needs a part of at least three characters that starts and ends with '%', as IsReference checks
  // first. "%appdata%" gives "appdata", which matches the APPDATA row of kind kFolder.
  const std::wstring_view name = part.substr(1, part.size() - 2);
  for (const KnownBase& row : kKnownVariables) {
    if (WideEqualsNoCase(row.name, name)) return &row;
  }
  return nullptr;
}

bool IsReference(std::wstring_view part, wchar_t open, wchar_t close) {
  // The length test keeps "%%" and "{}" from counting as references, while "%x%" does.
  return part.size() > 2 && part.front() == open && part.back() == close;
}

std::vector<std::wstring_view> PathParts(std::wstring_view text) {
  std::vector<std::wstring_view> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(L"\\/", start);
    if (end == std::wstring_view::npos) end = text.size();
    // Empty pieces are dropped, so doubled, leading and trailing separators leave no parts:
    // "\\\\srv\\a\\" gives "srv" and "a".
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A finding of the folder check without a location; CheckValue adds the file and line through Add.
struct DirFinding {
  Severity severity;
  std::string message;
};

// The default folder against what the packer knows of every machine: placeholders and
// variables standing for a shared folder must have the product's own folder below them.
std::vector<DirFinding> DefaultDirFindings(const std::string& value) {
  std::vector<DirFinding> findings;
  // The folder rules and the tables work on wide text.
  const std::wstring text = WideFromUtf8(value);
  // Every error reads "defaultDir 'VALUE' why", so each message below starts with the verb.
  auto error = [&](const std::string& why) { findings.push_back({Severity::Error, "defaultDir '" + value + "' " + why}); };
  // The installer's own rules on the text first: they hold whatever the placeholders become.
  const FolderTextVerdict written = JudgeFolderText(text, FolderOrigin::kTyped);
  // kNotFullyQualified is let through here because a placeholder or %VAR% start only becomes a
  // full path once the installer expands it. The branches below refuse the other not-full forms.
  // Any other refusal stops the check with a single error.
  if (written.verdict != FolderVerdict::kAccepted && written.verdict != FolderVerdict::kNotFullyQualified) {
    error(FolderTextProblem(written));
    return findings;
  }
  std::vector<std::wstring_view> parts = PathParts(text);
  // The first part names the base: a placeholder, a variable, a drive or a share.
  std::string base;
  // Defaults for a placeholder base: a shared folder, and parts[0] is the base itself, so the
  // folders below start at index 1.
  BaseKind kind = BaseKind::kFolder;
  size_t first = 1;
  const size_t root = PathRootLength(text);
  // The placeholder and variable branches need root == 0, so their first part really opens the
  // text.
  if (!parts.empty() && root == 0 && IsPlaceholder(parts[0])) {
    base = WideToUtf8Text(parts[0]);
  } else if (!parts.empty() && root == 0 && IsReference(parts[0], L'%', L'%')) {
    const KnownBase* known = KnownVariable(parts[0]);
    if (!known) {
      // An unknown variable is only a warning, and the rest of the path is then not looked at.
      findings.push_back({Severity::Warning, "defaultDir '" + value + "' starts with " + WideToUtf8Text(parts[0]) +
                                                 ", a variable the packer does not know; the installer refuses the "
                                                 "folder where it is not set"});
      return findings;
    }
    base = WideToUtf8Text(parts[0]);
    kind = known->kind;
  } else if (!parts.empty() && root == 0 && IsReference(parts[0], L'{', L'}')) {
    error("has the unknown placeholder " + WideToUtf8Text(parts[0]) +
          "; the known ones are {ProgramFiles}, {programfiles}, {autopf} and {pf}");
    return findings;
  } else if (IsFullyQualifiedPath(text)) {
    // A drive or share base: the base text is the root, and the parts are split again from after
    // it, so the rest starts at index 0.
    base = WideToUtf8Text(text.substr(0, root));
    kind = BaseKind::kDrive;
    parts = PathParts(std::wstring_view(text).substr(root));
    first = 0;
  } else {
    // Neither rooted nor opened by a known base: the same message the installer's rules give for a
    // path that is not full.
    error(FolderTextProblem({FolderVerdict::kNotFullyQualified, {}}));
    return findings;
  }
  // The rest, with "." and ".." worked out as the system will.
  std::vector<std::wstring_view> below;
  for (size_t i = first; i < parts.size(); ++i) {
    const std::wstring_view part = parts[i];
    // Any brace reference after the base is an error: a known placeholder in the wrong place or an
    // unknown one.
    if (IsReference(part, L'{', L'}')) {
      error(IsPlaceholder(part) ? "has " + WideToUtf8Text(part) + " after its start; a placeholder stands for a whole folder and goes first"
                                : "has the unknown placeholder " + WideToUtf8Text(part) +
                                      "; the known ones are {ProgramFiles}, {programfiles}, {autopf} and {pf}");
      return findings;
    }
    if (IsReference(part, L'%', L'%')) {
      // A known variable after the start is an error. An unknown one only warns and is then kept
      // as an ordinary folder name.
      if (KnownVariable(part)) {
        error("has " + WideToUtf8Text(part) + " after its start; such a variable names a whole folder and goes first");
        return findings;
      }
      findings.push_back({Severity::Warning, "defaultDir '" + value + "' holds " + WideToUtf8Text(part) +
                                                 ", a variable the packer does not know; the installer refuses the "
                                                 "folder where it is not set"});
    }
    if (part == L".") continue;
    // below works as a stack: ".." drops the last folder. For "{pf}\\App\\..\\.." the first ".."
    // removes App, and the second finds the stack empty and climbs above the base.
    if (part == L"..") {
      if (below.empty()) {
        error("climbs out of " + base + " with '..'; the folder it reaches differs from machine to machine");
        return findings;
      }
      below.pop_back();
      continue;
    }
    below.push_back(part);
  }
  // The checks on where the path lands, in order: a Windows base is refused whatever follows; an
  // empty stack means the base itself; and on a drive, Windows or a bare system folder as the
  // first folder is refused. "C:\\Users" fails, while "C:\\Users\\Me" has two folders and passes.
  if (kind == BaseKind::kWindows) {
    error("is inside the Windows folder (" + base + "); the installer refuses it");
  } else if (below.empty()) {
    // For a placeholder base the kind stays kFolder, so "{pf}" alone suggests "{pf}\\Product".
    error(kind == BaseKind::kDrive ? "is the root of a drive; add the product's own folder, such as " + base + "Vendor\\Product"
                                   : "is " + base + " itself; add the product's own folder, such as " + base + "\\Product");
  } else if (kind == BaseKind::kDrive && WideEqualsNoCase(below[0], L"Windows")) {
    error("is inside the Windows folder; the installer refuses it");
  } else if (kind == BaseKind::kDrive && below.size() == 1) {
    for (std::wstring_view folder : kRootSystemFolders) {
      // The system folder names differ from each other, so at most one of them matches.
      if (WideEqualsNoCase(below[0], folder)) error("is the system folder " + WideToUtf8Text(folder) + " itself; add the product's own folder below it");
    }
  }
  return findings;
}

// Holds references to the caller's settings and findings, which must outlive it. line is set by
// the caller before each CheckLine, and Add tags every finding with it.
struct LineChecker {
  SettingsFile& settings;
  std::vector<Finding>& findings;
  int line = 0;

  void Add(Severity severity, const std::string& message) {
    // Every finding is located as "name:line" with the line being checked.
    findings.push_back({settings.name + ":" + std::to_string(line), severity, message});
  }

  // Checks by key name come first, then checks by kind, then the checks on blanks and UTF-8;
  // several of them can fire for one value.
  void CheckValue(const KeyInfo& info, const std::string& value) {
    const std::string key(info.name);
    // Runs for every key, booleans included.
    if (HasControlCharacter(value)) {
      Add(Severity::Error, key + " holds a control character (a tab or another invisible character); remove it");
    }
    if (key == "regKey" && !value.empty()) {
      const RegKeyCheck check = CheckRegKey(WideFromUtf8(value));
      const std::string problem(RegKeyProblemText(check.verdict));
      // kSinglePart only warns; any other verdict that IsUsableRegKey rejects is an error.
      if (check.verdict == RegKeyVerdict::kSinglePart) {
        Add(Severity::Warning, "regKey '" + value + "' " + problem);
      } else if (!IsUsableRegKey(check.verdict)) {
        Add(Severity::Error, "regKey '" + value + "' " + problem + "; the installer writes no record for it");
      }
    }
    if (key == kAppNameKey) CheckAppName(value);
    if (key == "defaultDir" && !value.empty()) {
      // The folder check's findings get this line's location.
      for (const DirFinding& finding : DefaultDirFindings(value)) Add(finding.severity, finding.message);
    }
    if (key == "exeName" && !value.empty()) {
      if (const std::string problem = ExeNameProblem(value); !problem.empty()) {
        Add(Severity::Error, "exeName '" + value + "' " + problem +
                                 "; it must name a file inside the install folder, and the installer ignores it");
      }
    }
    switch (info.kind) {
      case Kind::Boolean:
        // Only exactly "0" or "1" passes: "true", " 1" and an empty value are errors.
        if (value != "0" && value != "1") {
          Add(Severity::Error, key + "=" + value + " is not 0 or 1; the installer reads anything but 1 as 0 (off)");
        }
        break;
      case Kind::Colour:
        // An empty colour and the strict form pass silently. Any other value warns, with a message
        // that depends on whether the installer's lenient reader still gets a colour from it.
        if (value.empty() || IsStrictColour(value)) break;
        if (InstallerParsesColour(value)) {
          Add(Severity::Warning, key + " '" + value + "' is not of the form #RRGGBB; the installer reads a different colour from it");
        } else {
          Add(Severity::Warning, key + " '" + value + "' is not a colour of the form #RRGGBB; the installer uses its default colour");
        }
        break;
      case Kind::Link:
        // The link is handed to the shell: anything but a web page would start a program or open a file.
        switch (ClassifyLink(WideFromUtf8(value))) {
          case LinkKind::kOther:
            Add(Severity::Error, key + " '" + value + "' is not a web address (https://); the installer would ignore it");
            break;
          case LinkKind::kHttp:
            Add(Severity::Warning, key + " '" + value + "' is plain http://; use https:// where the site has it");
            break;
          default:
            break;
        }
        break;
      case Kind::SuccessLink:
        if (!value.empty() && !StartsWithNoCase(value, "https://")) {
          Add(Severity::Warning, "installSuccessUrl '" + value + "' does not start with https://; the installer never opens it");
        }
        break;
      case Kind::Sha256:
        if (!value.empty() && !IsSha256Text(value)) {
          Add(Severity::Error, key + " '" + value + "' is not a SHA-256 (64 hexadecimal digits); every download would fail its check");
        }
        break;
      case Kind::Language:
        if (!value.empty() && !FindLanguageCode(value)) {
          Add(Severity::Warning, key + " '" + value + "' is not a known language code; the installer uses the system language");
        }
        break;
      default:
        break;
    }
    // Booleans are left out because a blank around 0 or 1 is already an error above.
    if (!value.empty() && (value.front() == ' ' || value.back() == ' ') && info.kind != Kind::Boolean) {
      Add(Severity::Warning, key + " has blanks around its value; the installer keeps them");
    }
    // Runs last, after the checks that already converted the value to wide text.
    if (!IsValidUtf8(value)) Add(Severity::Warning, key + " is not valid UTF-8; invalid bytes show as replacement characters");
  }

  // appName names the window and the desktop shortcut: it must show what it is.
  void CheckAppName(const std::string& value) {
    // Only the first refused format character is reported.
    const std::wstring name = WideFromUtf8(value);
    if (const char32_t c = FirstRefusedFormatCharacter(name); c != 0) {
      Add(Severity::Error, "appName holds the invisible format character " + CodePointName(c) +
                               ", which changes how the name shows (a shortcut's name could read as another file "
                               "type); remove it");
    }
    // The length is counted in UTF-16 units, so a character above U+FFFF counts as two.
    if (Utf16Units(name) > kMaxAppNameUnits) {
      Add(Severity::Error, "appName has " + std::to_string(Utf16Units(name)) + " characters; at most " +
                               std::to_string(kMaxAppNameUnits) + " fit a window title and a shortcut's name");
    }
  }

  void CheckLine(std::string_view raw) {
    std::string_view body = raw;
    // Strips a single trailing CR, so lines ending in CRLF read like LF lines.
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    if (line == 1 && body.substr(0, 3) == "\xEF\xBB\xBF") {
      Add(Severity::Error, "the file starts with a UTF-8 byte-order mark; the installer would read it as part of the first key");
      body.remove_prefix(3);
    }
    // Comment lines are skipped before the CR test, so a CR inside a ';' line is not reported.
    if (body.empty() || body.front() == ';') return;
    if (body.find('\r') != std::string_view::npos) {
      Add(Severity::Error, "carriage return inside a line; the installer splits lines at line feeds only");
      return;
    }
    size_t eq = body.find('=');
    // A '#' line warns whether or not it holds '='.
    if (body.front() == '#') {
      Add(Severity::Warning, "'#' does not start a comment (';' does); the line is read as a setting and ignored");
      return;
    }
    if (eq == std::string_view::npos) {
      // Blank lines pass silently; any other line without '=' warns.
      if (!Trim(body).empty()) Add(Severity::Warning, "line has no '=' and is ignored");
      return;
    }
    // The key is everything before the first '=', blanks kept, and the value is everything after
    // it, so "a=b=c" gives the value "b=c".
    const std::string key(body.substr(0, eq));
    const std::string value(body.substr(eq + 1));
    const KeyInfo* info = FindKey(key);
    if (!info) {
      // Blanks and letter case are diagnosed there, since the lookup needs the key exactly.
      CheckUnknownKey(key);
      return;
    }
    auto previous = settings.values.find(key);
    // A second line for a key warns, except for the kinds BackgroundCount, Derived and ByteCount.
    // In every case the later line replaces the stored value.
    if (previous != settings.values.end() && info->kind != Kind::BackgroundCount && info->kind != Kind::Derived &&
        info->kind != Kind::ByteCount) {
      Add(Severity::Warning, key + " is set again; line " + std::to_string(previous->second.line) + " has no effect");
    }
    settings.values[key] = {line, value};
    CheckValue(*info, value);
  }

  void CheckUnknownKey(const std::string& key) {
    // " appName" trims to a known key and gets the blanks error with the right spelling. "APPNAME"
    // only matches below, when letter case is ignored.
    const std::string trimmed = Trim(key);
    if (const KeyInfo* info = FindKey(trimmed); info && trimmed != key) {
      Add(Severity::Error, "key '" + key + "' has blanks around it; the installer ignores the line (write " +
                               std::string(info->name) + "=value)");
      return;
    }
    for (const KeyInfo& info : kSettingKeys) {
      if (Lower(info.name) == Lower(trimmed)) {
        Add(Severity::Error, "key '" + key + "' differs in letter case from " + std::string(info.name) +
                                 "; the installer ignores the line");
        return;
      }
    }
    Add(Severity::Warning, "unknown key '" + key + "' is ignored");
  }
};

}  // namespace

std::string FormatFinding(const Finding& finding) {
  // Formats as "where: level: message", for example "file:4: warning: ..."; Note prints as "note".
  const char* level = finding.severity == Severity::Error ? "error" : finding.severity == Severity::Warning ? "warning" : "note";
  return finding.where + ": " + level + ": " + finding.message;
}

void CheckSettingsLines(SettingsFile& settings, std::vector<Finding>& findings) {
  // Expects settings.values to start empty: values kept from an earlier run would make every key
  // look set again.
  LineChecker checker{settings, findings};
  ForEachSettingsLine(settings.text, [&](int number, std::string_view line) {
    checker.line = number;
    checker.CheckLine(line);
  });
}

constexpr std::string_view kUninstallerKey = "uninstaller";

bool IsArchiveDownloadUrl(std::string_view url) {
  const std::string path = Lower(url.substr(0, url.find_first_of("?#")));
  return path.size() >= 3 && path.compare(path.size() - 3, 3, ".7z") == 0;
}

bool IsStubMode(const SettingsFile& settings) {
  auto it = settings.values.find(std::string(kStubModeKey));
  // Only exactly "1" selects stub mode; an absent key or any other value means embedded mode.
  return it != settings.values.end() && it->second.value == "1";
}

void CheckSettingsAgainstInputs(const SettingsFile& settings, const PackFacts& facts, std::vector<Finding>& findings) {
  // An absent key reads as "", so absent and empty are treated alike.
  auto value = [&](std::string_view key) {
    auto it = settings.values.find(std::string(key));
    return it == settings.values.end() ? std::string() : it->second.value;
  };
  // Locates a finding at the key's line, or at the file name alone when the key is absent.
  auto where = [&](std::string_view key) {
    auto it = settings.values.find(std::string(key));
    return it == settings.values.end() ? settings.name : settings.name + ":" + std::to_string(it->second.line);
  };
  if (value(kAppNameKey).empty()) {
    // The Apps & features entry is named after the product: with no name it would land
    // on the Uninstall key itself, and uninstalling would take every product's entry.
    if (value(kUninstallerKey) == "1") {
      // The error points at the appName line when one exists, and otherwise at the uninstaller
      // line.
      const bool named = settings.values.count(std::string(kAppNameKey)) != 0;
      findings.push_back({named ? where(kAppNameKey) : where(kUninstallerKey), Severity::Error,
                          "uninstaller=1 needs an appName: the Apps & features entry is named after it"});
    } else {
      findings.push_back({where(kAppNameKey), Severity::Warning, "appName is empty; the installer shows no product name"});
    }
  }
  if (IsStubMode(settings)) {
    const std::string url = value(kDownloadUrlKey);
    if (url.empty()) {
      findings.push_back({where(kDownloadUrlKey), Severity::Error, "stub mode (stubMode=1) needs a downloadUrl"});
    } else if (StartsWithNoCase(url, "http://")) {
      if (value(kDownloadSha256Key).empty()) {
        findings.push_back({where(kDownloadUrlKey), Severity::Error,
                            "downloadUrl is plain http:// without downloadSha256; the installer refuses it "
                            "(use https://, or give the hash: --download-file FILE fills it in)"});
      }
    } else if (!StartsWithNoCase(url, "https://")) {
      findings.push_back({where(kDownloadUrlKey), Severity::Error, "downloadUrl '" + url + "' is not an https:// address"});
    }
    // Stub mode warns when a payload is given as well.
    if (facts.hasPayload) {
      findings.push_back({settings.name, Severity::Warning, "stub mode downloads its setup; the packed payload is never used"});
    }
  } else {
    if (!facts.hasPayload) {
      findings.push_back({where(kStubModeKey), Severity::Error, "embedded mode (stubMode=0) needs a payload: pass --payload"});
    }
    const std::string exe = value(kExeNameKey);
    if (exe.empty()) {
      findings.push_back({where(kExeNameKey), Severity::Warning, "exeName is empty; the desktop shortcut would point at the install folder"});
    } else if (facts.payloadListed && !facts.exeNameInPayload) {
      findings.push_back({where(kExeNameKey), Severity::Error, "exeName '" + exe + "' is not at the top level of the payload"});
    }
  }
}

// Copies the text line by line, each line with its own '\n'. A line matches only when it starts
// with exactly key followed by '=', with no blanks and with letter case as given.
std::string SetKey(const std::string& text, const std::string& key, const std::string& value, bool addIfMissing) {
  std::string result;
  bool done = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    size_t next = end == std::string::npos ? text.size() : end + 1;
    std::string_view line = std::string_view(text).substr(start, next - start);
    if (line.substr(0, key.size() + 1) == key + "=") {
      if (!done) {
        // Keeps the replaced line's own ending ("\r\n", "\n" or none) after the new value.
        std::string_view ending = line.substr(line.find_first_of("\r\n") == std::string_view::npos ? line.size() : line.find_first_of("\r\n"));
        result += key + "=" + value;
        result += ending;
        done = true;
      }
    } else {
      result += line;
    }
    start = next;
  }
  if (!done && addIfMissing) {
    // Before appending, a line end is added if the text lacks one, CRLF when the text holds any
    // CRLF: "a=1\r\nb=2" with c=3 gives "a=1\r\nb=2\r\nc=3". The appended line has no ending, and
    // empty text gives just "key=value".
    if (!result.empty() && result.back() != '\n') result += text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    result += key + "=" + value;
  }
  return result;
}

}  // namespace tarvendo::pack
