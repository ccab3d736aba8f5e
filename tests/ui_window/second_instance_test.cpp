// A second installer of the same product brings the first one's window forward.
#include <gtest/gtest.h>

#include "tests/ui_window/harness.h"
#include "ui/window/main_window.h"

namespace tarvendo::test {
namespace {

TEST(SecondInstance, MinimisedFirstWindowIsRestored) {
  TestWindow t;
  ASSERT_TRUE(t.Create());
  ShowWindow(t.window(), SW_MINIMIZE);
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(t.window()) != FALSE; }));

  EXPECT_FALSE(BringInstallerWindowForward(t.config.appName + L" (another product)"));
  EXPECT_TRUE(IsIconic(t.window())) << "another product's window stays as it is";

  EXPECT_TRUE(BringInstallerWindowForward(t.config.appName));
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(t.window()) == FALSE; }));
  EXPECT_TRUE(IsWindowVisible(t.window()));
}

}  // namespace
}  // namespace tarvendo::test
