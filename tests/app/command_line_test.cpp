/*
 * Tests for splitting and parsing the command line, formatting numbers and log lines, and naming
 * the single-instance mutex. Each test walks a table of inputs with their expected results, so a
 * new case is one more row. The parse tests cover both accepted and refused lines, including what
 * survives a refusal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run_log.h"
#include "app/text.h"

using namespace tarvendo;

// One raw command line and the arguments it must split into, in order.
struct SplitCase {
  std::wstring text;
  std::vector<std::wstring> expected;
};

// Backslashes are literal unless they come before a quote. A doubled quote inside quotes gives one
// literal quote. An unterminated quote runs to the end of the line, keeping its spaces. A lone
// pair of quotes yields one empty argument, while a blank line yields none.
TEST(CommandLineSplit, FollowsTheRuntimeQuotingRules) {
  const std::vector<SplitCase> cases = {
      {L"", {}},
      {L"   \t ", {}},
      {L"/SILENT", {L"/SILENT"}},
      {L"  /SILENT   /NOICONS ", {L"/SILENT", L"/NOICONS"}},
      {L"/DIR=\"C:\\Program Files\\Acme\"", {L"/DIR=C:\\Program Files\\Acme"}},
      {L"\"/DIR=C:\\a b\" /LOG=x", {L"/DIR=C:\\a b", L"/LOG=x"}},
      // A trailing backslash before the closing quote must not swallow the quote.
      {L"/DIR=\"C:\\a b\\\\\" /SILENT", {L"/DIR=C:\\a b\\", L"/SILENT"}},
      {L"a\\\\b c\\d", {L"a\\\\b", L"c\\d"}},
      {L"x\\\"y", {L"x\"y"}},
      {L"\"a \"\"b\"\" c\"", {L"a \"b\" c"}},
      {L"\"unterminated  two", {L"unterminated  two"}},
      {L"\"\"", {L""}},
  };
  for (const SplitCase& c : cases) {
    // The trace narrows each wide character to a char, which keeps only these ASCII cases
    // readable.
    EXPECT_EQ(SplitCommandLine(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
  }
}

// The expected options after parsing one accepted line; fields a case does not set must stay at
// their defaults.
struct ParseCase {
  const char* name;
  std::wstring text;
  RunMode mode;
  std::wstring dir;
  std::wstring log;
  int language;
  bool noIcons;
  bool noLaunch;
  bool uninstall;
};

TEST(CommandLineParse, AcceptedSwitches) {
  // /VERYSILENT wins over /SILENT in either order, switch names ignore case, and the no-op
  // switches are accepted but still count as a switch.
  const std::vector<ParseCase> cases = {
      {"very silent", L"/VERYSILENT", RunMode::VerySilent, L"", L"", 0, false, false, false},
      {"silent", L"/SILENT", RunMode::Silent, L"", L"", 0, false, false, false},
      {"very silent wins after", L"/VERYSILENT /SILENT", RunMode::VerySilent, L"", L"", 0, false, false, false},
      {"very silent wins before", L"/SILENT /VERYSILENT", RunMode::VerySilent, L"", L"", 0, false, false, false},
      {"any case", L"/verysilent /NoIcons /nolaunch", RunMode::VerySilent, L"", L"", 0, true, true, false},
      {"quoted dir", L"/DIR=\"C:\\Program Files\\Acme App\"", RunMode::Window, L"C:\\Program Files\\Acme App",
       L"", 0, false, false, false},
      {"dir any case", L"/dir=D:\\Apps", RunMode::Window, L"D:\\Apps", L"", 0, false, false, false},
      {"network dir", L"/DIR=\\\\server\\share\\app", RunMode::Window, L"\\\\server\\share\\app", L"", 0, false,
       false, false},
      {"log", L"/LOG=\"C:\\logs\\setup log.txt\"", RunMode::Window, L"", L"C:\\logs\\setup log.txt", 0, false,
       false, false},
      {"lang de", L"/LANG=de", RunMode::Window, L"", L"", 4, false, false, false},
      {"lang zh-tw any case", L"/lang=ZH-tw", RunMode::Window, L"", L"", 2, false, false, false},
      {"lang pl", L"/LANG=pl", RunMode::Window, L"", L"", 11, false, false, false},
      {"no-ops change nothing", L"/SUPPRESSMSGBOXES /NORESTART /SP- /sp-", RunMode::Window, L"", L"", 0, false,
       false, false},
      {"setup route line", L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP- /DIR=\"C:\\x y\" /LOG=\"C:\\l.txt\"",
       RunMode::VerySilent, L"C:\\x y", L"C:\\l.txt", 0, false, false, false},
      {"uninstall", L"/UNINSTALL /VERYSILENT", RunMode::VerySilent, L"", L"", 0, false, false, true},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedCommandLine parsed = ParseCommandLine(c.text);
    ASSERT_TRUE(parsed.ok) << std::string(parsed.error.begin(), parsed.error.end());
    // Any accepted switch, even a no-op, sets anySwitch, so the window run reports its own exit
    // code instead of the plain-window answer.
    EXPECT_TRUE(parsed.options.anySwitch);
    EXPECT_EQ(parsed.options.mode, c.mode);
    EXPECT_EQ(parsed.options.installDir, c.dir);
    EXPECT_EQ(parsed.options.logPath, c.log);
    EXPECT_EQ(parsed.options.languageIndex, c.language);
    EXPECT_EQ(parsed.options.noIcons, c.noIcons);
    EXPECT_EQ(parsed.options.noLaunch, c.noLaunch);
    EXPECT_EQ(parsed.options.uninstall, c.uninstall);
  }
}

TEST(CommandLineParse, EmptyLineKeepsTheWindowAsBefore) {
  for (const wchar_t* text : {L"", L"  "}) {
    const ParsedCommandLine parsed = ParseCommandLine(text);
    EXPECT_TRUE(parsed.ok);
    // With no switch the window keeps returning its old exit code, 0 for a closed window.
    EXPECT_FALSE(parsed.options.anySwitch);
    EXPECT_EQ(parsed.options.mode, RunMode::Window);
  }
}

// A line that must be refused, a text its error must quote, and the log path that must still come
// back.
struct RefusedCase {
  std::wstring text;
  std::wstring errorMentions;
  std::wstring logPath;  // kept even when another switch is bad
};

// Refusals include a relative or drive-only folder, an empty value, a value on a plain switch, a
// dash prefix and a bare word. /LOG= is kept on either side of a bad switch, so the refusal itself
// can be written to the requested log.
TEST(CommandLineParse, RefusesUnknownSwitchesAndBadValues) {
  const std::vector<RefusedCase> cases = {
      {L"/QUIET", L"/QUIET", L""},
      {L"/VERYSILENT /bogus", L"/bogus", L""},
      {L"-VERYSILENT", L"-VERYSILENT", L""},
      {L"setup.exe", L"setup.exe", L""},
      {L"/DIR=relative\\folder", L"relative\\folder", L""},
      {L"/DIR=", L"/DIR", L""},
      {L"/DIR", L"/DIR", L""},
      {L"/DIR=C:", L"C:", L""},
      {L"/LANG=pt", L"pt", L""},
      {L"/LANG=", L"/LANG", L""},
      {L"/LOG=", L"/LOG", L""},
      {L"/VERYSILENT=1", L"/VERYSILENT=1", L""},
      {L"/LOG=C:\\l.txt /WHAT", L"/WHAT", L"C:\\l.txt"},
      {L"/WHAT /LOG=C:\\l.txt", L"/WHAT", L"C:\\l.txt"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    const ParsedCommandLine parsed = ParseCommandLine(c.text);
    EXPECT_FALSE(parsed.ok);
    EXPECT_NE(parsed.error.find(c.errorMentions), std::wstring::npos)
        << std::string(parsed.error.begin(), parsed.error.end());
    // The error goes into the run log as one entry, so it must be a single line.
    EXPECT_EQ(parsed.error.find(L'\n'), std::wstring::npos) << "one line";
    EXPECT_EQ(parsed.options.logPath, c.logPath);
  }
}

TEST(DecimalText, DigitsSignAndPadding) {
  EXPECT_EQ(DecimalText(0), L"0");
  EXPECT_EQ(DecimalText(7, 3), L"007");
  // Padding adds zeros after the sign: -5 at width 3 becomes "-005", so the width counts digits
  // only.
  EXPECT_EQ(DecimalText(12345, 2), L"12345");  // a width never cuts digits
  EXPECT_EQ(DecimalText(-42), L"-42");
  EXPECT_EQ(DecimalText(-5, 3), L"-005");
  EXPECT_EQ(DecimalText(static_cast<DWORD>(4294967295u)), L"4294967295");
  EXPECT_EQ(DecimalText(18446744073709551615ull), L"18446744073709551615");
  // The most negative 64-bit value has no positive counterpart, and it must still print whole.
  EXPECT_EQ(DecimalText(-9223372036854775807ll - 1), L"-9223372036854775808");
  EXPECT_EQ(DecimalText(static_cast<WORD>(2026), 4), L"2026");
}

TEST(RunLogFormat, TimeStampedUtf8Lines) {
  SYSTEMTIME time = {};
  time.wYear = 2026;
  time.wMonth = 3;
  time.wDay = 7;
  time.wHour = 9;
  time.wMinute = 5;
  time.wSecond = 4;
  time.wMilliseconds = 12;
  // A line is the date and time to the millisecond, two spaces, the text in UTF-8, then CRLF.
  EXPECT_EQ(FormatLogLine(time, L"Progress 20% Extracting"), "2026-03-07 09:05:04.012  Progress 20% Extracting\r\n");
  EXPECT_EQ(FormatLogLine(time, L"Ordner \u00e9\u4e2d"),
            "2026-03-07 09:05:04.012  Ordner \xc3\xa9\xe4\xb8\xad\r\n");
  // CR and LF each become a space, so one message always stays one log line.
  EXPECT_EQ(FormatLogLine(time, L"two\r\nlines"), "2026-03-07 09:05:04.012  two  lines\r\n");
}

#include "app/single_instance.h"

TEST(InstanceMutex, OneNamePerProductAndKind) {
  struct Case {
    const wchar_t* regKey;
    const wchar_t* appName;
    bool stub;
    const wchar_t* expected;
  };
  // The registry key, lowercased with backslashes turned into underscores, names the mutex. The
  // application name is used only when the key is empty, and a stub gets its own "stub." name.
  const Case cases[] = {
      {L"Acme\\Notes", L"Acme Notes", false, L"Global\\TarvendoInstaller.acme_notes"},
      {L"ACME\\NOTES", L"Other", false, L"Global\\TarvendoInstaller.acme_notes"},
      {L"", L"Acme Notes", false, L"Global\\TarvendoInstaller.acme notes"},
      {L"Acme\\Notes", L"Acme Notes", true, L"Global\\TarvendoInstaller.stub.acme_notes"},
  };
  for (const Case& c : cases) {
    InstallerConfig config;
    config.regKey = c.regKey;
    config.appName = c.appName;
    config.stubMode = c.stub;
    EXPECT_EQ(InstanceMutexName(config), c.expected);
  }
  InstallerConfig longName;
  longName.appName = std::wstring(400, L'x');
  // A very long name must still give a mutex name no longer than MAX_PATH.
  EXPECT_LE(InstanceMutexName(longName).size(), static_cast<size_t>(MAX_PATH));
}
