/*
 * Tests the disk-room check: DecideRoom on given volume figures, FormatBytes, the refusal text in
 * every language and in the log, and QueryVolumeSpace on real paths. DecideRoom receives the
 * install and temporary volumes, each with the bytes it needs, and returns whether there is enough
 * room. When there is not, it also returns the short volume with its needed and free bytes.
 * RoomFailure turns such a verdict into a Failure, which FailureText renders per language and
 * FailureLogText renders for the log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/install/disk_room.h"

using namespace tarvendo;

namespace {
constexpr uint64_t kMB = 1024 * 1024;
// A volume built here is marked known; VolumeSpace{} stands for a volume whose space could not be
// read.
VolumeSpace Volume(const wchar_t* root, uint64_t freeBytes) { return {root, freeBytes, true}; }
}  // namespace

// volume, needed and free are compared only in rows where enough is false.
struct RoomCase {
  const char* name;
  VolumeSpace install;
  uint64_t installNeed;
  VolumeSpace temp;
  uint64_t tempNeed;
  bool enough;
  std::wstring volume;
  uint64_t needed;
  uint64_t free;
};

// "C:\\" and "c:\\" count as one volume, so their needs add up: 60 + 70 = 130 MB against 100 MB
// free is refused, while 130 MB free is enough, because equality passes. An unknown volume is
// never the one refused.
TEST(DiskRoom, DecisionOnPlainValues) {
  const std::vector<RoomCase> cases = {
      {"both fit on two volumes", Volume(L"D:\\", 100 * kMB), 60 * kMB, Volume(L"C:\\", 100 * kMB), 70 * kMB, true,
       L"", 0, 0},
      // Each fits alone; on one volume they add up to more than is free.
      {"one volume adds the needs", Volume(L"C:\\", 100 * kMB), 60 * kMB, Volume(L"c:\\", 100 * kMB), 70 * kMB,
       false, L"C:\\", 130 * kMB, 100 * kMB},
      {"one volume, exactly enough", Volume(L"C:\\", 130 * kMB), 60 * kMB, Volume(L"C:\\", 130 * kMB), 70 * kMB,
       true, L"", 0, 0},
      {"install volume short", Volume(L"D:\\", 50 * kMB), 60 * kMB, Volume(L"C:\\", 900 * kMB), 70 * kMB, false,
       L"D:\\", 60 * kMB, 50 * kMB},
      {"temp volume short", Volume(L"D:\\", 900 * kMB), 60 * kMB, Volume(L"C:\\", 69 * kMB), 70 * kMB, false,
       L"C:\\", 70 * kMB, 69 * kMB},
      {"unknown install volume is not refused", VolumeSpace{}, 60 * kMB, Volume(L"C:\\", 900 * kMB), 70 * kMB,
       true, L"", 0, 0},
      {"unknown temp volume, install short", Volume(L"D:\\", 1), 60 * kMB, VolumeSpace{}, 70 * kMB, false, L"D:\\",
       60 * kMB, 1},
  };
  for (const RoomCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RoomVerdict verdict = DecideRoom(c.install, c.installNeed, c.temp, c.tempNeed);
    EXPECT_EQ(verdict.enough, c.enough);
    if (!c.enough) {
      EXPECT_EQ(verdict.volume, c.volume);
      EXPECT_EQ(verdict.neededBytes, c.needed);
      EXPECT_EQ(verdict.freeBytes, c.free);
    }
  }
}

// Below 1024 the value is shown in bytes. Above that it is divided by 1024 per unit with one
// decimal and halves go to the even digit: 1280 is 1.25 KB and shows 1.2, 1792 is 1.75 and shows
// 1.8. For 1023 MB plus 1000 KB, 1023.98 MB rounds to 1024.0 and therefore moves up to 1.0 GB.
TEST(DiskRoom, BytesAsPeopleReadThem) {
  const std::vector<std::pair<uint64_t, std::wstring>> cases = {
      {0, L"0 bytes"},         {1023, L"1023 bytes"},        {1024, L"1.0 KB"},
      {1536, L"1.5 KB"},       {1280, L"1.2 KB"},            {1792, L"1.8 KB"},  // a tie goes to the even digit
      {10 * kMB, L"10.0 MB"},       {1023 * kMB + 1000 * 1024, L"1.0 GB"},
      {5ull * 1024 * kMB, L"5.0 GB"}, {3ull * 1024 * 1024 * kMB, L"3.0 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatBytes(bytes), text) << bytes;
}

// Language 3 gives the English text, and the log text is that text without the advice sentence.
// Every language from 1 to 11 must show the volume and both sizes with no "{" placeholder left,
// and language 4 must differ from English.
TEST(DiskRoom, RefusalNamesVolumeNeededAndFreeInTheLanguageAndInEnglishInTheLog) {
  const RoomVerdict verdict{false, L"T:\\", 3 * kMB, 512 * 1024};
  const Failure refusal = RoomFailure(verdict);
  const std::wstring english = FailureText(refusal, 3);
  EXPECT_EQ(english, L"Not enough disk space on T:\\: 3.0 MB needed, 512.0 KB free. Free some space or choose "
                     L"another folder.");
  EXPECT_EQ(FailureLogText(refusal), L"Not enough disk space on T:\\: 3.0 MB needed, 512.0 KB free");
  for (int language = 1; language <= 11; ++language) {
    const std::wstring text = FailureText(refusal, language);
    EXPECT_NE(text.find(L"T:\\"), std::wstring::npos) << language;
    EXPECT_NE(text.find(L"3.0 MB"), std::wstring::npos) << language;
    EXPECT_NE(text.find(L"512.0 KB"), std::wstring::npos) << language;
    EXPECT_EQ(text.find(L'{'), std::wstring::npos) << language;
  }
  EXPECT_NE(FailureText(refusal, 4), english);
}

// GetTempPathW returns a path ending in a backslash, so the appended folders at the next lines are
// children of the temp folder that do not exist. Their volume is found through the nearest
// existing parent and ends with a backslash. A drive that does not exist gives an unknown volume.
TEST(DiskRoom, RealVolumeOfAFolderNotYetMade) {
  // The install folder does not exist before the copy: its nearest existing parent counts.
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  const VolumeSpace existing = QueryVolumeSpace(temp);
  const VolumeSpace planned = QueryVolumeSpace(std::wstring(temp) + L"tarvendo_not_made\\deeper\\still");
  ASSERT_TRUE(existing.known);
  ASSERT_TRUE(planned.known);
  EXPECT_EQ(planned.volume, existing.volume);
  EXPECT_EQ(planned.volume.back(), L'\\');
  EXPECT_GT(planned.freeBytes, 0u);
  EXPECT_FALSE(QueryVolumeSpace(L"Q:\\no drive here\\app").known);
}
