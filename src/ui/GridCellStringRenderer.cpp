#include "ui/GridCellStringRenderer.h"

#include "ui/DrawTextInRect.h"

void GridCellStringRenderer::Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc,
                                  const wxRect& rect, int row, int col, bool isSelected) {
  wxGridCellStringRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);
  dc.DrawRectangle(rect);

  wxString text = grid.GetCellValue(row, col);
  // One space keeps the text off the margin it is aligned to.
  if (m_align == TEXT_ALIGN_LEFT)
    text = " " + text;
  else if (m_align == TEXT_ALIGN_RIGHT)
    text += " ";
  DrawTextInRect(dc, text, rect.x + 2, rect.y, rect.width - 4, m_align);
}
