/*
 * Holds the transfer list's rows for a wxGrid: each TransferRow is owned through a unique_ptr in
 * m_rows, the grid reads texts, titles and cell types through the wxGridTableBase overrides, and
 * window code adds, removes, swaps and tags rows by index. Every index is checked first, so a bad
 * row or column reads as empty, -1 or 0, and writes to it do nothing.
 */
#include "ui/QuenULGridTable.h"

QuenULGridTable::QuenULGridTable(const wxArrayString& columnTitles) : m_titles(columnTitles) {}

QuenULGridTable::~QuenULGridTable() = default;

int QuenULGridTable::GetNumberRows() { return static_cast<int>(m_rows.size()); }

int QuenULGridTable::GetNumberCols() { return COLUMN_COUNT; }

bool QuenULGridTable::IsEmptyCell(int, int) { return false; }

wxString QuenULGridTable::GetValue(int row, int col) {
  if (!IsValidRow(row) || col < 0 || col >= COLUMN_COUNT) return wxString();
  return m_rows[row]->texts[col];
}

void QuenULGridTable::SetValue(int row, int col, const wxString& value) {
  if (!IsValidRow(row) || col < 0 || col >= COLUMN_COUNT) return;
  m_rows[row]->texts[col] = value;
  // A table not yet attached to a grid has no view, so only an attached grid is repainted.
  if (wxGrid* grid = GetView()) grid->ForceRefresh();
}

wxString QuenULGridTable::GetTypeName(int, int col) {
  return col == COLUMN_STATUS ? wxGRID_VALUE_NUMBER : wxGRID_VALUE_STRING;
}

long QuenULGridTable::GetValueAsLong(int, int) { return 0; }

void QuenULGridTable::SetValueAsLong(int, int, long) {}

wxString QuenULGridTable::GetColLabelValue(int col) {
  if (col < 0 || static_cast<size_t>(col) >= m_titles.size()) return wxString();
  return m_titles[col];
}

void QuenULGridTable::AppendRow(TransferRow* row) {
  if (!row) return;
  // From here the unique_ptr owns the record, so erasing the row or destroying the table frees it.
  m_rows.emplace_back(row);
}

void QuenULGridTable::DeleteRow(int row) {
  if (IsValidRow(row)) m_rows.erase(m_rows.begin() + row);
}

void QuenULGridTable::SwapRows(int a, int b) {
  // Swapping the owning pointers moves whole records, status and item data included, without
  // copying any text.
  if (IsValidRow(a) && IsValidRow(b)) m_rows[a].swap(m_rows[b]);
}

void QuenULGridTable::SetItemData(int row, std::int32_t value) {
  if (IsValidRow(row)) m_rows[row]->itemData = value;
}

std::int32_t QuenULGridTable::GetItemData(int row) const {
  // Returns -1 for a missing row, which differs from the 0 a new row's item data starts with.
  return IsValidRow(row) ? m_rows[row]->itemData : -1;
}

void QuenULGridTable::SetStatus(int row, std::int32_t status) {
  if (IsValidRow(row)) m_rows[row]->status = status;
}

std::int32_t QuenULGridTable::GetStatus(int row) const {
  return IsValidRow(row) ? m_rows[row]->status : 0;
}

bool QuenULGridTable::SetColumnTitle(int col, const wxString& title) {
  if (col < 0 || static_cast<size_t>(col) >= m_titles.size()) return false;
  m_titles[col] = title;
  return true;
}

bool QuenULGridTable::IsValidRow(int row) const {
  // The size_t cast happens only after row >= 0 holds, so a negative index never wraps into a
  // large one.
  return row >= 0 && static_cast<size_t>(row) < m_rows.size();
}
