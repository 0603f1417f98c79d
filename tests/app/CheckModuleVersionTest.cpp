#include <gtest/gtest.h>

#include "app/CheckModuleVersion.h"

namespace {

TEST(CheckModuleVersion, EachComponentMustReachTheRequest) {
  struct Case {
    const char* module;
    const char* requested;
    bool passes;
  } cases[] = {
      {MODULE_VERSION, "1.0.0.13", true},
      {MODULE_VERSION, "1.0.0.9", true},
      {MODULE_VERSION, "1.0.0.14", false},
      // 0 < 9 at the second position, though 0 < 1 at the first.
      {MODULE_VERSION, "0.9.9.9", false},
      {MODULE_VERSION, "1.0.0", false},       // three components against four
      {MODULE_VERSION, "1.0.0.13.0", false},  // five against four
      {MODULE_VERSION, "0.0.0.0", true},
      {MODULE_VERSION, "1.0.0.013", true},    // leading zeros read as decimal
      {MODULE_VERSION, "1.0.0.13beta", true}, // leading digits only
      {MODULE_VERSION, "1.x.0.13", true},     // no digits reads as 0
      {MODULE_VERSION, "1..0.13", true},      // an empty component reads as 0
      {MODULE_VERSION, "2.0.0.0", false},
      {"", "", true},                          // one empty component each
      {"5", "", true},
      {"", "1", false},
      {"1.0", "1.", true},
      {"1.", "1.0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " vs " + c.requested);
    EXPECT_EQ(CheckModuleVersion(c.module, c.requested), c.passes);
  }
}

TEST(CheckModuleVersion, ModuleVersionIsTheInterfaceVersion) {
  EXPECT_STREQ(MODULE_VERSION, "1.0.0.13");
}

}  // namespace
