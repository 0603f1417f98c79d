// File-type icons from the icon theme, by extension.
#include <gtest/gtest.h>
#include <wx/artprov.h>
#include <vector>
#include "ui/FileTypeIcon.h"

namespace {

// Goes through a bitmap so an icon's pixels can be read as a wxImage.
wxImage ImageOf(const wxIcon& icon) {
  wxBitmap bitmap;
  bitmap.CopyFromIcon(icon);
  return bitmap.ConvertToImage();
}

// Equal only when the sizes match, the 3 RGB bytes of every pixel match, and either both lack
// alpha or their alpha bytes match.
bool SamePixels(const wxIcon& a, const wxIcon& b) {
  const wxImage ia = ImageOf(a), ib = ImageOf(b);
  if (ia.GetSize() != ib.GetSize()) return false;
  const size_t bytes = static_cast<size_t>(ia.GetWidth()) * ia.GetHeight() * 3;
  if (memcmp(ia.GetData(), ib.GetData(), bytes) != 0) return false;
  if (ia.HasAlpha() != ib.HasAlpha()) return false;
  return !ia.HasAlpha() ||
         memcmp(ia.GetAlpha(), ib.GetAlpha(), static_cast<size_t>(ia.GetWidth()) * ia.GetHeight()) == 0;
}

// A false return from GetFileTypeIcon records a failure without stopping the test; the icon is
// returned either way.
wxIcon Icon(const wxString& name, const wxSize& size = wxSize(16, 16)) {
  wxIcon icon;
  EXPECT_TRUE(GetFileTypeIcon(name, icon, size)) << name;
  return icon;
}

// A name with no dot gets the theme's "folder" icon at 16x16.
TEST(FileTypeIcon, NamesWithoutADotGetTheFolderIcon) {
  const wxIcon folder = wxArtProvider::GetIcon("folder", wxART_OTHER, wxSize(16, 16));
  ASSERT_TRUE(folder.IsOk());
  for (const char* name : {"Documents", "README", "x"}) {
    SCOPED_TRACE(name);
    const wxIcon icon = Icon(name);
    EXPECT_EQ(icon.GetWidth(), 16);
    EXPECT_TRUE(SamePixels(icon, folder));
  }
}

// The text after the last dot picks the icon regardless of case, as "report.PDF" matching "a.pdf"
// shows; an unknown or empty extension gives the generic file icon. "folder" has no dot, so it
// yields the folder icon.
TEST(FileTypeIcon, ExtensionsChooseTheirIcon) {
  const wxIcon generic = wxArtProvider::GetIcon(wxART_NORMAL_FILE, wxART_OTHER, wxSize(16, 16));
  const wxIcon folder = Icon("folder");
  struct Case {
    const char* name;
    const char* sameAs;  // a name with the same icon
    bool genericIcon;
  };
  const std::vector<Case> cases = {
      {"report.PDF", "a.pdf", false},
      {"archive.tar.pdf", "a.pdf", false},  // the text after the last dot
      {"photo.png", "b.jpg", false},
      {"song.mp3", "b.wav", false},
      {"file.nosuchextension", "other.alsonotknown", true},
      {"trailingdot.", "other.alsonotknown", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const wxIcon icon = Icon(c.name);
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), 16);
    EXPECT_EQ(icon.GetHeight(), 16);
    EXPECT_TRUE(SamePixels(icon, Icon(c.sameAs)));
    EXPECT_FALSE(SamePixels(icon, folder));
    EXPECT_EQ(SamePixels(icon, generic), c.genericIcon);
  }
  // Different known types must give different icons.
  EXPECT_FALSE(SamePixels(Icon("a.pdf"), Icon("a.png")));
}

// The requested 32x32 size holds for a known type, a folder and an unknown type.
TEST(FileTypeIcon, LargeIconsOnRequest) {
  for (const char* name : {"report.pdf", "Documents", "x.nosuchextension"}) {
    SCOPED_TRACE(name);
    const wxIcon icon = Icon(name, wxSize(32, 32));
    EXPECT_EQ(icon.GetWidth(), 32);
    EXPECT_EQ(icon.GetHeight(), 32);
  }
}

}  // namespace
