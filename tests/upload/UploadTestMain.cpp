// GoogleTest main with wxWidgets' base library started: the worker posts
// its events through the application's queue, and the builder needs the
// MIME database and the character-set converters.
#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wxInitializer wx;
  if (!wx.IsOk()) return 2;
  return RUN_ALL_TESTS();
}
