// The list's cell renderers drawn into bitmaps and checked by pixels.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <vector>
#include "PixelUtil.h"
#include "support/WxTestUtil.h"
#include "ui/GridCellGauageRenderer.h"
#include "ui/QuenListCtrl.h"
#include "ui/QuenULGrid.h"

namespace {

const wxColour kGauge(185, 42, 89);
const wxColour kTrough(238, 238, 238);

class RendererFixture : public ::testing::Test {
protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "renderers", wxDefaultPosition, wxSize(560, 300));
    list = new QuenListCtrl(frame, 1008, wxDefaultPosition, wxSize(500, 200), 0, kGauge);
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return list->IsShownOnScreen(); }));
  }
  void TearDown() override { frame->Destroy(); PumpFor(1); }

  int AddRow(const wxString& name, const wxString& size, const wxString& status) {
    wxArrayString t;
    t.Add(name);
    t.Add(size);
    t.Add(status);
    EXPECT_TRUE(list->AddRow(t));
    return list->GetRowCount() - 1;
  }

  // Draws one cell with the renderer the list gave its column.
  wxImage DrawCell(int row, int col, const wxSize& size, bool selected,
                   wxGridCellRenderer* renderer = nullptr) {
    QuenULGrid* grid = list->GetGrid();
    wxGridCellAttrPtr attr = grid->GetCellAttrPtr(row, col);
    wxGridCellRenderer* r = renderer ? renderer : attr->GetRenderer(grid, row, col);
    const wxImage image = DrawToImage(size.x, size.y, [&](wxDC& dc) {
      dc.SetFont(attr->GetFont());
      r->Draw(*grid, *attr, dc, wxRect(size), row, col, selected);
    });
    if (!renderer) r->DecRef();
    return image;
  }

  // What the toolkit's own text renderer paints behind a cell.
  wxColour ToolkitBackground(int row, int col, bool selected) {
    auto* plain = new wxGridCellStringRenderer;
    const wxImage image = DrawCell(row, col, wxSize(60, 30), selected, plain);
    plain->DecRef();
    return PixelAt(image, 59, 29);
  }

  wxFrame* frame = nullptr;
  QuenListCtrl* list = nullptr;
};

TEST_F(RendererFixture, StatusTextsReadAsPercentageAndWord) {
  struct Case {
    wxString text;
    int percent;
    wxString display;
  };
  const std::vector<Case> cases = {
      {"45", 45, "45%"},          {"0", 0, "0%"},           {"100,Done", 100, "Done"},
      {"37,Send", 37, "Send"},    {"100,", 100, "100%"},    {"Failed", 0, "Failed"},
      {"Wait", 0, "Wait"},        {"", 0, ""},              {"12abc", 12, "12abc"},
      {"5,a,b", 5, "a,b"},        {"x,Done", 0, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int percent = -1;
    wxString display;
    GridCellGauageRenderer::ParseStatusText(c.text, percent, display);
    EXPECT_EQ(percent, c.percent);
    EXPECT_EQ(display, c.display);
  }
}

TEST_F(RendererFixture, GaugeBarMatchesThePercentage) {
  struct Case {
    wxString text;
    int minBar, maxBar;  // bar pixels along a row below the text, of 200
    bool selected;
  };
  const std::vector<Case> cases = {
      {"45", 86, 91, false},        {"45", 86, 91, true},
      {"100,Done", 196, 200, false}, {"Failed", 0, 0, false},
      {"0", 0, 0, false},            {"250", 196, 200, false},  // never past the gauge
  };
  const wxSize cell(204, 40);  // gauge 200 x 36 at (2, 2)
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << (c.selected ? " selected" : ""));
    const int row = AddRow("a.txt", "1 KB", c.text);
    const wxImage image = DrawCell(row, 2, cell, c.selected);

    // Below the text, the gauge row holds bar colour then trough colour.
    const int bar = CountNear(image, wxRect(0, 32, cell.x, 1), kGauge);
    EXPECT_GE(bar, c.minBar);
    EXPECT_LE(bar, c.maxBar);
    const int trough = CountNear(image, wxRect(0, 32, cell.x, 1), kTrough, 6);
    EXPECT_GE(bar + trough, 194);
    EXPECT_TRUE(Near(PixelAt(image, 2, 20), wxColour(188, 188, 188), 30));  // outline

    // Cell margin in the toolkit's background (selection colour when selected).
    EXPECT_EQ(PixelAt(image, 0, 20), ToolkitBackground(row, 2, c.selected));
    EXPECT_EQ(PixelAt(image, cell.x - 1, cell.y - 1), ToolkitBackground(row, 2, c.selected));
  }
}

TEST_F(RendererFixture, GaugeTextIsCentredAndBlack) {
  struct Case {
    wxString text;
    bool selected;
  };
  const wxSize cell(204, 40);
  for (const Case& c : std::vector<Case>{{"45", false},
                                         {"45", true},
                                         {"100,Done", true},
                                         {"Failed", false},
                                         {"Failed", true}}) {
    SCOPED_TRACE(testing::Message() << c.text << (c.selected ? " selected" : ""));
    const int row = AddRow("a.txt", "1 KB", c.text);
    const wxImage image = DrawCell(row, 2, cell, c.selected);
    const wxRect ink = InkBox(image, wxRect(3, 3, cell.x - 6, 26), 60);
    ASSERT_FALSE(ink.IsEmpty());
    // Centred in (x + 2, width - 2): the middle of the ink near 103.
    const int middle = (ink.x + ink.GetRight()) / 2;
    EXPECT_NEAR(middle, 2 + (cell.x - 2) / 2, 4);
    EXPECT_GE(ink.y, 4);  // 2 below the cell top, and the glyphs start lower
  }
}

TEST_F(RendererFixture, SelectedRowsShowTheSelectionBehindEveryColumn) {
  const int row = AddRow("report.pdf", "1,024 KB", "45");
  const wxSize cell(120, 24);
  for (int col = 0; col < 3; ++col) {
    for (bool selected : {false, true}) {
      SCOPED_TRACE(testing::Message() << "column " << col << (selected ? " selected" : ""));
      const wxImage image = DrawCell(row, col, cell, selected);
      EXPECT_EQ(PixelAt(image, cell.x - 1, cell.y - 1), ToolkitBackground(row, col, selected));
      EXPECT_EQ(PixelAt(image, 0, cell.y - 1), ToolkitBackground(row, col, selected));
    }
  }
  EXPECT_NE(ToolkitBackground(row, 0, true), ToolkitBackground(row, 0, false));
}

TEST_F(RendererFixture, SizeTextEndsOneSpaceFromTheRightMargin) {
  const int row = AddRow("a.txt", "8,888 KB", "0");
  const wxSize cell(120, 24);
  const wxImage image = DrawCell(row, 1, cell, false);
  wxCoord space = 0;
  {
    wxBitmap b(10, 10, 24);
    wxMemoryDC dc(b);
    dc.SetFont(list->GetGrid()->GetDefaultCellFont());
    dc.GetTextExtent(" ", &space, nullptr);
  }
  const wxRect ink = InkBox(image, wxRect(wxPoint(0, 0), cell));
  ASSERT_FALSE(ink.IsEmpty());
  const int textRight = 2 + cell.x - 4;  // right edge of the text area
  EXPECT_LE(ink.GetRight(), textRight - space);
  EXPECT_GE(ink.GetRight(), textRight - space - 3);
}

TEST_F(RendererFixture, NameColumnShowsIconThenText) {
  struct Case {
    wxString name;
  };
  const wxSize cell(250, 24);
  for (const Case& c : std::vector<Case>{{"report.pdf"}, {"Documents"}, {"x.unknownext"}}) {
    SCOPED_TRACE(c.name);
    const int row = AddRow(c.name, "1 KB", "0");
    const wxImage image = DrawCell(row, 0, cell, false);
    const wxColour bg = ToolkitBackground(row, 0, false);
    // Something other than background in the 16 x 16 icon square at (2, 2).
    const int iconArea = 16 * 16;
    EXPECT_LT(CountNear(image, wxRect(2, 2, 16, 16), bg, 4), iconArea);
    // Text ink begins at the name's place, 20 pixels in.
    const wxRect ink = InkBox(image, wxRect(19, 0, cell.x - 19, cell.y), 80);
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_GE(ink.x, 20);
    EXPECT_LE(ink.x, 24);
  }
}

TEST_F(RendererFixture, LongNamesAreShortenedWithinTheColumn) {
  const int row = AddRow(wxString('W', 80) + ".txt", "1 KB", "0");
  const wxSize cell(250, 24);
  const wxImage image = DrawCell(row, 0, cell, false);
  const wxRect ink = InkBox(image, wxRect(19, 0, cell.x - 19, cell.y), 80);
  ASSERT_FALSE(ink.IsEmpty());
  EXPECT_LE(ink.GetRight(), cell.x - 1);
  EXPECT_GE(ink.GetRight(), cell.x - 20);  // dots drawn near the end
  // The dots are short ink: the bottom rows at the far right hold them.
  const wxRect dots = InkBox(image, wxRect(ink.GetRight() - 3, 0, 4, cell.y), 80);
  EXPECT_LT(dots.height, ink.height / 2);
}

TEST_F(RendererFixture, ColumnLabelsAreNativeHeadersWithAlignedTitles) {
  QuenULGrid* grid = list->GetGrid();
  auto colLeft = [&](int col) {
    int x = 0;
    for (int c = 0; c < col; ++c) x += grid->GetColSize(c);
    return x;
  };
  const wxColour backdrop(255, 0, 255);  // whatever the headers do not cover stays so
  const int width = grid->GetGridColLabelWindow()->GetClientSize().x;
  const int height = grid->GetColLabelSize();
  ASSERT_EQ(height, 25);
  ASSERT_GT(width, colLeft(3) + 30);
  auto drawLabels = [&] {
    return DrawToImage(width, height, [&](wxDC& dc) {
      for (int col = 0; col < 3; ++col) grid->DrawColLabel(dc, col);
    }, backdrop);
  };
  wxCoord space = 0, lineHeight = 0;
  {
    wxBitmap b(10, 10, 24);
    wxMemoryDC dc(b);
    dc.SetFont(grid->GetLabelFont());
    dc.GetTextExtent(" ", &space, &lineHeight);
  }
  const wxImage image = drawLabels();
  // The header band reaches the right edge, past the last column.
  EXPECT_EQ(CountNear(image, wxRect(0, 0, width, height), backdrop, 0), 0);

  struct Case {
    int col;
    int align;
  };
  for (const Case& c : std::vector<Case>{{0, 0}, {1, 512}, {2, 2304}}) {
    SCOPED_TRACE(c.col);
    const int left = colLeft(c.col) + 2;
    const int textWidth = grid->GetColSize(c.col) - 2;
    const wxRect ink = InkBox(image, wxRect(colLeft(c.col) + 1, 0,
                                            grid->GetColSize(c.col) - 2, height));
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_GE(ink.y, 3 + 2);  // drawn at y 3, 2 below
    switch (c.align) {
      case 0:  // one space in front
        EXPECT_NEAR(ink.x, left + space, 3);
        break;
      case 512:  // two spaces behind
        EXPECT_NEAR(ink.GetRight(), left + textWidth - 2 * space, 3);
        break;
      default:
        EXPECT_NEAR((ink.x + ink.GetRight()) / 2, left + textWidth / 2, 3);
    }
  }

  // A title with a line feed stays on one line; retitling shows at once.
  list->SetColumnTitle(0, "File\nName\nHere");
  const wxImage retitled = drawLabels();
  const wxRect ink = InkBox(retitled, wxRect(1, 0, grid->GetColSize(0) - 2, height));
  ASSERT_FALSE(ink.IsEmpty());
  EXPECT_LT(ink.height, lineHeight + 2);
  EXPECT_GT(ink.width, InkBox(image, wxRect(1, 0, grid->GetColSize(0) - 2, height)).width);
}

}  // namespace
