#include "ui/GridCellIconStringRenderer.h"

#include "ui/DrawTextInRect.h"
#include "ui/FileTypeIcon.h"

void GridCellIconStringRenderer::Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc,
                                      const wxRect& rect, int row, int col, bool isSelected) {
  wxGridCellStringRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);
  // The base left its background brush on the dc: wipe its text away.
  dc.DrawRectangle(rect);

  const wxString text = grid.GetCellValue(row, col);
  // The system's small icon grows with the screen's scale (24 pixels at
  // 150 %): the name starts after the icon actually drawn.
  const int gap = grid.FromDIP(2);
  int textX = rect.x + gap;
  wxIcon icon;
  if (GetFileTypeIcon(text, icon, grid.FromDIP(wxSize(16, 16)))) {
    dc.DrawIcon(icon, rect.x + gap, rect.y + gap);
    textX += icon.GetWidth() + gap;
  } else {
    textX += grid.FromDIP(16) + gap;
  }
  DrawTextInRect(dc, text, textX, rect.y, rect.GetRight() + 1 - textX, TEXT_ALIGN_LEFT);
}
