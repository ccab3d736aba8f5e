// Extraction with the real 7za.exe, the shell's copy, and the pure helpers around them.
#include <gtest/gtest.h>

#include "engine/install/extract.h"
#include "engine/install/install_job.h"
#include "tests/engine/engine_support.h"

using namespace enginetest;
using namespace tarvendo;

namespace {

// A job that nothing runs: only its extractorPath and installDir matter here.
struct IdleJob {
  // config is declared before job because members are initialized in declaration order and the job
  // is constructed from it.
  InstallerConfig config;
  InstallJob job{config, nullptr};
};

std::wstring FixtureExtractor() { return SearchPathExtractorDir() + L"\\7za.exe"; }

}  // namespace

// Expected form: extractor and archive each in double quotes, x -t7z, the output folder glued to
// -o inside quotes with its trailing backslash kept, then -y.
TEST(ExtractorCommandLine, QuotesEveryPathAndKeepsTheTrailingBackslash) {
  EXPECT_EQ(ExtractorCommandLine(L"C:\\T\\tarvendo_7za.exe", L"C:\\T\\p.7z", L"C:\\T\\out dir\\"),
            L"\"C:\\T\\tarvendo_7za.exe\" x -t7z \"C:\\T\\p.7z\" -o\"C:\\T\\out dir\\\" -y");
}

TEST(ExtractArchive, UnpacksWithTheJobsExtractorIntoAFolderWithSpaces) {
  TestArea area;
  IdleJob idle;
  idle.job.extractorPath = FixtureExtractor();
  const std::wstring destination = area.Path(L"out dir\\");

  ASSERT_TRUE(ExtractArchive(idle.job, FixturesDir() + L"\\good.7z", destination));
  // The extracted tree must match the staged payload file for file and byte for byte.
  EXPECT_EQ(ReadTree(destination), ReadTree(StagedPayloadDir()));
  idle.job.extractorPath.clear();
}

TEST(ExtractArchive, NonZeroExitOrMissingExtractorIsFailure) {
  TestArea area;
  IdleJob idle;
  idle.job.extractorPath = FixtureExtractor();
  // A corrupt archive and a missing one both fail even with a working extractor set.
  EXPECT_FALSE(ExtractArchive(idle.job, FixturesDir() + L"\\corrupt.7z", area.Path(L"corrupt\\")));
  EXPECT_FALSE(ExtractArchive(idle.job, area.Path(L"no such archive.7z"), area.Path(L"missing\\")));

  // Stub mode: no copy of the extractor and none on the search path.
  idle.job.extractorPath.clear();
  wchar_t found[MAX_PATH];
  // Precondition: 7za.exe must not be findable on the search path, otherwise the stub-mode
  // expectation below would not hold; the assertion stops the test early.
  ASSERT_EQ(SearchPathW(nullptr, L"7za.exe", nullptr, MAX_PATH, found, nullptr), 0u);
  EXPECT_FALSE(ExtractArchive(idle.job, FixturesDir() + L"\\good.7z", area.Path(L"never\\")));
  EXPECT_FALSE(Exists(area.Path(L"never"))) << "nothing is created when there is no extractor";

  // An extractor path that names no file cannot be started, which also counts as failure.
  idle.job.extractorPath = area.Path(L"not there.exe");
  EXPECT_FALSE(ExtractArchive(idle.job, FixturesDir() + L"\\good.7z", area.Path(L"unstarted\\")));
  idle.job.extractorPath.clear();
}

TEST(CopyTree, TrailingBackslashesDoNotMatterAndFilesAreOverwritten) {
  TestArea area;
  IdleJob idle;
  idle.job.extractorPath = FixtureExtractor();
  const std::wstring source = area.Path(L"source");
  ASSERT_TRUE(ExtractArchive(idle.job, FixturesDir() + L"\\good.7z", source + L"\\"));
  idle.job.extractorPath.clear();
  const auto expected = ReadTree(StagedPayloadDir());

  int index = 0;
  // The source spelled with none, one and three trailing backslashes; each pass gets a fresh
  // target folder holding a stale read-only readme.txt and a kept.txt that the payload lacks.
  for (const std::wstring& given : {source, source + L"\\", source + L"\\\\\\"}) {
    SCOPED_TRACE(testing::PrintToString(given));
    idle.job.installDir = area.Path(L"target" + std::to_wstring(index++));
    CreateDirectoryW(idle.job.installDir.c_str(), nullptr);
    WriteTextFile(idle.job.installDir + L"\\readme.txt", "stale");
    WriteTextFile(idle.job.installDir + L"\\kept.txt", "not in the payload");
    SetFileAttributesW((idle.job.installDir + L"\\readme.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(CopyTree(idle.job, given));
    auto installed = ReadTree(idle.job.installDir);
    EXPECT_EQ(installed[L"kept.txt"], "not in the payload");
    installed.erase(L"kept.txt");
    // Apart from kept.txt, which must survive untouched, the target equals the payload, so the
    // read-only readme.txt was overwritten.
    EXPECT_EQ(installed, expected);
  }
  EXPECT_EQ(ReadTree(source), expected) << "the source is left as it was";
}

TEST(CopyTree, RefusesRelativeFoldersAndFilesInTheWay) {
  TestArea area;
  IdleJob idle;
  CreateDirectoryW(area.Path(L"source").c_str(), nullptr);
  WriteTextFile(area.Path(L"source\\a.txt"), "a");
  WriteTextFile(area.Path(L"file"), "a file");
  // Relative, rooted without a drive, drive-relative, an existing file, a path below that file,
  // and empty: each must be refused.
  for (const std::wstring& target : {std::wstring(L"relative\\dir"), std::wstring(L"\\rooted"),
                                     std::wstring(L"C:drive relative"), area.Path(L"file"),
                                     area.Path(L"file\\below"), std::wstring()}) {
    SCOPED_TRACE(testing::PrintToString(target));
    idle.job.installDir = target;
    EXPECT_FALSE(CopyTree(idle.job, area.Path(L"source")));
  }
  EXPECT_EQ(ReadFileBytes(area.Path(L"file")), "a file");
  // Nothing was written: the file keeps its bytes and no relative folder appeared under the
  // current directory.
  EXPECT_FALSE(Exists(L"relative"));
}

TEST(FileNameFromUrl, Cases) {
  struct Case {
    const wchar_t* url;
    const wchar_t* expected;
  };
  // Query and fragment are cut at whichever of ? or # comes first, percent escapes stay, reserved
  // and control characters become _, and ., .. or an empty name fall back to the default; e.g.
  // a.exe#frag?notquery gives a.exe.
  const Case cases[] = {
      {L"https://example.com/dl/Setup%20Pro.exe?token=1&x=/y", L"Setup%20Pro.exe"},
      {L"https://example.com/dl/app.7z#part", L"app.7z"},
      {L"https://example.com/dl/a.exe#frag?notquery", L"a.exe"},
      {L"https://example.com/dl/**", L"__"},
      {L"https://example.com/dl/..", L"default.bin"},
      {L"https://example.com/dl/.", L"default.bin"},
      {L"", L"default.bin"},
      {L"https://example.com/a\x01" L"b|c\"d<e>f.exe", L"a_b_c_d_e_f.exe"},
      {L"file.exe", L"file.exe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileNameFromUrl(c.url, L"default.bin"), c.expected) << testing::PrintToString(std::wstring(c.url));
  }
  // A path that ends in a slash: whatever the shell names its last part, made safe, never empty.
  const std::wstring trailing = FileNameFromUrl(L"https://example.com/dl/", L"default.bin");
  EXPECT_FALSE(trailing.empty());
  EXPECT_EQ(trailing.find_first_of(L"<>:\"/\\|?*"), std::wstring::npos) << testing::PrintToString(trailing);
}

TEST(ToLower, MapsEveryUnitAndKeepsTheLength) {
  EXPECT_EQ(ToLower(L"SETUP.EXE"), L"setup.exe");
  // Beyond ASCII the C runtime decides; the length never changes.
  EXPECT_EQ(ToLower(L"ÄB").size(), 2u);
  // Only the ASCII unit is checked exactly.
  EXPECT_EQ(ToLower(L"ÄB")[1], L'b');
  const std::wstring mixed = L"A\xD83D\xDE00Z";  // a surrogate pair passes through unchanged
  EXPECT_EQ(ToLower(mixed), L"a\xD83D\xDE00z");
  EXPECT_EQ(ToLower(L""), L"");
}
