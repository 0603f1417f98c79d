#include "ui/QuenListCtrl.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include "ui/DrawTextInRect.h"
#include "ui/GridCellGauageRenderer.h"
#include "ui/GridCellIconStringRenderer.h"
#include "ui/GridCellStringRenderer.h"
#include "ui/QuenULGrid.h"
#include "ui/QuenULGridTable.h"

QuenListCtrl::QuenListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                           const wxSize& size, long style, const wxColour& gaugeColour)
    : wxPanel(parent, id, pos, size, style, "panel"), m_gaugeColour(gaugeColour) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));

  m_grid = new QuenULGrid(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE,
                          "panel");
  m_grid->SetBackgroundStyle(wxBG_STYLE_COLOUR);
  // Composited drawing: on Windows the toolkit gives both windows the
  // WS_EX_COMPOSITED style, elsewhere they draw through a back buffer.
  SetDoubleBuffered(true);
  m_grid->SetDoubleBuffered(true);

  wxArrayString titles;
  titles.Add("File Name");
  titles.Add("Size");
  titles.Add("Status");
  m_table = new QuenULGridTable(titles);
  m_grid->SetTable(m_table, true, wxGrid::wxGridSelectCells);

  m_grid->SetColLabelAlign(COLUMN_FILENAME, TEXT_ALIGN_LEFT);
  m_grid->SetColLabelAlign(COLUMN_SIZE, TEXT_ALIGN_RIGHT);
  m_grid->SetColLabelAlign(COLUMN_STATUS, TEXT_ALIGN_CENTRE);

  m_grid->SetSelectionMode(wxGrid::wxGridSelectRows);
  m_grid->SetCellHighlightPenWidth(0);
  m_grid->SetCellHighlightROPenWidth(0);
  m_grid->EnableEditing(false);
  m_grid->SetColLabelAlignment(wxALIGN_LEFT, wxALIGN_CENTRE);
  m_grid->EnableGridLines(false);
  m_grid->SetRowLabelSize(0);
  m_grid->SetColLabelSize(m_grid->FromDIP(25));
  m_grid->SetLabelFont(m_grid->GetDefaultCellFont());
  m_grid->SetDefaultCellAlignment(wxALIGN_LEFT, wxALIGN_TOP);

  auto* nameAttr = new wxGridCellAttr;
  nameAttr->SetReadOnly();
  nameAttr->SetRenderer(new GridCellIconStringRenderer);
  m_grid->SetColAttr(COLUMN_FILENAME, nameAttr);

  auto* sizeAttr = new wxGridCellAttr;
  sizeAttr->SetReadOnly();
  sizeAttr->SetRenderer(new GridCellStringRenderer(TEXT_ALIGN_RIGHT));
  m_grid->SetColAttr(COLUMN_SIZE, sizeAttr);

  auto* statusAttr = new wxGridCellAttr;
  statusAttr->SetReadOnly();
  statusAttr->SetRenderer(new GridCellGauageRenderer(m_gaugeColour));
  m_grid->SetColAttr(COLUMN_STATUS, statusAttr);

  m_grid->SetColSize(COLUMN_FILENAME, m_grid->FromDIP(250));
  m_grid->SetColSize(COLUMN_SIZE, m_grid->FromDIP(80));
  m_grid->SetColSize(COLUMN_STATUS, m_grid->FromDIP(70));

  auto* outer = new wxBoxSizer(wxVERTICAL);
  auto* inner = new wxBoxSizer(wxVERTICAL);
  inner->Add(m_grid, 1, wxEXPAND, 0);
  outer->Add(inner, 1, wxEXPAND, 0);
  SetSizer(outer);
  Layout();

  Bind(wxEVT_PAINT, &QuenListCtrl::OnPaint, this);
  m_grid->GetGridWindow()->Bind(wxEVT_MOTION, &QuenListCtrl::OnPointerMove, this);
}

void QuenListCtrl::SetRowTip(std::int32_t itemData, const wxString& tip) { m_tips[itemData] = tip; }

wxString QuenListCtrl::GetRowTip(int row) const {
  if (row < 0 || row >= GetRowCount()) return wxString();
  const auto found = m_tips.find(GetItemData(row));
  return found != m_tips.end() ? found->second : wxString();
}

void QuenListCtrl::OnPointerMove(wxMouseEvent& event) {
  event.Skip();
  const wxPoint at = m_grid->CalcUnscrolledPosition(event.GetPosition());
  const int row = m_grid->YToRow(at.y);
  if (row == m_tipRow) return;
  m_tipRow = row;
  const wxString tip = GetRowTip(row);
  if (tip.empty()) m_grid->GetGridWindow()->UnsetToolTip();
  else m_grid->GetGridWindow()->SetToolTip(tip);
}

QuenListCtrl::~QuenListCtrl() = default;

void QuenListCtrl::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetPen(wxPen(wxColour(125, 125, 125)));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(GetClientRect());
}

int QuenListCtrl::GetRowCount() const { return m_table->GetNumberRows(); }

bool QuenListCtrl::AddRow(const wxArrayString& texts) {
  if (texts.size() != COLUMN_COUNT) return false;
  auto* row = new TransferRow;
  for (size_t i = 0; i < row->texts.size(); ++i) row->texts[i] = texts[i];
  m_table->AppendRow(row);
  m_grid->SetRowCount();
  return true;
}

std::int32_t QuenListCtrl::GetItemData(int row) const { return m_table->GetItemData(row); }

void QuenListCtrl::SetItemData(int row, std::int32_t value) { m_table->SetItemData(row, value); }

std::int32_t QuenListCtrl::GetRowStatus(int row) const { return m_table->GetStatus(row); }

void QuenListCtrl::SetRowStatus(int row, std::int32_t status) { m_table->SetStatus(row, status); }

void QuenListCtrl::SetCellText(int row, int col, const wxString& text) {
  m_table->SetValue(row, col, text);
  m_grid->ForceRefresh();
}

wxString QuenListCtrl::GetCellText(int row, int col) const { return m_table->GetValue(row, col); }

std::vector<int> QuenListCtrl::GetSelectedRows() const { return m_grid->GetSelectedRowIndices(); }

std::vector<std::int32_t> QuenListCtrl::GetSelectedItemData() const {
  std::vector<std::int32_t> data;
  for (int row : GetSelectedRows()) data.push_back(m_table->GetItemData(row));
  return data;
}

void QuenListCtrl::DeleteSelectedRows() {
  m_grid->DeleteSelectedRows();
  m_grid->ForceRefresh();
}

void QuenListCtrl::MoveSelectedUp() {
  m_grid->MoveSelectedUp();
  m_grid->ForceRefresh();
  m_grid->Refresh();
}

void QuenListCtrl::MoveSelectedDown() {
  m_grid->MoveSelectedDown();
  m_grid->ForceRefresh();
  m_grid->Refresh();
}

int QuenListCtrl::FindRowByItemData(std::int32_t value) const {
  const int n = m_table->GetNumberRows();
  for (int row = 0; row < n; ++row)
    if (m_table->GetItemData(row) == value) return row;
  return -1;
}

void QuenListCtrl::SelectAllRows() { m_grid->SelectAllRows(); }

void QuenListCtrl::SetColumnTitle(int col, const wxString& title) {
  if (m_table->SetColumnTitle(col, title)) m_grid->ForceRefresh();
}
