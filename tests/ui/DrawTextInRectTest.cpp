// One-line text drawing: shortening with dots, alignment, line feeds.
#include <gtest/gtest.h>
#include <vector>
#include "PixelUtil.h"
#include "ui/DrawTextInRect.h"

namespace {

// Fixture drawing into a 300x40 memory bitmap; cw, ch, dotsWidth and dotWidth are measured once
// and used to build the test widths.
class DrawTextFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // A fixed-pitch font keeps per-character and whole-text widths in step.
    font = wxFont(wxFontInfo(11).Family(wxFONTFAMILY_TELETYPE));
    // The bitmap must be selected before the DC can measure text extents.
    dc.SelectObject(bitmap);
    dc.SetFont(font);
    dc.GetTextExtent("M", &cw, &ch);
    dc.GetTextExtent("...", &dotsWidth, nullptr);
    dc.GetTextExtent(".", &dotWidth, nullptr);
  }
  // Deselects the bitmap before the DC and bitmap are destroyed.
  void TearDown() override { dc.SelectObject(wxNullBitmap); }

  wxBitmap bitmap{300, 40, 24};
  wxMemoryDC dc;
  wxFont font;
  wxCoord cw = 0, ch = 0, dotsWidth = 0, dotWidth = 0;
};

// Widths are built from character cells; e.g. with cw=7 and dotsWidth=21, 3*7+21+3=45 fits
// "abc..." but not "abcd..." (49). At least one letter is always kept, even in a width narrower
// than a letter, and a line feed becomes a space.
TEST_F(DrawTextFixture, TooWideTextIsShortenedAndFollowedByDots) {
  struct Case {
    const char* name;
    wxString text;
    int width;  // computed from the font below
    wxString shown;
    wxString dots;
  };
  ASSERT_GT(cw, 0);
  const int half = cw / 2;
  const std::vector<Case> cases = {
      {"fits exactly", "abcdef", 6 * cw, "abcdef", ""},
      {"three letters and dots", "abcdefgh", 3 * cw + dotsWidth + half, "abc", "..."},
      {"one letter and dots", "abcdefgh", cw + dotsWidth, "a", "..."},
      {"one letter and two dots", "abcdefgh", cw + 2 * dotWidth + half / 2, "a", ".."},
      {"one letter and one dot", "abcdefgh", cw + dotWidth, "a", "."},
      {"one letter alone", "abcdefgh", cw, "a", ""},
      {"narrower than a letter", "abcdefgh", half, "a", ""},
      {"line feed becomes a space", "ab\ncd", 5 * cw, "ab cd", ""},
      {"line feed in a shortened text", "ab\ncdefgh", 3 * cw + dotsWidth, "ab ", "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FittedText fit = FitTextInWidth(dc, c.text, c.width, TEXT_ALIGN_LEFT);
    EXPECT_EQ(fit.text, c.shown);
    EXPECT_EQ(fit.dots, c.dots);
    // shortened is true exactly when letters were dropped; a line feed replaced by a space keeps
    // the length the same.
    EXPECT_EQ(fit.shortened, c.text.length() != c.shown.length());
    // Left alignment, or a shortened text, gives no offset.
    EXPECT_EQ(fit.offset, 0);
  }
}

// A text that fits is offset by the spare width for right alignment and by half of it, rounded
// down, for centre: 21 spare pixels give 21 and 10. A shortened text is never offset.
TEST_F(DrawTextFixture, AlignmentMovesOnlyATextThatFits) {
  struct Case {
    int align;
    int width;
    int offset;
  };
  const int w = 4 * cw;  // "abcd"
  const std::vector<Case> cases = {
      {TEXT_ALIGN_LEFT, w + 21, 0},
      {TEXT_ALIGN_RIGHT, w + 21, 21},
      {TEXT_ALIGN_CENTRE, w + 21, 10},  // half, rounded down
      {TEXT_ALIGN_RIGHT, w - 1, 0},     // shortened: no alignment
      {TEXT_ALIGN_CENTRE, w - 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.align << " in " << c.width);
    EXPECT_EQ(FitTextInWidth(dc, "abcd", c.width, c.align).offset, c.offset);
  }
}

TEST_F(DrawTextFixture, DrawingStaysInsideItsRectangleOnOneLine) {
  const wxRect text(40, 5, 5 * cw, ch);
  const wxImage image = DrawToImage(300, 40, [&](wxDC& d) {
    d.SetFont(font);
    d.SetTextForeground(*wxBLACK);
    // Drawn at text.y - 2 because the text lands 2 pixels below the given y; the long text with a
    // line feed must be shortened to one line inside five cells.
    DrawTextInRect(d, "WWWWWWWWWWWWWWWWWWWW\nWWWW", text.x, text.y - 2, text.width,
                   TEXT_ALIGN_LEFT);
  });
  const wxRect ink = InkBox(image, wxRect(0, 0, 300, 40));
  ASSERT_FALSE(ink.IsEmpty());
  EXPECT_GE(ink.x, text.x);
  EXPECT_LE(ink.GetRight(), text.GetRight());
  EXPECT_GE(ink.y, text.y);
  EXPECT_LE(ink.GetBottom(), text.GetBottom());
  // The dots are drawn: ink reaches the last character cell.
  EXPECT_GT(ink.GetRight(), text.GetRight() - cw);
}

// Expected right edges: x+tw for left, x+width for right, and x+(width-tw)/2+tw for centre; e.g.
// cw=7 gives tw=21 and a centre edge of 10+89+21=120. The cw/2 slack allows for the glyph's side
// bearing.
TEST_F(DrawTextFixture, RightAndCentreAlignedInk) {
  struct Case {
    int align;
    int expectedRight;  // right edge of the text box
  };
  const int x = 10, width = 200, tw = 3 * cw;
  const std::vector<Case> cases = {
      {TEXT_ALIGN_LEFT, x + tw},
      {TEXT_ALIGN_RIGHT, x + width},
      {TEXT_ALIGN_CENTRE, x + (width - tw) / 2 + tw},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    const wxImage image = DrawToImage(300, 40, [&](wxDC& d) {
      d.SetFont(font);
      d.SetTextForeground(*wxBLACK);
      DrawTextInRect(d, "HHH", x, 0, width, c.align);
    });
    const wxRect ink = InkBox(image, wxRect(0, 0, 300, 40));
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_LE(ink.GetRight(), c.expectedRight);
    EXPECT_GE(ink.GetRight(), c.expectedRight - cw / 2);
    // The top of the ink is at least 2, matching the 2-pixel shift below y.
    EXPECT_GE(ink.y, 2);  // drawn 2 pixels below y
  }
}

}  // namespace
