#include "ui/DrawTextInRect.h"

FittedText FitTextInWidth(wxDC& dc, const wxString& text, int width, int align) {
  FittedText fit;
  fit.text = text;
  fit.text.Replace("\n", " ");
  wxCoord tw = 0, th = 0;
  dc.GetTextExtent(fit.text, &tw, &th);
  fit.height = th;
  if (tw <= width) {
    if (align == TEXT_ALIGN_RIGHT)
      fit.offset = width - tw;
    else if (align == TEXT_ALIGN_CENTRE)
      fit.offset = (width - tw) / 2;
    fit.width = tw;
    return fit;
  }
  fit.shortened = true;
  fit.dots = "...";
  wxCoord dw = 0;
  dc.GetTextExtent(fit.dots, &dw, nullptr);
  // Per-character widths, as the list always shortened; avoids re-measuring
  // the whole text for every character.
  while (tw + dw > width && fit.text.length() > 1) {
    wxCoord cw = 0;
    dc.GetTextExtent(fit.text.Last(), &cw, nullptr);
    tw -= cw;
    fit.text.RemoveLast();
  }
  while (!fit.dots.empty() && tw + dw > width) {
    fit.dots.RemoveLast();
    dw = 0;
    if (!fit.dots.empty()) dc.GetTextExtent(fit.dots, &dw, nullptr);
  }
  fit.width = tw;
  return fit;
}

void DrawTextInRect(wxDC& dc, const wxString& text, int x, int y, int width, int align) {
  const FittedText fit = FitTextInWidth(dc, text, width, align);
  if (width < 1 || fit.height < 1) return;
  wxDCClipper clip(dc, wxRect(x, y + 2, width, fit.height));
  dc.DrawText(fit.text, x + fit.offset, y + 2);
  if (!fit.dots.empty()) dc.DrawText(fit.dots, x + fit.width, y + 2);
}
