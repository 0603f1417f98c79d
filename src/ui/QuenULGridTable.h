// The transfer list's data: one TransferRow per file, three columns.
#pragma once
#include <memory>
#include <vector>
#include <wx/grid.h>
#include "ui/TransferRow.h"

class QuenULGridTable : public wxGridTableBase {
public:
  explicit QuenULGridTable(const wxArrayString& columnTitles);
  ~QuenULGridTable() override;

  int GetNumberRows() override;
  int GetNumberCols() override;
  bool IsEmptyCell(int row, int col) override;
  wxString GetValue(int row, int col) override;
  void SetValue(int row, int col, const wxString& value) override;
  wxString GetTypeName(int row, int col) override;
  long GetValueAsLong(int row, int col) override;
  void SetValueAsLong(int row, int col, long value) override;
  wxString GetColLabelValue(int col) override;

  // Takes ownership; a null record is ignored.
  void AppendRow(TransferRow* row);
  void DeleteRow(int row);
  // Exchanges two rows when both indices are valid.
  void SwapRows(int a, int b);
  void SetItemData(int row, std::int32_t value);
  std::int32_t GetItemData(int row) const;
  void SetStatus(int row, std::int32_t status);
  std::int32_t GetStatus(int row) const;
  // Replaces the title of an existing column; false for any other index.
  bool SetColumnTitle(int col, const wxString& title);

private:
  bool IsValidRow(int row) const;

  std::vector<std::unique_ptr<TransferRow>> m_rows;
  wxArrayString m_titles;
};
