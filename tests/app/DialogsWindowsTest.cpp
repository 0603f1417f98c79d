// The module's dialogs and list as Windows draws them, at the screen scale
// the prefix is set to (scripts/test-windows runs this program at 96 DPI and
// again in a prefix at 144, 150 %). The program carries the module's own
// manifest, so it is per-monitor DPI aware as the module is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "download/AskSaveAsDlg.h"
#include "hostlink/StringCatalog.h"
#include "os/files/SystemPath.h"
#include "os/files/WritableFile.h"
#include "platform/Formatting.h"
#include "support/WxTestUtil.h"
#include "ui/ErrorDlg.h"
#include "ui/FileTypeIcon.h"
#include "ui/GridCellIconStringRenderer.h"
#include "window/DLCloseDialog.h"

namespace fs = std::filesystem;

namespace {

std::string Utf8(const fs::path& p) { return std::string(wxString(p.wstring()).utf8_str()); }

// A file of `size` bytes at `path`, written through the module's own writer.
bool MakeFile(const fs::path& path, std::size_t size) {
  WritableFile out;
  const std::string bytes(size, 'q');
  return out.Open(Utf8(path), WritableFile::Mode::CreateOrOpen) && out.WriteAt(0, bytes.data(), bytes.size()) &&
         out.Close();
}

class WindowsDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterBuiltInCatalogs(*StringCatalog::Get());
    m_frame = new wxFrame(nullptr, wxID_ANY, "parent");
    m_frame->Show();
    ASSERT_TRUE(PumpUntil([this] { return m_frame->IsShownOnScreen(); }));
    std::error_code ec;
    m_dir = fs::temp_directory_path(ec) / ("quen-dialogs-" + std::to_string(wxGetProcessId()));
    fs::create_directories(m_dir, ec);
  }
  void TearDown() override {
    m_frame->Destroy();
    PumpFor(10);
    StringCatalog::Get()->SetLanguage("en");
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  // The run's screen scale: QUEN_TEST_DPI when the run sets one.
  void ExpectScreenDpi() {
    if (const char* dpi = std::getenv("QUEN_TEST_DPI")) {
      EXPECT_EQ(m_frame->GetDPI().x, std::atoi(dpi));
    }
  }

  wxFrame* m_frame = nullptr;
  fs::path m_dir;
};

void CollectButtons(wxWindow* window, std::vector<wxButton*>& out) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* button = dynamic_cast<wxButton*>(child)) out.push_back(button);
    CollectButtons(child, out);
  }
}

// Each dialog in each language: its contents' minimum fits the client area
// the dialog got, and no button is narrower than its label needs or reaches
// past the client area.
TEST_F(WindowsDialogs, EveryDialogFitsItsContentsAtThisScale) {
  ExpectScreenDpi();
  const fs::path existing = m_dir / L"\uBCF4\uACE0\uC11C report.pdf";
  ASSERT_TRUE(MakeFile(existing, 1536));
  struct Case {
    const char* dialog;
    const char* language;
    std::function<wxDialog*(wxWindow*)> make;
  };
  const auto close = [](wxWindow* parent) { return new DLCloseDialog(parent, "ID_VELA_STR_CLOSE_DLG_MSG_DL"); };
  const auto error = [](wxWindow* parent) { return new ErrorDlg(parent, 10, 5); };
  const auto ask = [&existing](wxWindow* parent) {
    auto* dialog = new AskSaveAsDlg(parent);
    DownloadFileRecord record;
    record.savePath = existing.wstring();
    record.size = 2048;
    dialog->SetUp(record);
    return dialog;
  };
  const Case cases[] = {
      {"close", "en", close}, {"close", "ko", close}, {"network error", "en", error},
      {"network error", "ko", error}, {"existing file", "en", ask}, {"existing file", "ko", ask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dialog) + " " + c.language);
    StringCatalog::Get()->SetLanguage(c.language);
    wxDialog* dialog = c.make(m_frame);
    dialog->Show();
    ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
    const wxSize need = dialog->GetSizer()->GetMinSize();
    const wxSize client = dialog->GetClientSize();
    EXPECT_LE(need.x, client.x) << "contents " << need.x << "x" << need.y << ", client " << client.x << "x" << client.y;
    EXPECT_LE(need.y, client.y) << "contents " << need.x << "x" << need.y << ", client " << client.x << "x" << client.y;
    std::vector<wxButton*> buttons;
    CollectButtons(dialog, buttons);
    EXPECT_FALSE(buttons.empty());
    const wxRect area(dialog->ClientToScreen(wxPoint(0, 0)), client);
    for (wxButton* button : buttons) {
      SCOPED_TRACE(button->GetLabel().utf8_str().data());
      EXPECT_GE(button->GetSize().x, button->GetBestSize().x);
      EXPECT_TRUE(area.Contains(button->GetScreenRect())) << "button outside the client area";
    }
    dialog->Destroy();
    PumpFor(20);
  }
}

// The existing file's size and date on a path past 260 characters, where
// only the system's raw path form reaches it.
TEST_F(WindowsDialogs, ExistingFileOnALongPathShowsItsSizeAndDate) {
  fs::path deep = m_dir;
  ASSERT_TRUE(SystemPath::MakeFolder(deep.wstring()));
  while (deep.wstring().size() < 320) {
    deep /= std::wstring(20, L'\uD3F4') + L" long";
    ASSERT_TRUE(SystemPath::MakeFolder(deep.wstring()));
  }
  const fs::path file = deep / L"manual.pdf";
  ASSERT_TRUE(MakeFile(file, 3000));
  AskSaveAsDlg dialog(m_frame);
  DownloadFileRecord record;
  record.savePath = file.wstring();
  record.size = 4096;
  dialog.SetUp(record);
  EXPECT_EQ(dialog.GetSizeText(), FormatSize(3000));
  EXPECT_FALSE(dialog.GetDateText().empty());
  std::int64_t size = 0;
  wxDateTime modified;
  ASSERT_TRUE(SystemPath::FileFacts(file.wstring(), size, modified));
  EXPECT_EQ(size, 3000);
  EXPECT_LT(std::abs((wxDateTime::Now() - modified).GetSeconds().ToLong()), 600L);
}

// The name in the transfer list starts after the file-type icon drawn
// before it, however large the screen's scale makes that icon.
TEST_F(WindowsDialogs, ListNameStartsAfterItsIcon) {
  ExpectScreenDpi();
  auto* grid = new wxGrid(m_frame, wxID_ANY);
  grid->CreateGrid(1, 1);
  const wxSize cell = m_frame->FromDIP(wxSize(250, 24));
  // Two names with the same icon: where the drawings first differ, the
  // name's first letter begins.
  auto draw = [&](const wxString& name) {
    grid->SetCellValue(0, 0, name);
    wxBitmap bitmap(cell.x, cell.y, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    wxGridCellAttrPtr attr = grid->GetOrCreateCellAttrPtr(0, 0);
    dc.SetFont(attr->GetFont());
    auto* renderer = new GridCellIconStringRenderer;
    renderer->Draw(*grid, *attr, dc, wxRect(wxPoint(0, 0), cell), 0, 0, false);
    renderer->DecRef();
    dc.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
  };
  const wxImage named = draw("W.pdf");
  const wxImage dotted = draw(".pdf");
  int first = -1;
  for (int x = 0; x < cell.x && first < 0; ++x)
    for (int y = 0; y < cell.y; ++y)
      if (named.GetRed(x, y) != dotted.GetRed(x, y) || named.GetGreen(x, y) != dotted.GetGreen(x, y)) {
        first = x;
        break;
      }
  wxIcon icon;
  ASSERT_TRUE(GetFileTypeIcon("W.pdf", icon, grid->FromDIP(wxSize(16, 16))));
  ASSERT_GE(first, 0) << "no name drawn";
  EXPECT_GE(first, grid->FromDIP(2) + icon.GetWidth()) << "icon " << icon.GetWidth() << " pixels wide";
}

}  // namespace
