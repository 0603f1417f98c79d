#include "ui/GridCellIconStringRenderer.h"

#include "ui/DrawTextInRect.h"
#include "ui/FileTypeIcon.h"

void GridCellIconStringRenderer::Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc,
                                      const wxRect& rect, int row, int col, bool isSelected) {
  wxGridCellStringRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);
  // The base left its background brush on the dc: wipe its text away.
  dc.DrawRectangle(rect);

  const wxString text = grid.GetCellValue(row, col);
  wxIcon icon;
  if (GetFileTypeIcon(text, icon)) dc.DrawIcon(icon, rect.x + 2, rect.y + 2);
  DrawTextInRect(dc, text, rect.x + 20, rect.y, rect.width - 20, TEXT_ALIGN_LEFT);
}
