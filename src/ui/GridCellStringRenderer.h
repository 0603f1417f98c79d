// Draws a cell text with a fixed alignment (the size column).
#pragma once
#include <wx/grid.h>

class GridCellStringRenderer : public wxGridCellStringRenderer {
public:
  // 0 left, 512 right, 2304 centred.
  explicit GridCellStringRenderer(int align) : m_align(align) {}
  ~GridCellStringRenderer() override = default;

  void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
            bool isSelected) override;

private:
  int m_align;
};
