#include "window/TrayImages.h"

#include <algorithm>
#include <wx/bitmap.h>

namespace {

struct Rgb {
  unsigned char r, g, b;
};

// Colours of the transfer lists' gauges, so icon and list match.
constexpr Rgb kUploadColour{185, 42, 89};
constexpr Rgb kDownloadColour{66, 91, 215};
constexpr Rgb kTrayEdge{64, 64, 64};
constexpr Rgb kTrayFill{196, 196, 196};

class Canvas {
public:
  Canvas() : m_image(TrayImages::kSize, TrayImages::kSize) {
    m_image.InitAlpha();
    for (int y = 0; y < TrayImages::kSize; ++y)
      for (int x = 0; x < TrayImages::kSize; ++x) m_image.SetAlpha(x, y, 0);
  }

  void Put(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= TrayImages::kSize || y >= TrayImages::kSize) return;
    m_image.SetRGB(x, y, c.r, c.g, c.b);
    m_image.SetAlpha(x, y, 255);
  }

  void Row(int y, int x0, int x1, Rgb c) {
    for (int x = x0; x <= x1; ++x) Put(x, y, c);
  }

  // An open box in the lower part: walls at x 1 and 14, floor at y 14.
  void Tray() {
    for (int y = 9; y <= 14; ++y) {
      Put(1, y, kTrayEdge);
      Put(14, y, kTrayEdge);
    }
    Row(14, 1, 14, kTrayEdge);
    Row(13, 2, 13, kTrayFill);
    Row(12, 2, 13, kTrayFill);
  }

  // Arrow centred on columns cx, cx+1; head 3 rows, shaft `shaft` rows.
  // `tip` is the row of the point.
  void ArrowUp(int cx, int tip, int shaft, Rgb c) {
    Row(tip, cx, cx + 1, c);
    Row(tip + 1, cx - 1, cx + 2, c);
    Row(tip + 2, cx - 2, cx + 3, c);
    for (int i = 0; i < shaft; ++i) Row(tip + 3 + i, cx, cx + 1, c);
  }
  void ArrowDown(int cx, int tip, int shaft, Rgb c) {
    Row(tip, cx, cx + 1, c);
    Row(tip - 1, cx - 1, cx + 2, c);
    Row(tip - 2, cx - 2, cx + 3, c);
    for (int i = 0; i < shaft; ++i) Row(tip - 3 - i, cx, cx + 1, c);
  }

  const wxImage& Image() const { return m_image; }

private:
  wxImage m_image;
};

wxIcon ToIcon(const wxImage& image) {
  wxIcon icon;
  icon.CopyFromBitmap(wxBitmap(image));
  return icon;
}

}  // namespace

wxImage TrayImages::IdleImage() {
  Canvas c;
  c.Tray();
  c.ArrowUp(4, 1, 5, kUploadColour);
  c.ArrowDown(10, 9, 5, kDownloadColour);
  return c.Image();
}

wxImage TrayImages::DownloadWindowImage() {
  Canvas c;
  c.Tray();
  c.ArrowDown(7, 11, 6, kDownloadColour);
  return c.Image();
}

wxImage TrayImages::AnimationImage(bool upload, int frame) {
  frame = std::clamp(frame, 1, kFrames);
  Canvas c;
  c.Tray();
  // Seven rows of arrow, two rows further each picture.
  if (upload) {
    c.ArrowUp(7, 8 - 2 * (frame - 1), 4, kUploadColour);
  } else {
    c.ArrowDown(7, 6 + 2 * (frame - 1), 4, kDownloadColour);
  }
  return c.Image();
}

wxIcon TrayImages::Idle() { return ToIcon(IdleImage()); }
wxIcon TrayImages::DownloadWindow() { return ToIcon(DownloadWindowImage()); }
wxIcon TrayImages::Animation(bool upload, int frame) {
  return ToIcon(AnimationImage(upload, frame));
}
