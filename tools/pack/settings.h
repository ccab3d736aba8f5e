#pragma once
// The settings file (the installer's configuration resource, RCDATA 201): the
// checks the packer runs before writing, and the keys it keeps in step with the
// packed resources. The installer itself ignores every mistake silently; these
// checks are where a product team hears about them.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvendo::pack {

enum class Severity { Note, Warning, Error };

struct Finding {
  std::string where;  // file name, or file name and line
  Severity severity;
  std::string message;
};

std::string FormatFinding(const Finding& finding);

struct SettingValue {
  int line = 0;
  std::string value;  // without the line end
};

struct SettingsFile {
  std::string name;                              // for messages
  std::string text;                              // exactly as read
  std::map<std::string, SettingValue> values;    // known keys, last line wins
};

// Checks every line of the text; fills `settings.values` with the known keys.
void CheckSettingsLines(SettingsFile& settings, std::vector<Finding>& findings);

// Facts about the other inputs that some checks need.
struct PackFacts {
  bool hasPayload = false;
  bool payloadListed = false;     // the payload's top level is known (a folder, or a listed archive)
  bool exeNameInPayload = false;  // meaningful when payloadListed
};

// Checks that depend on the mode and on the other inputs.
void CheckSettingsAgainstInputs(const SettingsFile& settings, const PackFacts& facts, std::vector<Finding>& findings);

bool IsStubMode(const SettingsFile& settings);

// True when a stub downloads a 7z archive: the URL's path (query and fragment left
// out) ends in ".7z" in any letter case. Such a stub unpacks it with its own extractor.
bool IsArchiveDownloadUrl(std::string_view url);

// Sets `key` to `value`: the first line with that key is rewritten and later ones
// removed; when there is none and `addIfMissing`, a line is appended.
std::string SetKey(const std::string& text, const std::string& key, const std::string& value, bool addIfMissing);

}  // namespace tarvendo::pack
