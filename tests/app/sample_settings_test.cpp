// The kit's sample.cfg is where a product team learns the settings: every key of the key
// table that a team writes is documented there (what it does, its default as the table
// has it, an example), and nothing else is.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings_format.h"
#include "tests/support/test_files.h"

using namespace tarvendo;

namespace {

struct DocumentedKey {
  int line = 0;
  std::string value;                  // the example on the key's own line
  std::vector<std::string> comments;  // the comment lines right above it
};

// Keys in file order with the comment block above each; a blank line ends a block.
std::map<std::string, DocumentedKey> ReadSample(const std::string& text) {
  std::map<std::string, DocumentedKey> keys;
  std::vector<std::string> block;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      block.clear();
    } else if (line[0] == ';') {
      block.push_back(line.substr(1));
    } else if (const size_t equals = line.find('='); equals != std::string::npos) {
      keys[line.substr(0, equals)] = {number, line.substr(equals + 1), block};
      block.clear();
    }
  }
  return keys;
}

// Keys the packer writes itself: a team never sets them.
bool WrittenByPacker(const SettingKey& key) {
  return key.kind == SettingKind::BackgroundCount || key.kind == SettingKind::Derived ||
         key.kind == SettingKind::ByteCount;
}

std::string Trim(std::string text) {
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

// What is wrong with `sample` against the key table, one line per problem.
std::vector<std::string> CheckSample(const std::string& sample) {
  std::vector<std::string> problems;
  const std::map<std::string, DocumentedKey> documented = ReadSample(sample);
  std::set<std::string> known;
  for (const SettingKey& key : kSettingKeys) {
    const std::string name(key.name);
    known.insert(name);
    const auto found = documented.find(name);
    if (found == documented.end()) {
      if (!WrittenByPacker(key)) problems.push_back(name + ": not documented");
      continue;
    }
    const DocumentedKey& doc = found->second;
    bool described = false, example = !doc.value.empty();
    std::string defaultText;
    bool hasDefault = false;
    for (const std::string& comment : doc.comments) {
      const std::string text = Trim(comment);
      if (text.rfind("Default:", 0) == 0) {
        hasDefault = true;
        defaultText = Trim(text.substr(8));
      } else if (text.rfind("Example: " + name + "=", 0) == 0) {
        example = true;
      } else if (!text.empty()) {
        described = true;
      }
    }
    if (!described) problems.push_back(name + ": no description");
    if (!example) problems.push_back(name + ": no example");
    const std::string expected = key.defaultValue.empty() ? "empty" : std::string(key.defaultValue);
    // "empty (the Program Files folder, then appName)" explains an empty default.
    if (!hasDefault) {
      problems.push_back(name + ": no default");
    } else if (defaultText != expected && defaultText.rfind(expected + " (", 0) != 0) {
      problems.push_back(name + ": default '" + defaultText + "', the table says '" + expected + "'");
    }
  }
  for (const auto& [name, doc] : documented) {
    if (!known.count(name)) problems.push_back(name + ": not a key (line " + std::to_string(doc.line) + ")");
  }
  return problems;
}

}  // namespace

TEST(SampleSettings, KitSampleDocumentsEveryKeyWithTheTablesDefault) {
  const std::string sample = testsupport::ReadFileBytes(testsupport::WindowsPathOfUnix(TARVENDO_KIT_SAMPLE));
  ASSERT_FALSE(sample.empty()) << TARVENDO_KIT_SAMPLE;
  std::string all;
  for (const std::string& problem : CheckSample(sample)) all += problem + "\n";
  EXPECT_EQ(all, "");
}

// The check itself catches each way the sample can drift from the table.
TEST(SampleSettings, CheckNamesEachKindOfDrift) {
  std::string full;
  for (const SettingKey& key : kSettingKeys) {
    if (WrittenByPacker(key)) continue;
    full += "; What it does.\n; Default: " +
            (key.defaultValue.empty() ? std::string("empty") : std::string(key.defaultValue)) + ".\n" +
            std::string(key.name) + "=x\n";
  }
  ASSERT_EQ(CheckSample(full), std::vector<std::string>{});
  struct Case {
    const char* name;
    std::string from, to;
    std::string problem;
  };
  const Case cases[] = {
      {"undocumented", "; What it does.\n; Default: empty.\nappVersion=x\n", "", "appVersion: not documented"},
      {"unknown key", "", "; Old.\n; Default: empty.\nbogusKey=1\n", "bogusKey: not a key (line "},
      {"wrong default", "; Default: 1.\ncreateShortcut=x", "; Default: 0.\ncreateShortcut=x",
       "createShortcut: default '0', the table says '1'"},
      {"no default", "; Default: auto.\nlanguage=x", "language=x", "language: no default"},
      {"no description", "; What it does.\n; Default: empty.\npublisher=x",
       "; Default: empty.\npublisher=x", "publisher: no description"},
      {"no example", "regKey=x", "regKey=", "regKey: no example"},
  };
  for (const Case& c : cases) {
    std::string sample = full;
    if (c.from.empty()) {
      sample += c.to;
    } else {
      const size_t at = sample.find(c.from);
      ASSERT_NE(at, std::string::npos) << c.name;
      sample.replace(at, c.from.size(), c.to);
    }
    const std::vector<std::string> problems = CheckSample(sample);
    ASSERT_EQ(problems.size(), 1u) << c.name;
    EXPECT_EQ(problems[0].rfind(c.problem, 0), 0u) << c.name << ": " << problems[0];
  }
}
