// File-type icons from the Windows shell, and the list's composited drawing.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <cstring>
#include <windows.h>
#include "support/WxTestUtil.h"
#include "ui/FileTypeIcon.h"
#include "ui/QuenListCtrl.h"
#include "ui/QuenULGrid.h"

namespace {

wxImage ImageOf(const wxIcon& icon) {
  wxBitmap bitmap;
  bitmap.CopyFromIcon(icon);
  return bitmap.ConvertToImage();
}

bool SamePixels(const wxIcon& a, const wxIcon& b) {
  const wxImage ia = ImageOf(a), ib = ImageOf(b);
  if (ia.GetSize() != ib.GetSize()) return false;
  const size_t pixels = static_cast<size_t>(ia.GetWidth()) * ia.GetHeight();
  if (memcmp(ia.GetData(), ib.GetData(), pixels * 3) != 0) return false;
  if (ia.HasAlpha() != ib.HasAlpha()) return false;
  return !ia.HasAlpha() || memcmp(ia.GetAlpha(), ib.GetAlpha(), pixels) == 0;
}

// An icon that shows something: not every pixel transparent.
bool Visible(const wxIcon& icon) {
  const wxImage image = ImageOf(icon);
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      if (!image.IsTransparent(x, y)) return true;
  return false;
}

wxIcon Icon(const wxString& name, const wxSize& size = wxSize(16, 16)) {
  wxIcon icon;
  EXPECT_TRUE(GetFileTypeIcon(name, icon, size)) << name;
  return icon;
}

TEST(FileTypeIconWindows, SmallAndLargeShellIcons) {
  for (const char* name : {"notes.txt", "Documents", "x.nosuchextension"}) {
    SCOPED_TRACE(name);
    for (int side : {16, 32}) {
      const wxIcon icon = Icon(name, wxSize(side, side));
      ASSERT_TRUE(icon.IsOk());
      EXPECT_EQ(icon.GetWidth(), side);
      EXPECT_EQ(icon.GetHeight(), side);
      EXPECT_TRUE(Visible(icon));
    }
  }
}

TEST(FileTypeIconWindows, NamesWithoutADotGetTheFolderIcon) {
  const wxIcon folder = Icon("Documents");
  for (const char* name : {"README", "x", "no such folder"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(SamePixels(Icon(name), folder));
  }
  EXPECT_FALSE(SamePixels(folder, Icon("a.txt")));
  EXPECT_FALSE(SamePixels(folder, Icon("a.nosuchextension")));
  EXPECT_FALSE(SamePixels(Icon("Documents", wxSize(32, 32)), Icon("a.txt", wxSize(32, 32))));
}

TEST(FileTypeIconWindows, TheExtensionAfterTheLastDotInAnyCase) {
  const wxIcon text = Icon("a.txt");
  for (const char* name : {"REPORT.TXT", "archive.tar.txt", "Notes.Txt"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(SamePixels(Icon(name), text));
  }
  EXPECT_FALSE(SamePixels(text, Icon("a.nosuchextension")));
}

TEST(FileTypeIconWindows, ListAndGridDrawComposited) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "list");
  auto* list = new QuenListCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(402, 200), 0, wxColour(185, 42, 89));
  frame->Show();
  ASSERT_TRUE(PumpUntil([&] { return list->IsShownOnScreen(); }));
  const auto composited = [](wxWindow* window) {
    return (::GetWindowLongPtrW(static_cast<HWND>(window->GetHWND()), GWL_EXSTYLE) & WS_EX_COMPOSITED) != 0;
  };
  EXPECT_TRUE(composited(list));
  EXPECT_TRUE(composited(list->GetGrid()));
  EXPECT_FALSE(composited(frame));
  frame->Destroy();
  PumpFor(1);
}

}  // namespace
