#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/failure.h"
#include "app/localization.h"
#include "app/settings_format.h"

using namespace tarvendo;

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

bool HasCharIn(const std::wstring& text, wchar_t first, wchar_t last) {
  return std::any_of(text.begin(), text.end(), [&](wchar_t ch) { return ch >= first && ch <= last; });
}

// A failure of `reason` with every detail field set, as long as a real one.
Failure Detailed(FailureReason reason) {
  Failure failure = FailureAt(reason, L"C:\\Program Files\\Acme\\acme.exe");
  failure.exitCode = 3;
  failure.neededBytes = 3ull * 1024 * 1024;
  failure.freeBytes = 512 * 1024;
  return failure;
}

// Every reason has its row, in order; every row but "none" has a key with a text in all
// twelve columns and an English log text.
TEST(FailureTable, EveryReasonIsWordedForThePageAndTheLog) {
  const auto table = FailureTable();
  ASSERT_EQ(table.size(), static_cast<size_t>(FailureReason::kCount));
  for (size_t i = 0; i < table.size(); ++i) {
    const FailureWording& row = table[i];
    EXPECT_EQ(static_cast<size_t>(row.reason), i);
    EXPECT_EQ(&WordingOf(row.reason), &row);
    if (row.reason == FailureReason::kNone) continue;
    SCOPED_TRACE(Narrow(std::wstring(row.english)));
    EXPECT_FALSE(row.english.empty());
    EXPECT_TRUE(std::all_of(row.english.begin(), row.english.end(), [](wchar_t ch) { return ch >= 0x20 && ch < 0x7F; }))
        << "the log is English";
    const auto strings = StringTable();
    const auto found = std::find_if(strings.begin(), strings.end(),
                                    [&](const LocalizedString& s) { return row.key == s.key; });
    ASSERT_NE(found, strings.end()) << "no string-table row " << Narrow(std::wstring(row.key));
  }
}

// Each language reads the failure in its own script, with the detail filled in and no
// placeholder left; only the English columns match the English page text.
TEST(FailureText, EveryLanguageHasItsOwnWordsWithTheDetail) {
  struct Script {
    const char* code;
    wchar_t first, last;  // a block of letters the language's text must use
  };
  const Script scripts[] = {
      {"zh-CN", 0x4E00, 0x9FFF}, {"zh-TW", 0x4E00, 0x9FFF}, {"ja", 0x3040, 0x30FF},
      {"ru", 0x0400, 0x04FF},    {"ar", 0x0600, 0x06FF},
  };
  for (const FailureWording& row : FailureTable()) {
    if (row.reason == FailureReason::kNone) continue;
    const Failure failure = Detailed(row.reason);
    const std::wstring english = FailureText(failure, kEnglishColumn);
    SCOPED_TRACE(Narrow(english));
    for (int language = 1; language < kLanguageCount; ++language) {
      const std::wstring text = FailureText(failure, language);
      EXPECT_FALSE(text.empty()) << language;
      EXPECT_EQ(text.find(L'{'), std::wstring::npos) << "placeholder left in column " << language;
      if (english.find(L"acme.exe") != std::wstring::npos) {
        EXPECT_NE(text.find(L"acme.exe"), std::wstring::npos) << "the file is named in column " << language;
      }
      if (language != kEnglishColumn) EXPECT_NE(text, english) << "column " << language << " is English";
    }
    for (const Script& script : scripts) {
      EXPECT_TRUE(HasCharIn(FailureText(failure, ColumnOfCode(script.code)), script.first, script.last))
          << script.code;
    }
  }
}

TEST(FailureLogText, EnglishWithTheDetailAndTheSystemsNumberedError) {
  Failure copy = FailureAt(FailureReason::kCopyFailed, L"C:\\Acme", ERROR_ACCESS_DENIED);
  Failure incomplete = FailureOf(FailureReason::kInstallIncomplete);
  incomplete.exitCode = 2;
  Failure inUse = FailureAt(FailureReason::kFileInUse, L"C:\\Acme\\acme.exe");
  Failure room = Detailed(FailureReason::kNoRoom);
  room.path = L"T:\\";
  const struct {
    Failure failure;
    std::wstring log;
  } cases[] = {
      {FailureOf(FailureReason::kNone), L""},
      {FailureOf(FailureReason::kExtractionFailed), L"Extraction failed"},
      {copy, L"File copy failed (error 5: " + SystemErrorText(ERROR_ACCESS_DENIED) + L")"},
      {incomplete, L"Installation was not completed (exit code 2)"},
      {inUse, L"C:\\Acme\\acme.exe is in use. Close the program and try again. Nothing has been removed."},
      {room, L"Not enough disk space on T:\\: 3.0 MB needed, 512.0 KB free"},
  };
  for (const auto& c : cases) EXPECT_EQ(FailureLogText(c.failure), c.log);
  // The page names the file alone; the log above has its whole path.
  EXPECT_EQ(FailureText(inUse, kEnglishColumn),
            L"acme.exe is in use. Close the program and try again. Nothing has been removed.");
  // The system's text is its own, after its number; a code without a text is the number alone.
  EXPECT_NE(SystemErrorText(ERROR_ACCESS_DENIED), L"error 5");
  EXPECT_EQ(SystemErrorLogText(ERROR_ACCESS_DENIED), L"error 5: " + SystemErrorText(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SystemErrorLogText(0x2FFFFFFF), L"error 805306367");
}

// The two keys the window has always known keep their rows and their words.
TEST(FailureText, NetworkAndIncompleteKeepTheirKeys) {
  EXPECT_EQ(WordingOf(FailureReason::kNetworkUnstable).key, L"NetworkUnstable");
  EXPECT_EQ(WordingOf(FailureReason::kInstallIncomplete).key, L"InstallIncomplete");
  EXPECT_EQ(FailureText(FailureOf(FailureReason::kNetworkUnstable), kEnglishColumn),
            L"Network unstable, please reinstall");
  EXPECT_EQ(FailureText(FailureOf(FailureReason::kInstallIncomplete), ColumnOfCode("de")),
            L"Installation wurde nicht abgeschlossen, bitte erneut installieren");
}

}  // namespace
