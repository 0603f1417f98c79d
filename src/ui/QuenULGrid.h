// The toolkit grid with native header labels and the list's row moves.
#pragma once
#include <map>
#include <vector>
#include <wx/grid.h>

class QuenULGridTable;

class QuenULGrid : public wxGrid {
public:
  QuenULGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = wxWANTS_CHARS,
             const wxString& name = wxASCII_STR(wxGridNameStr));
  ~QuenULGrid() override;

  // Takes the table's row count as the grid's.
  void SetRowCount();
  // Rows whose first cell is selected, ascending.
  std::vector<int> GetSelectedRowIndices() const;
  void DeleteSelectedRows();
  void MoveSelectedUp();
  void MoveSelectedDown();
  // Label alignment of a column: 0 left, 512 right, 2304 centred.
  void SetColLabelAlign(int col, int align);
  int GetColLabelAlign(int col) const;
  void SelectAllRows();
  // The merged attribute the grid draws a cell with (drawing tests use it).
  using wxGrid::GetCellAttrPtr;

  // Native header button with the title aligned per column.
  void DrawColLabel(wxDC& dc, int col) override;

private:
  QuenULGridTable* Table() const;
  void OnCellLeftClick(wxGridEvent& event);
  void OnLabelLeftClick(wxGridEvent& event);
  void OnSelectCell(wxGridEvent& event);

  std::map<int, int> m_labelAlign;
};
