// A full disk while the worker writes its temporary copies. The wrapper in CMakeLists.txt
// runs this program under a file-size limit; writes past it fail like writes to a full disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/install/work_folder.h"
#include "tests/engine/engine_support.h"

using namespace enginetest;
using tarvendo::FailureReason;

namespace {

size_t FileSizeLimit() {
  const char* value = std::getenv("TARVENDO_FILE_SIZE_LIMIT");
  return value ? std::strtoull(value, nullptr, 10) : 0;
}

tarvendo::InstallerConfig Config() {
  tarvendo::InstallerConfig config;
  config.appName = L"Disk Full";
  config.exeName = L"App.exe";
  config.createShortcut = false;
  config.hasPayload = true;
  config.hasExtractor = true;
  return config;
}

}  // namespace

TEST(DiskFull, WritesPastTheLimitFail) {
  const size_t limit = FileSizeLimit();
  ASSERT_GT(limit, 0u) << "run through the engine_disk_full test, which sets the file-size limit";
  TestArea area;
  const std::string small(limit / 2, 'x');
  const std::string large(limit + limit / 2, 'x');
  EXPECT_TRUE(tarvendo::WriteWholeFile(area.Path(L"small.bin"), small.data(), small.size()));
  EXPECT_FALSE(tarvendo::WriteWholeFile(area.Path(L"large.bin"), large.data(), large.size()));
}

TEST(DiskFull, IncompleteCopiesEndTheAttemptAtOnce) {
  ASSERT_GT(FileSizeLimit(), 0u);
  struct Case {
    const wchar_t* module;
    FailureReason reason;
  };
  // The padded extractor would still run when cut short, so only the write result can stop it.
  const Case cases[] = {{L"mod_big_payload", FailureReason::kTempFolderUnwritable},
                        {L"mod_big_extractor", FailureReason::kExtractionFailed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.module)));
    TestArea area;
    FixtureModule module(c.module);
    const std::wstring installDir = area.Path(L"app");
    AttemptResult result = RunEmbeddedAttempt(Config(), module.get(), installDir, area.temp());
    EXPECT_EQ(result.progress, (std::vector<Progress>{{5, L"Preparing"}}));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.reason, c.reason) << testing::PrintToString(result.text);
    EXPECT_TRUE(result.tempAtFinish.empty()) << testing::PrintToString(result.tempAtFinish);
    EXPECT_TRUE(ListFolder(installDir).empty());
  }
}
