// Texts that do not fit their box are shrunk, down to a floor, and the custom-install
// toggle takes the room on its left before its caption would be cut.
#include <gtest/gtest.h>

#include "ui/draw.h"
#include "ui/theme.h"
#include "ui/window_rules.h"

namespace tarvendo::test {
namespace {

TEST(TextFit, ShrinkAndRoomRules) {
  struct Case {
    double text, box, scale;
  };
  for (const Case& c : {Case{100, 120, 1.0}, Case{100, 100, 1.0}, Case{100, 90, 0.9}, Case{100, 80, 0.8},
                        Case{100, 50, 0.8}, Case{0, 10, 1.0}}) {
    EXPECT_DOUBLE_EQ(FitScale(c.text, c.box), c.scale) << c.text << " in " << c.box;
  }
  EXPECT_EQ(ToggleWidth(100, 108, 200), 108) << "fits shrunk: keeps its width";
  EXPECT_EQ(ToggleWidth(160, 108, 200), 132) << "grows to the shrunk caption";
  EXPECT_EQ(ToggleWidth(300, 108, 150), 150) << "never past the link";
}

}  // namespace
}  // namespace tarvendo::test
