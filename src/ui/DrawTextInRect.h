// One-line text drawing shared by the list's labels and cell renderers.
#pragma once
#include <wx/dc.h>
#include <wx/string.h>

// Alignment values as the list uses them (the toolkit's flags).
enum TextAlign : int {
  TEXT_ALIGN_LEFT = 0,
  TEXT_ALIGN_RIGHT = 512,
  TEXT_ALIGN_CENTRE = 2304,
};

// How a text fits a width: the text to draw, its left offset, and the
// dots drawn right after it (only when shortened).
struct FittedText {
  wxString text;
  wxString dots;
  int offset = 0;   // from x; alignment applies only to an unshortened text
  int width = 0;    // width of text as measured while shortening
  int height = 0;
  bool shortened = false;
};

FittedText FitTextInWidth(wxDC& dc, const wxString& text, int width, int align);

// Draws text on one line at (x, y + 2), clipped to width; a text too wide is
// shortened and followed by as many of "..." as fit.
void DrawTextInRect(wxDC& dc, const wxString& text, int x, int y, int width, int align);
