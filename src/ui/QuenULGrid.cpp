#include "ui/QuenULGrid.h"

#include <wx/renderer.h>
#include "ui/DrawTextInRect.h"
#include "ui/QuenULGridTable.h"
#include "ui/TransferRow.h"

QuenULGrid::QuenULGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                       long style, const wxString& name)
    : wxGrid(parent, id, pos, size, style, name) {
  Bind(wxEVT_GRID_CELL_LEFT_CLICK, &QuenULGrid::OnCellLeftClick, this);
  Bind(wxEVT_GRID_LABEL_LEFT_CLICK, &QuenULGrid::OnLabelLeftClick, this);
  Bind(wxEVT_GRID_SELECT_CELL, &QuenULGrid::OnSelectCell, this);
}

QuenULGrid::~QuenULGrid() = default;

QuenULGridTable* QuenULGrid::Table() const {
  return static_cast<QuenULGridTable*>(GetTable());
}

void QuenULGrid::SetRowCount() {
  QuenULGridTable* table = Table();
  if (!table) return;
  // The table sends no change messages; the grid tells itself.
  const int want = table->GetNumberRows();
  const int have = GetNumberRows();
  if (want > have) {
    wxGridTableMessage msg(table, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, want - have);
    ProcessTableMessage(msg);
  } else if (want < have) {
    wxGridTableMessage msg(table, wxGRIDTABLE_NOTIFY_ROWS_DELETED, want, have - want);
    ProcessTableMessage(msg);
  }
  ForceRefresh();
}

std::vector<int> QuenULGrid::GetSelectedRowIndices() const {
  std::vector<int> rows;
  if (!IsSelection()) return rows;
  const int n = GetNumberRows();
  for (int r = 0; r < n; ++r)
    if (IsInSelection(r, 0)) rows.push_back(r);
  return rows;
}

void QuenULGrid::DeleteSelectedRows() {
  const std::vector<int> rows = GetSelectedRowIndices();
  if (rows.empty()) return;
  ClearSelection();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) Table()->DeleteRow(*it);
  SetRowCount();
}

void QuenULGrid::MoveSelectedUp() {
  const std::vector<int> rows = GetSelectedRowIndices();
  if (rows.empty() || rows.front() == 0) return;
  ClearSelection();
  for (int r : rows) {
    Table()->SwapRows(r, r - 1);
    SelectRow(r - 1, true);
  }
}

void QuenULGrid::MoveSelectedDown() {
  const std::vector<int> rows = GetSelectedRowIndices();
  if (rows.empty() || rows.back() == GetNumberRows() - 1) return;
  ClearSelection();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    Table()->SwapRows(*it + 1, *it);
    SelectRow(*it + 1, true);
  }
}

void QuenULGrid::SetColLabelAlign(int col, int align) { m_labelAlign[col] = align; }

int QuenULGrid::GetColLabelAlign(int col) const {
  const auto it = m_labelAlign.find(col);
  return it == m_labelAlign.end() ? TEXT_ALIGN_LEFT : it->second;
}

void QuenULGrid::SelectAllRows() { SelectAll(); }

void QuenULGrid::DrawColLabel(wxDC& dc, int col) {
  const int width = GetColWidth(col);
  const int height = GetColLabelSize();
  if (width < 1 || height < 1) return;

  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(GetLabelTextColour());
  dc.SetFont(GetLabelFont());

  wxWindow* labels = GetGridColLabelWindow();
  const wxRect rect(GetColLeft(col), 0, width, height);
  wxRendererNative::Get().DrawHeaderButton(labels, dc, rect);
  if (col == COLUMN_STATUS) {
    // Let the header band reach the right edge of the client area.
    const int right = rect.GetRight() + 1;
    const int clientRight = CalcUnscrolledPosition(wxPoint(labels->GetClientSize().x, 0)).x;
    if (clientRight > right)
      wxRendererNative::Get().DrawHeaderButton(labels, dc,
                                               wxRect(right, 0, clientRight - right, height));
  }

  const int align = GetColLabelAlign(col);
  wxString label = GetColLabelValue(col);
  if (align == TEXT_ALIGN_LEFT)
    label = " " + label;
  else if (align == TEXT_ALIGN_RIGHT)
    label += "  ";
  DrawTextInRect(dc, label, rect.x + 2, 3, width - 2, align);
}

void QuenULGrid::OnCellLeftClick(wxGridEvent& event) { event.Skip(); }
void QuenULGrid::OnLabelLeftClick(wxGridEvent& event) { event.Skip(); }
void QuenULGrid::OnSelectCell(wxGridEvent& event) { event.Skip(); }
