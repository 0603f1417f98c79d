// Pixel helpers for drawing tests: draw into a bitmap, read it back.
#pragma once
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <cstdlib>
#include <functional>

inline wxImage DrawToImage(int width, int height, const std::function<void(wxDC&)>& draw,
                           const wxColour& background = *wxWHITE) {
  wxBitmap bitmap(width, height, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(background));
    dc.Clear();
    draw(dc);
  }
  return bitmap.ConvertToImage();
}

inline wxColour PixelAt(const wxImage& image, int x, int y) {
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

inline bool Near(const wxColour& a, const wxColour& b, int tolerance = 24) {
  return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
         std::abs(a.Blue() - b.Blue()) <= tolerance;
}

// Pixels of a region that are near a colour.
inline int CountNear(const wxImage& image, const wxRect& region, const wxColour& colour,
                     int tolerance = 24) {
  int n = 0;
  for (int y = region.y; y < region.GetBottom() + 1; ++y)
    for (int x = region.x; x < region.GetRight() + 1; ++x)
      if (Near(PixelAt(image, x, y), colour, tolerance)) ++n;
  return n;
}

// Bounding box of the pixels of a region that are dark (text ink).
inline wxRect InkBox(const wxImage& image, const wxRect& region, int darkest = 110) {
  int left = -1, right = -1, top = -1, bottom = -1;
  for (int y = region.y; y < region.GetBottom() + 1; ++y)
    for (int x = region.x; x < region.GetRight() + 1; ++x) {
      const wxColour c = PixelAt(image, x, y);
      if (c.Red() < darkest && c.Green() < darkest && c.Blue() < darkest) {
        if (left < 0 || x < left) left = x;
        if (x > right) right = x;
        if (top < 0 || y < top) top = y;
        if (y > bottom) bottom = y;
      }
    }
  if (left < 0) return wxRect();
  return wxRect(wxPoint(left, top), wxPoint(right, bottom));
}
