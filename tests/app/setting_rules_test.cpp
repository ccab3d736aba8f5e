// The rules regKey, the links and appName are held to, and what an installer does with a
// value packed without them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/config.h"
#include "app/setting_rules.h"

using namespace tarvendo;

namespace {

// Maps each RegKeyVerdict to a short word so that EXPECT_STREQ failures print the verdict by name
// rather than as a number; any value outside the listed enumerators prints as "?".
const char* Name(RegKeyVerdict verdict) {
  switch (verdict) {
    case RegKeyVerdict::kAccepted: return "accepted";
    case RegKeyVerdict::kSinglePart: return "single part";
    case RegKeyVerdict::kSeparatorAtStart: return "separator at start";
    case RegKeyVerdict::kForwardSlash: return "forward slash";
    case RegKeyVerdict::kEmptyPart: return "empty part";
    case RegKeyVerdict::kDotPart: return "dot part";
    case RegKeyVerdict::kPartTooLong: return "part too long";
    case RegKeyVerdict::kSharedFirstPart: return "shared first part";
    case RegKeyVerdict::kSharedPart: return "shared part";
  }
  return "?";
}

// Does the same for LinkKind, so that a wrong classification shows up as two readable words in the
// failure message.
const char* Name(LinkKind kind) {
  switch (kind) {
    case LinkKind::kEmpty: return "empty";
    case LinkKind::kHttps: return "https";
    case LinkKind::kHttp: return "http";
    case LinkKind::kOther: return "other";
  }
  return "?";
}

}  // namespace

// Each row gives a key, the verdict CheckRegKey must return, and the part it must name as the
// cause (empty when accepted or when the cause is an empty part).
TEST(CheckRegKey, TheProductsOwnKeyOnly) {
  // A part of 255 characters is accepted and one of 256 is refused as kPartTooLong, so 255 is the
  // largest allowed length for a single part.
  const std::wstring longest(255, L'k');
  struct Case {
    std::wstring key;
    RegKeyVerdict verdict;
    std::wstring part;
  };
  // The rows fix several orderings. An empty key is accepted. Shared first parts are matched
  // case-insensitively and only as whole parts ("MicrosoftTools" passes). "Microsoft" is allowed
  // in a later position. A lone "Run" reports kSharedPart rather than kSinglePart. A trailing
  // separator counts as an empty part.
  const Case cases[] = {
      {L"", RegKeyVerdict::kAccepted, L""},
      {L"Tarvendo\\Notes", RegKeyVerdict::kAccepted, L""},
      {L"Acme\\UninstallHelper", RegKeyVerdict::kAccepted, L""},
      {L"MicrosoftTools\\Notes", RegKeyVerdict::kAccepted, L""},
      {L"Acme\\Runner", RegKeyVerdict::kAccepted, L""},
      {L"Acme\\" + longest, RegKeyVerdict::kAccepted, L""},
      {L"Acme\\" + longest + L"k", RegKeyVerdict::kPartTooLong, longest + L"k"},
      {L"TarvendoNotes", RegKeyVerdict::kSinglePart, L"TarvendoNotes"},
      {L"Microsoft\\Windows\\CurrentVersion\\Run", RegKeyVerdict::kSharedFirstPart, L"Microsoft"},
      {L"Microsoft", RegKeyVerdict::kSharedFirstPart, L"Microsoft"},
      {L"microsoft\\Acme", RegKeyVerdict::kSharedFirstPart, L"microsoft"},
      {L"CLASSES\\exefile", RegKeyVerdict::kSharedFirstPart, L"CLASSES"},
      {L"Policies\\Acme", RegKeyVerdict::kSharedFirstPart, L"Policies"},
      {L"Wow6432Node\\Acme", RegKeyVerdict::kSharedFirstPart, L"Wow6432Node"},
      {L"Clients\\Mail", RegKeyVerdict::kSharedFirstPart, L"Clients"},
      {L"RegisteredApplications", RegKeyVerdict::kSharedFirstPart, L"RegisteredApplications"},
      {L"odbc\\odbc.ini", RegKeyVerdict::kSharedFirstPart, L"odbc"},
      {L"Acme\\Microsoft", RegKeyVerdict::kAccepted, L""},
      {L"Acme\\Run", RegKeyVerdict::kSharedPart, L"Run"},
      {L"Acme\\runonce\\x", RegKeyVerdict::kSharedPart, L"runonce"},
      {L"Acme\\RunOnceEx", RegKeyVerdict::kSharedPart, L"RunOnceEx"},
      {L"Acme\\Uninstall", RegKeyVerdict::kSharedPart, L"Uninstall"},
      {L"Acme\\App Paths\\notes.exe", RegKeyVerdict::kSharedPart, L"App Paths"},
      {L"Run", RegKeyVerdict::kSharedPart, L"Run"},
      {L"\\Acme\\Notes", RegKeyVerdict::kSeparatorAtStart, L"\\"},
      {L"Acme/Notes", RegKeyVerdict::kForwardSlash, L"/"},
      {L"Acme\\\\Notes", RegKeyVerdict::kEmptyPart, L""},
      {L"Acme\\Notes\\", RegKeyVerdict::kEmptyPart, L""},
      {L"..\\..\\Microsoft", RegKeyVerdict::kDotPart, L".."},
      {L"Acme\\.\\Notes", RegKeyVerdict::kDotPart, L"."},
  };
  for (const Case& c : cases) {
    const RegKeyCheck check = CheckRegKey(c.key);
    // The key is cut to 60 characters for the message, because the over-long rows hold more than
    // 256 characters.
    EXPECT_STREQ(Name(check.verdict), Name(c.verdict)) << testing::PrintToString(c.key.substr(0, 60));
    EXPECT_EQ(check.part, c.part) << testing::PrintToString(c.key.substr(0, 60));
    // Only kAccepted and kSinglePart are usable. A single-part key is reported but still written.
    EXPECT_EQ(IsUsableRegKey(check.verdict),
              c.verdict == RegKeyVerdict::kAccepted || c.verdict == RegKeyVerdict::kSinglePart);
    // Every verdict except kAccepted has problem text, including the usable kSinglePart.
    EXPECT_EQ(RegKeyProblemText(check.verdict).empty(), c.verdict == RegKeyVerdict::kAccepted);
  }
}

// Only http and https links with a host count as web pages. The scheme is matched
// case-insensitively, while an empty host, an unknown scheme, a bare path, or whitespace anywhere
// in the link makes it kOther.
TEST(ClassifyLink, WebPagesOnly) {
  const struct {
    std::wstring link;
    LinkKind kind;
  } cases[] = {
      {L"", LinkKind::kEmpty},
      {L"https://tarvendo.example/license", LinkKind::kHttps},
      {L"HTTPS://Tarvendo.example", LinkKind::kHttps},
      {L"http://tarvendo.example/l", LinkKind::kHttp},
      {L"https://", LinkKind::kOther},
      {L"https:///C:/Windows/System32/cmd.exe", LinkKind::kOther},
      {L"C:\\windows\\system32\\cmd.exe", LinkKind::kOther},
      {L"cmd.exe", LinkKind::kOther},
      {L"javascript:alert(1)", LinkKind::kOther},
      {L"file:///C:/x.txt", LinkKind::kOther},
      {L"\\\\host\\share\\l.txt", LinkKind::kOther},
      {L"ms-settings:privacy", LinkKind::kOther},
      {L"https://a.example/ x.exe", LinkKind::kOther},
      {L" https://a.example", LinkKind::kOther},
      {L"https://a.example/\n", LinkKind::kOther},
      {L"httpsx://a.example", LinkKind::kOther},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(Name(ClassifyLink(c.link)), Name(c.kind)) << testing::PrintToString(c.link);
  }
}

TEST(AppNameRules, FormatCharactersAndLength) {
  // Every refused character named in the rules, and the two that stay.
  for (char32_t c : {0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068,
                     0x2069, 0x00AD, 0x200B, 0x2060, 0xFEFF, 0xE0001, 0xE007F, 0x1D173}) {
    // The second list below holds the two joiners that stay, plus ordinary characters and the
    // neighbours 0x202F and 0x2065, which sit just outside the refused ranges and pin their edges.
    EXPECT_TRUE(IsRefusedFormatCharacter(c)) << CodePointName(c);
  }
  for (char32_t c : {0x200C, 0x200D, 0x0041, 0x0645, 0x202F, 0x2065, 0x1F600}) {
    EXPECT_FALSE(IsRefusedFormatCharacter(c)) << CodePointName(c);
  }
  // Returns the first refused code point, or 0 when there is none. The second name uses 0x200C,
  // which is not refused.
  EXPECT_EQ(FirstRefusedFormatCharacter(L"Acme\u202Eexe.txt"), char32_t{0x202E});
  EXPECT_EQ(FirstRefusedFormatCharacter(L"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"), char32_t{0});
  // In a 16-bit wstring, U+E0001 is stored as two surrogate units, so the function must join the
  // pair before testing it.
  EXPECT_EQ(FirstRefusedFormatCharacter(L"Acme\U000E0001"), char32_t{0xE0001}) << "a pair of surrogates";
  // The name is "U+" followed by uppercase hex, with four digits inside the BMP and five above it.
  EXPECT_EQ(CodePointName(0x202E), "U+202E");
  EXPECT_EQ(CodePointName(0xE0001), "U+E0001");

  // CleanAppName removes refused characters wherever they stand and keeps 0x200C.
  EXPECT_EQ(CleanAppName(L"Acme\u202Eexe.txt"), L"Acmeexe.txt");
  EXPECT_EQ(CleanAppName(L"\u200EAcme\u2066 Notes\u2069"), L"Acme Notes");
  EXPECT_EQ(CleanAppName(L"Zi\u200Cn"), L"Zi\u200Cn");
  // The limit is 128 UTF-16 units: 128 stays whole, and 100000 is cut to 128.
  EXPECT_EQ(CleanAppName(std::wstring(128, L'n')), std::wstring(128, L'n'));
  EXPECT_EQ(CleanAppName(std::wstring(100000, L'n')), std::wstring(128, L'n'));
  // A pair that would end past the limit goes whole, never half.
  const std::wstring emoji = L"\U0001F600";
  // 127 units plus a two-unit pair would make 129, so the pair is dropped whole. With 126 units
  // the total is exactly 128, so the pair stays.
  EXPECT_EQ(CleanAppName(std::wstring(127, L'n') + emoji), std::wstring(127, L'n'));
  EXPECT_EQ(CleanAppName(std::wstring(126, L'n') + emoji), std::wstring(126, L'n') + emoji);
  // Utf16Units counts the surrogate pair as two units, which is the count the 128 limit uses.
  EXPECT_EQ(Utf16Units(std::wstring(126, L'n') + emoji), 128u);
  // Valid three- and four-byte sequences decode to their code points (the four-byte one becomes a
  // surrogate pair), and the stray byte 0xFF becomes U+FFFD instead of failing the conversion.
  EXPECT_EQ(WideFromUtf8("Acme \xE2\x80\xAE\xF0\x9F\x98\x80 \xFF"), L"Acme \u202E\U0001F600 \uFFFD");
}

// An installer packed without these checks drops what breaks them, and says what it dropped.
TEST(ApplySettingRules, DropsWhatThePackerWouldRefuse) {
  // This config breaks three rules: a refused character in appName, a shared first part in regKey,
  // and a licenseUrl that is not a web page. The https url is left as it is.
  InstallerConfig config;
  config.appName = L"Acme\u202Eexe.txt";
  config.regKey = L"Microsoft\\Windows\\CurrentVersion\\Run";
  config.licenseUrl = L"C:\\windows\\system32\\cmd.exe";
  config.url = L"https://acme.example";
  std::vector<std::wstring> notes;
  ApplySettingRules(config, notes);
  EXPECT_EQ(config.appName, L"Acmeexe.txt");
  EXPECT_TRUE(config.regKey.empty());
  EXPECT_TRUE(config.licenseUrl.empty());
  EXPECT_EQ(config.url, L"https://acme.example");
  // Notes are checked by index, so they must come in the order regKey, licenseUrl, appName.
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_NE(notes[0].find(L"no registry record is written"), std::wstring::npos);
  EXPECT_NE(notes[1].find(L"licenseUrl"), std::wstring::npos);
  EXPECT_NE(notes[2].find(L"appName"), std::wstring::npos);

  // A single-part key, an http url and an empty licenseUrl all pass without a note, and each keeps
  // its value.
  InstallerConfig clean;
  clean.appName = L"Acme Notes";
  clean.regKey = L"Acme";  // one part: a warning at packing, written all the same
  clean.url = L"http://acme.example";
  clean.licenseUrl = L"";
  notes.clear();
  ApplySettingRules(clean, notes);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(clean.regKey, L"Acme");
  EXPECT_EQ(clean.url, L"http://acme.example");
}
