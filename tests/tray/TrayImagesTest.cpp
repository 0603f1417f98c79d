// The built-in pictures: size, transparency, and that each animation
// picture differs from the others.
#include <gtest/gtest.h>

#include <vector>

#include "window/TrayImages.h"

namespace {

// Compares alpha and RGB of every pixel over a's size; callers pass only images already checked to
// be 16x16.
bool SamePixels(const wxImage& a, const wxImage& b) {
  for (int y = 0; y < a.GetHeight(); ++y)
    for (int x = 0; x < a.GetWidth(); ++x)
      if (a.GetAlpha(x, y) != b.GetAlpha(x, y) || a.GetRed(x, y) != b.GetRed(x, y) ||
          a.GetGreen(x, y) != b.GetGreen(x, y) || a.GetBlue(x, y) != b.GetBlue(x, y))
        return false;
  return true;
}

// Two still pictures plus kFrames animation pictures for each direction must total 12, so kFrames
// is 5.
TEST(TrayImages, EveryPictureIs16By16WithClearAndSolidPixels) {
  std::vector<wxImage> all = {TrayImages::IdleImage(), TrayImages::DownloadWindowImage()};
  for (bool upload : {true, false})
    for (int f = 1; f <= TrayImages::kFrames; ++f) all.push_back(TrayImages::AnimationImage(upload, f));
  ASSERT_EQ(all.size(), 12u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    const wxImage& image = all[i];
    ASSERT_EQ(image.GetWidth(), 16);
    ASSERT_EQ(image.GetHeight(), 16);
    ASSERT_TRUE(image.HasAlpha());
    int solid = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) solid += image.GetAlpha(x, y) == 255;
    // Between 31 and 199 fully opaque pixels out of 256: the picture is neither blank nor a filled
    // square.
    EXPECT_GT(solid, 30);
    EXPECT_LT(solid, 200);
    // Each picture is compared with every earlier one, so any identical pair fails.
    for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(SamePixels(image, all[j])) << j;
  }
  EXPECT_TRUE(TrayImages::Idle().IsOk());
  EXPECT_EQ(TrayImages::Animation(false, 3).GetWidth(), 16);
}

}  // namespace
