#include "settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "sha256.h"

#include "app/settings_format.h"

namespace tarvendo::pack {
namespace {

using Kind = SettingKind;
using KeyInfo = SettingKey;

const KeyInfo* FindKey(std::string_view key) { return FindSettingKey(key); }

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string Trim(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(start, end - start + 1));
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    if (extra == 9 || i + extra >= text.size() + (extra ? 0 : 1)) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    }
    i += extra + 1;
  }
  return true;
}

bool IsStrictColour(std::string_view value) {
  if (value.size() != 7 || value[0] != '#') return false;
  return std::all_of(value.begin() + 1, value.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// True when the installer's lenient colour reader finds a colour in `value`
// (at least six characters, then three strtoul reads of two characters each).
bool InstallerParsesColour(std::string_view value) {
  if (value.size() < 6) return false;
  if (value.front() == '#') value.remove_prefix(1);
  for (size_t i = 0; i < 3; ++i) {
    std::string piece(i * 2 < value.size() ? value.substr(i * 2, 2) : std::string_view());
    char* end = nullptr;
    std::strtoul(piece.c_str(), &end, 16);
    if (end == piece.c_str()) return false;
  }
  return true;
}

bool HasControlCharacter(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// The installer writes its record under HKLM\SOFTWARE\<regKey>: anything but a plain
// relative path could land elsewhere. Empty when the key is fine.
std::string RegKeyProblem(std::string_view key) {
  if (key.front() == '\\' || key.front() == '/') return "starts with a separator; write a path below SOFTWARE such as Vendor\\Product";
  if (key.find('/') != std::string_view::npos) return "holds '/'; registry paths use '\\'";
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find('\\', start);
    if (end == std::string_view::npos) end = key.size();
    const std::string_view part = key.substr(start, end - start);
    if (part.empty()) return "has an empty part (two '\\' in a row, or one at the end)";
    if (part == "." || part == "..") return "holds '" + std::string(part) + "'";
    start = end + 1;
  }
  return "";
}

// exeName is joined to the install folder: it must stay inside it. Empty when fine.
std::string ExeNameProblem(std::string_view name) {
  if (name.front() == '\\' || name.front() == '/') return "starts with a separator";
  if (name.find(':') != std::string_view::npos) return "holds ':' (a drive or a stream)";
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return "holds '..'";
    start = end + 1;
  }
  return "";
}

struct LineChecker {
  SettingsFile& settings;
  std::vector<Finding>& findings;
  int line = 0;

  void Add(Severity severity, const std::string& message) {
    findings.push_back({settings.name + ":" + std::to_string(line), severity, message});
  }

  void CheckValue(const KeyInfo& info, const std::string& value) {
    const std::string key(info.name);
    if (HasControlCharacter(value)) {
      Add(Severity::Error, key + " holds a control character (a tab or another invisible character); remove it");
    }
    if (key == "regKey" && !value.empty()) {
      if (const std::string problem = RegKeyProblem(value); !problem.empty()) {
        Add(Severity::Error, "regKey '" + value + "' " + problem + "; the installer writes no record for it");
      }
    }
    if (key == "exeName" && !value.empty()) {
      if (const std::string problem = ExeNameProblem(value); !problem.empty()) {
        Add(Severity::Error, "exeName '" + value + "' " + problem +
                                 "; it must name a file inside the install folder, and the installer ignores it");
      }
    }
    switch (info.kind) {
      case Kind::Boolean:
        if (value != "0" && value != "1") {
          Add(Severity::Error, key + "=" + value + " is not 0 or 1; the installer reads anything but 1 as 0 (off)");
        }
        break;
      case Kind::Colour:
        if (value.empty() || IsStrictColour(value)) break;
        if (InstallerParsesColour(value)) {
          Add(Severity::Warning, key + " '" + value + "' is not of the form #RRGGBB; the installer reads a different colour from it");
        } else {
          Add(Severity::Warning, key + " '" + value + "' is not a colour of the form #RRGGBB; the installer uses its default colour");
        }
        break;
      case Kind::Link:
        if (!value.empty() && !StartsWithNoCase(value, "https://") && !StartsWithNoCase(value, "http://")) {
          Add(Severity::Warning, key + " '" + value + "' is not a web address (http:// or https://)");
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
    if (!value.empty() && (value.front() == ' ' || value.back() == ' ') && info.kind != Kind::Boolean) {
      Add(Severity::Warning, key + " has blanks around its value; the installer keeps them");
    }
    if (!IsValidUtf8(value)) Add(Severity::Warning, key + " is not valid UTF-8; invalid bytes show as replacement characters");
  }

  void CheckLine(std::string_view raw) {
    std::string_view body = raw;
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    if (line == 1 && body.substr(0, 3) == "\xEF\xBB\xBF") {
      Add(Severity::Error, "the file starts with a UTF-8 byte-order mark; the installer would read it as part of the first key");
      body.remove_prefix(3);
    }
    if (body.empty() || body.front() == ';') return;
    if (body.find('\r') != std::string_view::npos) {
      Add(Severity::Error, "carriage return inside a line; the installer splits lines at line feeds only");
      return;
    }
    size_t eq = body.find('=');
    if (body.front() == '#') {
      Add(Severity::Warning, "'#' does not start a comment (';' does); the line is read as a setting and ignored");
      return;
    }
    if (eq == std::string_view::npos) {
      if (!Trim(body).empty()) Add(Severity::Warning, "line has no '=' and is ignored");
      return;
    }
    const std::string key(body.substr(0, eq));
    const std::string value(body.substr(eq + 1));
    const KeyInfo* info = FindKey(key);
    if (!info) {
      CheckUnknownKey(key);
      return;
    }
    auto previous = settings.values.find(key);
    if (previous != settings.values.end() && info->kind != Kind::BackgroundCount && info->kind != Kind::Derived &&
        info->kind != Kind::ByteCount) {
      Add(Severity::Warning, key + " is set again; line " + std::to_string(previous->second.line) + " has no effect");
    }
    settings.values[key] = {line, value};
    CheckValue(*info, value);
  }

  void CheckUnknownKey(const std::string& key) {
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
  const char* level = finding.severity == Severity::Error ? "error" : finding.severity == Severity::Warning ? "warning" : "note";
  return finding.where + ": " + level + ": " + finding.message;
}

void CheckSettingsLines(SettingsFile& settings, std::vector<Finding>& findings) {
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
  return it != settings.values.end() && it->second.value == "1";
}

void CheckSettingsAgainstInputs(const SettingsFile& settings, const PackFacts& facts, std::vector<Finding>& findings) {
  auto value = [&](std::string_view key) {
    auto it = settings.values.find(std::string(key));
    return it == settings.values.end() ? std::string() : it->second.value;
  };
  auto where = [&](std::string_view key) {
    auto it = settings.values.find(std::string(key));
    return it == settings.values.end() ? settings.name : settings.name + ":" + std::to_string(it->second.line);
  };
  if (value(kAppNameKey).empty()) {
    // The Apps & features entry is named after the product: with no name it would land
    // on the Uninstall key itself, and uninstalling would take every product's entry.
    if (value(kUninstallerKey) == "1") {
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
    if (!result.empty() && result.back() != '\n') result += text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    result += key + "=" + value;
  }
  return result;
}

}  // namespace tarvendo::pack
