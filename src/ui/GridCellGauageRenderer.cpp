#include "ui/GridCellGauageRenderer.h"

#include "ui/DrawTextInRect.h"

void GridCellGauageRenderer::ParseStatusText(const wxString& text, int& percent,
                                             wxString& display) {
  wxString number = text;
  wxString word;
  bool hasWord = false;
  const int comma = text.Find(',');
  if (comma != wxNOT_FOUND) {
    number = text.Left(comma);
    word = text.Mid(comma + 1);
    hasWord = true;
  }
  // Leading decimal digits give the percentage, as atoi would read them.
  size_t digits = 0;
  long value = 0;
  while (digits < number.length() && number[digits] >= '0' && number[digits] <= '9') {
    if (value <= 1000) value = value * 10 + (number[digits] - '0');
    ++digits;
  }
  percent = static_cast<int>(value);
  const bool wholeNumber = !number.empty() && digits == number.length();
  if (!wholeNumber)
    display = number;
  else if (hasWord && !word.empty())
    display = word;
  else
    display = number + "%";
}

void GridCellGauageRenderer::Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc,
                                  const wxRect& rect, int row, int col, bool isSelected) {
  wxGridCellStringRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);
  dc.DrawRectangle(rect);

  const wxBrush oldBrush = dc.GetBrush();
  const wxPen oldPen = dc.GetPen();
  const wxRasterOperationMode oldFunction = dc.GetLogicalFunction();

  const wxRect gauge(rect.x + 2, rect.y + 2, rect.width - 4, rect.height - 4);
  const wxPen outline(wxColour(188, 188, 188), 1, wxPENSTYLE_SOLID);
  dc.SetBrush(wxBrush(wxColour(238, 238, 238), wxBRUSHSTYLE_SOLID));
  dc.SetPen(outline);
  dc.DrawRectangle(gauge);

  int percent = 0;
  wxString display;
  ParseStatusText(grid.GetCellValue(row, col), percent, display);

  // A percentage above 100 would run past the gauge.
  const int clamped = percent > 100 ? 100 : percent;
  wxRect bar = gauge;
  bar.width = gauge.width * clamped / 100;
  if (bar.width > 0) {
    dc.SetBrush(wxBrush(m_colour, wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(bar);
  }

  dc.SetTextForeground(*wxBLACK);
  DrawTextInRect(dc, display, rect.x + 2, rect.y, rect.width - 2, TEXT_ALIGN_CENTRE);

  dc.SetBrush(oldBrush);
  dc.SetPen(oldPen);
  dc.SetLogicalFunction(oldFunction);
}
