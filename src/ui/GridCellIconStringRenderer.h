// Draws the file-type icon and the file name of column 0.
#pragma once
#include <wx/grid.h>

class GridCellIconStringRenderer : public wxGridCellStringRenderer {
public:
  GridCellIconStringRenderer() = default;
  ~GridCellIconStringRenderer() override = default;

  void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
            bool isSelected) override;
};
