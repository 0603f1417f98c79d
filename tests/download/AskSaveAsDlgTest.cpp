// The existing-file dialog: its texts from the existing file (English and
// Korean), a vanished file, and the end code of each way out.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/testing.h>

#include "download/AskSaveAsDlg.h"
#include "hostlink/StringCatalog.h"
#include "support/WxTestUtil.h"

namespace fs = std::filesystem;

namespace {

// Converts a UTF-8 C string to wxString, so the byte-escaped expectations compare with the
// dialog's texts whatever the build's default conversion is.
wxString W(const char* utf8) { return wxString::FromUTF8(utf8); }

// Each test gets a fresh temporary folder, the built-in catalogs in English, and a parent frame
// for its dialogs.
class AskSaveAs : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array and
    // not a string literal.
    char templ[] = "/tmp/quen-ask-test-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    m_dir = templ;
    // The catalogs are registered before SetLanguage, and the dialogs read their texts from this
    // catalog singleton.
    RegisterBuiltInCatalogs(*StringCatalog::Get());
    StringCatalog::Get()->SetLanguage("en");
    m_frame = new wxFrame(nullptr, wxID_ANY, "parent");
  }
  void TearDown() override {
    // Destroy only schedules the deletion, so pumping events for 10 lets it run before the folder
    // is removed.
    m_frame->Destroy();
    PumpFor(10);
    fs::remove_all(m_dir);
  }
  // A file of `size` bytes modified at the given local time.
  std::string MakeFile(const std::string& name, std::size_t size, const wxDateTime& when) {
    // Writes `size` bytes of 'a' and then sets only the modification time (access and creation
    // times are null), which the dialog's date text reads.
    const std::string path = m_dir + "/" + name;
    std::ofstream(path, std::ios::binary) << std::string(size, 'a');
    wxFileName(wxString::FromUTF8(path)).SetTimes(nullptr, &when, nullptr);
    return path;
  }
  // The record is the new download: its size is separate from the existing file on disk, so one
  // test can show both (2048 new against 1536 on disk).
  DownloadFileRecord Record(const std::string& path, std::int64_t size) {
    DownloadFileRecord r;
    r.savePath = wxString::FromUTF8(path);
    r.size = size;
    return r;
  }

  std::string m_dir;
  wxFrame* m_frame = nullptr;
};

// The file on disk holds 1536 bytes, which shows as 1536 / 1024 = "1.50KB". The record says 2048,
// which the new-size message shows as "2.00KB". The size text is the same in both languages.
TEST_F(AskSaveAs, TextsInEnglishAndKorean) {
  // Thursday 10 December 2026, 09:05:03 local time.
  const wxDateTime thursday(10, wxDateTime::Dec, 2026, 9, 5, 3);
  const std::string path = MakeFile("report.pdf", 1536, thursday);
  struct Case {
    const char* language;
    const char* date;
    const char* message;
    const char* newSize;
  } cases[] = {
      {"en", "2026-12-10 Thu, AM 09:05:03 Modified", "The 'report.pdf' file already exists in the folder.",
       "The size of new file is 2.00KB ."},
      {"ko", "2026-12-10 \xEB\xAA\xA9\xEC\x9A\x94\xEC\x9D\xBC, \xEC\x98\xA4\xEC\xA0\x84 09:05:03 \xEC\x88\x98\xEC\xA0\x95\xEB\x90\xA8",
       "\xED\x8F\xB4\xEB\x8D\x94\xEC\x97\x90 \xEC\x9D\xB4\xEB\xAF\xB8 'report.pdf' \xED\x8C\x8C\xEC\x9D\xBC\xEC\x9D\xB4 \xEC\x9E\x88\xEC\x8A\xB5\xEB\x8B\x88\xEB\x8B\xA4.",
       "\xEC\x83\x88\xEB\xA1\x9C \xEB\x8B\xA4\xEC\x9A\xB4\xEB\xA1\x9C\xEB\x93\x9C\xED\x95\xA0 \xED\x8C\x8C\xEC\x9D\xBC\xEC\x9D\x98 \xEC\x9A\xA9\xEB\x9F\x89\xEC\x9D\x80 2.00KB \xEC\x9E\x85\xEB\x8B\x88\xEB\x8B\xA4."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // The language is set before each dialog is built and set up, so its texts come from that
    // language's catalog.
    StringCatalog::Get()->SetLanguage(c.language);
    AskSaveAsDlg dialog(m_frame);
    dialog.SetUp(Record(path, 2048));
    EXPECT_EQ(dialog.GetDateText(), W(c.date));
    EXPECT_EQ(dialog.GetSizeText(), "1.50KB");
    EXPECT_EQ(dialog.GetMessageText(), W(c.message));
    EXPECT_EQ(dialog.GetNewSizeText(), W(c.newSize));
  }
}

// FormatDate is static and takes the catalog as a parameter (English, from SetUp). The AM/PM word
// splits at noon, but the hour is never turned into 12-hour form: 0 stays "AM 00", 12 gives "PM
// 12", and 23 gives "PM 23".
TEST_F(AskSaveAs, MorningRunsToElevenAndHoursStayIn24HourForm) {
  const StringCatalog& c = *StringCatalog::Get();
  EXPECT_EQ(AskSaveAsDlg::FormatDate(wxDateTime(13, wxDateTime::Dec, 2026, 0, 0, 0), c),
            "2026-12-13 Sun, AM 00:00:00 Modified");
  EXPECT_EQ(AskSaveAsDlg::FormatDate(wxDateTime(13, wxDateTime::Dec, 2026, 11, 59, 59), c),
            "2026-12-13 Sun, AM 11:59:59 Modified");
  EXPECT_EQ(AskSaveAsDlg::FormatDate(wxDateTime(14, wxDateTime::Dec, 2026, 12, 0, 0), c),
            "2026-12-14 Mon, PM 12:00:00 Modified");
  EXPECT_EQ(AskSaveAsDlg::FormatDate(wxDateTime(19, wxDateTime::Dec, 2026, 23, 7, 8), c),
            "2026-12-19 Sat, PM 23:07:08 Modified");
}

// No file is made at gone.bin, so size and date come out empty. The message is still built from
// the last part of the record's savePath.
TEST_F(AskSaveAs, VanishedFileShowsEmptySizeAndDate) {
  AskSaveAsDlg dialog(m_frame);
  dialog.SetUp(Record(m_dir + "/gone.bin", 10));
  EXPECT_EQ(dialog.GetSizeText(), "");
  EXPECT_EQ(dialog.GetDateText(), "");
  EXPECT_EQ(dialog.GetMessageText(), "The 'gone.bin' file already exists in the folder.");
}

TEST_F(AskSaveAs, EachWayOutEndsWithItsCode) {
  const std::string path = MakeFile("a.txt", 10, wxDateTime::Now());
  struct Case {
    int button;  // 0: the close box
    bool tick;
    int code;
  } cases[] = {
      {AskSaveAsDlgBase::ID_OVERWRITE, true, EXISTING_OVERWRITE},
      {AskSaveAsDlgBase::ID_RESUME, false, EXISTING_RESUME},
      {AskSaveAsDlgBase::ID_SKIP, true, EXISTING_SKIP},
      {0, false, EXISTING_CLOSED},
  };
  // One dialog serves every case: SetUp is called again before each ShowModal, and that call is
  // what gives each case its fresh start.
  AskSaveAsDlg dialog(m_frame);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    dialog.SetUp(Record(path, 10));
    // ShowModal blocks, so the clicks are queued with CallAfter to run inside its modal loop. The
    // case is captured by value, so each queued call keeps its own button and tick.
    dialog.CallAfter([&dialog, c] {
      wxWindow* box = dialog.FindWindow(AskSaveAsDlgBase::ID_APPLY_TO_ALL);
      static_cast<wxCheckBox*>(box)->SetValue(c.tick);
      if (c.button == 0) {
        dialog.Close();
      } else {
        wxCommandEvent press(wxEVT_BUTTON, c.button);
        // The real button is set as the event's sender, as a click would set it, for handlers that
        // look at the sender.
        press.SetEventObject(dialog.FindWindow(c.button));
        dialog.GetEventHandler()->ProcessEvent(press);
      }
    });
    EXPECT_EQ(dialog.ShowModal(), c.code);
    // ApplyToAll is read after the modal loop has ended, so the box's value outlives the close for
    // every way out, the close box included.
    EXPECT_EQ(dialog.ApplyToAll(), c.tick);
  }
}

// The real chooser, cancelled: the question stays open.
TEST_F(AskSaveAs, SaveAsCancelledLeavesTheQuestionOpen) {
  const std::string path = MakeFile("a.txt", 10, wxDateTime::Now());
  AskSaveAsDlg dialog(m_frame);
  dialog.SetUp(Record(path, 10));
  bool stillOpen = false;
  dialog.CallAfter([&] {
    wxCommandEvent press(wxEVT_BUTTON, AskSaveAsDlgBase::ID_SAVE_AS);
    // Inside the modal loop, wxTEST_DIALOG answers the wxFileDialog that Save As opens with
    // wxID_CANCEL.
    wxTEST_DIALOG(dialog.GetEventHandler()->ProcessEvent(press),
                  wxExpectModal<wxFileDialog>(wxString(), wxID_CANCEL));
    // IsModal is read after the cancel and before Skip is pressed, which shows the cancel alone
    // did not end the question.
    stillOpen = dialog.IsModal();
    // Skip is what ends the modal loop, so ShowModal returns EXISTING_SKIP and not a Save As code.
    wxCommandEvent skip(wxEVT_BUTTON, AskSaveAsDlgBase::ID_SKIP);
    dialog.GetEventHandler()->ProcessEvent(skip);
  });
  EXPECT_EQ(dialog.ShowModal(), EXISTING_SKIP);
  EXPECT_TRUE(stillOpen);
}

// GTK's chooser keeps no path set by the testing hook, so the chosen path
// comes from the chooser step itself here.
class ChosenPathDialog : public AskSaveAsDlg {
public:
  ChosenPathDialog(wxWindow* parent, const wxString& path) : AskSaveAsDlg(parent), m_chosen(path) {}

protected:
  // Stands in for the chooser step: it hands back the fixed path and true, as if the user had
  // picked it, so no file dialog opens.
  bool ChooseSavePath(wxString& path) override {
    path = m_chosen;
    return true;
  }

private:
  wxString m_chosen;
};

// Save As with a path from the chooser ends the question with EXISTING_SAVE_AS, and GetChosenPath
// returns that same path.
TEST_F(AskSaveAs, ChosenPathEndsWithSaveAs) {
  const std::string path = MakeFile("a.txt", 10, wxDateTime::Now());
  const wxString chosen = wxString::FromUTF8(m_dir + "/other.txt");
  ChosenPathDialog dialog(m_frame, chosen);
  dialog.SetUp(Record(path, 10));
  dialog.CallAfter([&] {
    wxCommandEvent press(wxEVT_BUTTON, AskSaveAsDlgBase::ID_SAVE_AS);
    dialog.GetEventHandler()->ProcessEvent(press);
  });
  EXPECT_EQ(dialog.ShowModal(), EXISTING_SAVE_AS);
  EXPECT_EQ(dialog.GetChosenPath(), chosen);
}

}  // namespace
