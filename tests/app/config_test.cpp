/*
 * Tests reading the installer's key=value settings text into an InstallerConfig, and turning its
 * colour strings into COLORREF values. Parse runs ParseConfigText on a default-built record, so
 * each case shows exactly which fields a text changes from the defaults checked first.
 * Table-driven cases use member pointers, so one loop covers many fields. A seeded random run and
 * a multi-megabyte input check that any text parses within bounds. The last tests walk
 * kSettingKeys, checking each row of that table against its field and its default.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/config.h"

using namespace tarvendo;

namespace {
// Starts from a default-built record, so keys absent from the text keep their defaults; cases that
// expect a default back rely on this.
InstallerConfig Parse(std::string_view text) {
  InstallerConfig config;
  ParseConfigText(text, config);
  return config;
}
}  // namespace

// An empty text is the baseline: these are the values any text without known keys leaves behind.
TEST(ConfigLoader, DefaultsWhenTextIsEmpty) {
  InstallerConfig c = Parse("");
  EXPECT_EQ(c.appName, L"");
  EXPECT_EQ(c.buttonTextColor, L"#FFFFFF");
  EXPECT_EQ(c.appNameColor, L"#FFFFFF");
  EXPECT_EQ(c.language, L"auto");
  EXPECT_TRUE(c.createShortcut);
  EXPECT_FALSE(c.addToPath);
  EXPECT_TRUE(c.createUninstaller);
  EXPECT_FALSE(c.stubMode);
  EXPECT_TRUE(c.backgroundResourceIds.empty());
}

// One text case: the label printed on failure, the input, a pointer to the wide-string member to
// read, and the value that member must then hold.
struct TextCase {
  const char* name;
  std::string text;
  std::wstring InstallerConfig::*field;
  std::wstring expected;
};

// Keys match exactly, with case and leading blanks counted and nothing trimmed. A value runs from
// the first '=' to the line end, losing one carriage return before the line feed. The last line
// needs no break. A BOM joins the first key's name, so that key matches nothing. Values are UTF-8,
// with bad bytes becoming U+FFFD. language and stubLanguage write the same field, so the later one
// wins, and an empty value reads as auto.
TEST(ConfigLoader, TextKeyRules) {
  const std::vector<TextCase> cases = {
      {"crlf line", "appName=Foo\r\nurl=u\r\n", &InstallerConfig::appName, L"Foo"},
      {"bare lf", "appName=Foo\nurl=u", &InstallerConfig::url, L"u"},
      {"last line without break", "url=a\nappName=Last", &InstallerConfig::appName, L"Last"},
      {"value with equals", "url=x=y\r\n", &InstallerConfig::url, L"x=y"},
      {"spaces around equals", "appName = Foo\r\n", &InstallerConfig::appName, L""},
      {"leading blank in key", " appName=Foo", &InstallerConfig::appName, L""},
      {"other case", "AppName=Foo", &InstallerConfig::appName, L""},
      {"comment", ";appName=Foo", &InstallerConfig::appName, L""},
      {"hash is an ordinary key", "#appName=Foo", &InstallerConfig::appName, L""},
      {"no equals", "appName\nappName", &InstallerConfig::appName, L""},
      {"last duplicate wins", "appName=A\r\nappName=B\r\n", &InstallerConfig::appName, L"B"},
      {"empty value empties", "buttonTextColor=\r\n", &InstallerConfig::buttonTextColor, L""},
      {"spaces kept", "publisher=  P Q  \r\n", &InstallerConfig::publisher, L"  P Q  "},
      {"two carriage returns keep one", "appName=Foo\r\r\n", &InstallerConfig::appName, L"Foo\r"},
      {"utf8 value", "appName=\xE7\xAC\x94\xE8\xAE\xB0 \xC3\xA9", &InstallerConfig::appName, L"\u7B14\u8BB0 \u00E9"},
      {"invalid utf8 gives replacement", "appName=A\xFF" "B", &InstallerConfig::appName, L"A\uFFFDB"},
      {"bom swallows first key", "\xEF\xBB\xBF" "appName=Foo\r\nurl=u", &InstallerConfig::appName, L""},
      {"unknown key ignored", "colour=#fff\r\nappName=Z", &InstallerConfig::appName, L"Z"},
      {"language empty means auto", "language=", &InstallerConfig::language, L"auto"},
      {"later of language keys wins", "language=de\r\nstubLanguage=fr\r\n", &InstallerConfig::language, L"fr"},
      {"stubLanguage then language", "stubLanguage=fr\r\nlanguage=ja", &InstallerConfig::language, L"ja"},
  };
  for (const TextCase& c : cases) {
    InstallerConfig config = Parse(c.text);
    EXPECT_EQ(config.*(c.field), c.expected) << c.name;
  }
}

// A flag is true only when its value is exactly "1", with at most a line break after it; "true",
// "01", blanks or an empty value give false, so even a default-true flag such as createShortcut
// turns false on any other value.
TEST(ConfigLoader, BooleansAreExactlyOne) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"stubMode=1\r\n", true}, {"stubMode=1", true},   {"stubMode=true", false}, {"stubMode= 1", false},
      {"stubMode=01", false},   {"stubMode=", false},   {"stubMode=1 ", false},   {"stubMode=0", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Parse(text).stubMode, expected) << text;
  EXPECT_FALSE(Parse("createShortcut=0").createShortcut);
  EXPECT_FALSE(Parse("createShortcut=yes").createShortcut);
  EXPECT_TRUE(Parse("addToPath=1\r\n").addToPath);
  EXPECT_FALSE(Parse("createUninstaller=\r\n").createUninstaller);
}

// bgCount becomes resource ids counting up from 211, at most eight: 12 gives 211 to 218, 2 gives
// 211 and 212. The count is read as a signed integer with leading blanks and '+' allowed and
// trailing junk ignored, so "  +3xyz" gives three. Zero, negative, non-numeric, empty and
// out-of-int32 values give none, while 2147483647 is still capped at eight. A repeated key appends
// again rather than replacing.
TEST(ConfigLoader, BackgroundCount) {
  const std::vector<std::pair<std::string, std::vector<int32_t>>> cases = {
      {"bgCount=12", {211, 212, 213, 214, 215, 216, 217, 218}},
      {"bgCount=2\r\n", {211, 212}},
      {"bgCount=0", {}},
      {"bgCount=-3", {}},
      {"bgCount=1\r\nbgCount=1\r\n", {211, 211}},
      {"bgCount=  +3xyz", {211, 212, 213}},
      {"bgCount=abc", {}},
      {"bgCount=", {}},
      {"bgCount=99999999999999999999", {}},
      {"bgCount=2147483648", {}},
      {"bgCount=-2147483649", {}},
      {"bgCount=2147483647", {211, 212, 213, 214, 215, 216, 217, 218}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Parse(text).backgroundResourceIds, expected) << text;
}

// Presence fields are never taken from the text: naming them leaves both flags false and the logo
// id 0.
TEST(ConfigLoader, PresenceKeysInTextAreIgnored) {
  InstallerConfig c = Parse("hasPayload=1\r\nhasLogo=1\r\nhasExtractor=1");
  EXPECT_FALSE(c.hasPayload);
  EXPECT_FALSE(c.hasExtractor);
  EXPECT_EQ(c.logoResourceId, 0);
}

TEST(ConfigLoader, NulBytesAndJunkNeverCrash) {
  // The explicit length of 18 keeps the NUL inside the value, which must survive as a character
  // rather than end the text.
  std::string withNul("appName=A\0B\r\nurl=u", 18);
  InstallerConfig c = Parse(withNul);
  EXPECT_EQ(c.appName, std::wstring(L"A\0B", 3));
  EXPECT_EQ(c.url, L"u");

  // A fixed seed makes a failing round repeat on every run.
  std::mt19937 rng(20261212);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 400);
  const char* keys[] = {"appName=", "bgCount=", "stubMode=", "language=", "\r\n", "\n", "=", ";"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int n = length(rng);
    for (int i = 0; i < n; ++i) {
      // About one step in thirteen (20 of 256) inserts a key or separator, so random bytes often
      // form real lines.
      if (byte(rng) < 20) text += keys[byte(rng) % 8];
      else text.push_back(static_cast<char>(byte(rng)));
    }
    InstallerConfig config = Parse(text);
    // Each "bgCount=" takes eight bytes and adds at most eight ids, so n bytes hold at most n/8
    // such keys; the +1 covers rounding down.
    ASSERT_LE(config.backgroundResourceIds.size(), 8u * (text.size() / 8 + 1));
    for (int32_t id : config.backgroundResourceIds) ASSERT_TRUE(id >= 211 && id <= 218);
  }
  // Megabytes of junk with a known key at the very end.
  std::string big(4 * 1024 * 1024, 'x');
  // Placed after 4 MiB, so a reader that stopped early or limited its input would miss the key.
  big += "\nappName=End";
  EXPECT_EQ(Parse(big).appName, L"End");
}

// LoadConfig on this executable's own module finds no settings resource and must fall back to the
// defaults, presence fields included.
TEST(ConfigLoader, MissingResourceGivesDefaults) {
  // The test program carries no configuration resource.
  InstallerConfig c = LoadConfig(GetModuleHandleW(nullptr));
  EXPECT_EQ(c.appName, L"");
  EXPECT_EQ(c.language, L"auto");
  EXPECT_FALSE(c.hasPayload);
  EXPECT_FALSE(c.hasExtractor);
  EXPECT_EQ(c.logoResourceId, 0);
}

// COLORREF is 0x00BBGGRR, so "#1677FF" (red 16, green 77, blue FF) becomes 0xFF7716. The '#' is
// optional, but only one is stripped. Five digits read as pairs with a short last pair ("#12345"
// gives 12, 34, 05, so 0x053412). A pair is read up to its first non-hex digit ("1G" gives 01),
// but a pair with no hex digit, three digits, or empty text gives the fallback. Digits past six
// are ignored.
TEST(Colors, ParseColor) {
  const COLORREF fb = 0x123456;
  const std::vector<std::pair<std::wstring, COLORREF>> cases = {
      {L"#1677FF", 0xFF7716},
      {L"#FFF", fb},
      {L"#12345", 0x053412},
      {L"1677FF", 0xFF7716},
      {L"#ffffff", 0xFFFFFF},
      {L"#2563EB", 0xEB6325},
      {L"#GG0000", fb},
      {L"#00GG00", fb},
      {L"#0000GG", fb},
      {L"#1G2233", 0x332201},
      {L"", fb},
      {L"#12345678", 0x563412},
      {L"##123456", fb},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseColor(text, fb), expected) << std::string(text.begin(), text.end());
}

// The accent counts as automatic when, after trimming surrounding whitespace, it is empty, a lone
// '#', white or #2563EB in any case; a doubled '#' or a near-white colour is an explicit choice.
TEST(Colors, AutomaticAccent) {
  const std::vector<std::pair<std::wstring, bool>> cases = {
      {L"", true},        {L"#FFFFFF", true},       {L"#ffffff", true}, {L" #2563eb ", true},
      {L"2563EB", true},  {L"#1677FF", false},      {L"#", true},       {L"\t#fFfFfF\r\n", true},
      {L"##FFFFFF", false}, {L"#FFFFFE", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(IsAutomaticAccent(text), expected) << std::string(text.begin(), text.end());
}

// A default record's accent 0xEB6325 is the COLORREF of #2563EB; an unreadable button colour falls
// back to white, while an explicit black app-name colour is honoured as 0.
TEST(Colors, Accessors) {
  InstallerConfig c;
  EXPECT_EQ(AccentColor(c), 0xEB6325u);
  EXPECT_EQ(ButtonTextColor(c), 0xFFFFFFu);
  EXPECT_EQ(AppNameColor(c), 0xFFFFFFu);
  c.accentColor = L"#102030";
  c.buttonTextColor = L"bad";
  c.appNameColor = L"#000000";
  EXPECT_EQ(AccentColor(c), 0x302010u);
  EXPECT_EQ(ButtonTextColor(c), 0xFFFFFFu);
  EXPECT_EQ(AppNameColor(c), 0u);
}

// Every row of the key table reaches the field it names, and a default-built
// record carries the table's defaults: a key added to the table needs no other
// wiring in the reader.
TEST(ConfigLoader, EveryKeyOfTheTableFillsItsField) {
  const InstallerConfig defaults;
  for (const SettingKey& key : kSettingKeys) {
    const std::string name(key.name);
    // A row has a text member, a flag member or neither, and each branch checks that one kind.
    if (key.text) {
      const std::wstring expectedDefault(key.defaultValue.begin(), key.defaultValue.end());
      EXPECT_EQ(defaults.*(key.text), expectedDefault) << name;
      // The value holds a two-byte UTF-8 character and a trailing '!', so the field must receive
      // decoded text with nothing trimmed.
      EXPECT_EQ(Parse(name + "=v\xC3\xA9!\r\n").*(key.text), L"v\u00E9!") << name;
    } else if (key.flag) {
      // A flag's default is true exactly when the table's default text is "1".
      EXPECT_EQ(defaults.*(key.flag), key.defaultValue == "1") << name;
      EXPECT_TRUE(Parse(name + "=1").*(key.flag)) << name;
      EXPECT_FALSE(Parse(name + "=0").*(key.flag)) << name;
    } else {
      // The packer's own keys change no field the installer reads.
      const InstallerConfig parsed = Parse(name + "=1");
      for (const SettingKey& other : kSettingKeys) {
        if (other.text) {
          EXPECT_EQ(parsed.*(other.text), defaults.*(other.text)) << name << " " << other.name;
        }
        if (other.flag) {
          EXPECT_EQ(parsed.*(other.flag), defaults.*(other.flag)) << name << " " << other.name;
        }
      }
      EXPECT_EQ(parsed.logoResourceId, 0) << name;
      EXPECT_FALSE(parsed.hasPayload) << name;
    }
  }
}

// The packer records the unpacked size; anything but plain digits leaves it unknown (0),
// since a wrong size would refuse an installation that fits.
TEST(ConfigLoader, PayloadBytesDigitsOnly) {
  // 1099511627776 is 2^40, so the field must hold more than 32 bits. Twenty nines overflow 64 bits
  // and give 0, as do signs, blanks and trailing letters. A trailing carriage return is accepted.
  const std::vector<std::pair<std::string, uint64_t>> cases = {
      {"payloadBytes=12345", 12345},
      {"payloadBytes=12345\r", 12345},
      {"payloadBytes=1099511627776", 1099511627776ull},
      {"payloadBytes=99999999999999999999", 0},
      {"payloadBytes=12x", 0},
      {"payloadBytes= 12", 0},
      {"payloadBytes=-5", 0},
      {"payloadBytes=", 0},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(Parse(text).payloadBytes, bytes) << text;
  EXPECT_EQ(InstallerConfig().payloadBytes, 0u);
  // uninstaller defaults to false, and a value of exactly 1 sets it.
  EXPECT_TRUE(Parse("uninstaller=1").uninstaller);
  EXPECT_FALSE(InstallerConfig().uninstaller);
}
