// The transfer list both module windows show: a panel around one grid.
#pragma once
#include <cstdint>
#include <map>
#include <vector>
#include <wx/arrstr.h>
#include <wx/panel.h>
#include "ui/TransferRow.h"

class QuenULGrid;
class QuenULGridTable;

class QuenListCtrl : public wxPanel {
public:
  QuenListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
               long style, const wxColour& gaugeColour);
  ~QuenListCtrl() override;

  int GetRowCount() const;
  // Appends a row when texts holds exactly three texts; false otherwise.
  bool AddRow(const wxArrayString& texts);
  std::int32_t GetItemData(int row) const;
  void SetItemData(int row, std::int32_t value);
  std::int32_t GetRowStatus(int row) const;
  // Does not redraw.
  void SetRowStatus(int row, std::int32_t status);
  void SetCellText(int row, int col, const wxString& text);
  wxString GetCellText(int row, int col) const;
  std::vector<int> GetSelectedRows() const;
  std::vector<std::int32_t> GetSelectedItemData() const;
  void DeleteSelectedRows();
  void MoveSelectedUp();
  void MoveSelectedDown();
  // The first row holding the value, or -1.
  int FindRowByItemData(std::int32_t value) const;
  void SelectAllRows();
  void SetColumnTitle(int col, const wxString& title);
  // The text shown when the pointer rests on a row (an upload's full path),
  // kept by the row's item data so it moves and goes with the row.
  void SetRowTip(std::int32_t itemData, const wxString& tip);
  wxString GetRowTip(int row) const;

  QuenULGrid* GetGrid() const { return m_grid; }
  const wxColour& GetGaugeColour() const { return m_gaugeColour; }

private:
  void OnPaint(wxPaintEvent& event);
  void OnPointerMove(wxMouseEvent& event);

  QuenULGrid* m_grid = nullptr;
  QuenULGridTable* m_table = nullptr;  // owned by the grid
  wxColour m_gaugeColour;
  std::map<std::int32_t, wxString> m_tips;
  int m_tipRow = -1;
};
