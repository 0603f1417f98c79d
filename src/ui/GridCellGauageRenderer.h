// Draws the status column as a gauge with a percentage or a status word.
#pragma once
#include <wx/colour.h>
#include <wx/grid.h>

class GridCellGauageRenderer : public wxGridCellStringRenderer {
public:
  explicit GridCellGauageRenderer(const wxColour& colour) : m_colour(colour) {}
  ~GridCellGauageRenderer() override = default;

  void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
            bool isSelected) override;

  // How a status text reads: the percentage (0 when it is no number) and the
  // text shown on the gauge.
  static void ParseStatusText(const wxString& text, int& percent, wxString& display);

private:
  wxColour m_colour;
};
