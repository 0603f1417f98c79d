// Shows the transfer list with a row in every status and the network-error
// dialog, in English and in Korean, and captures each with ImageMagick's
// import into the folder given as the only argument.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uilocale.h>
#include <wx/utils.h>
#include <cstdio>
#include "hostlink/StringCatalog.h"
#include "support/ScreenCapture.h"
#include "support/WxTestUtil.h"
#include "ui/ErrorDlg.h"
#include "ui/QuenListCtrl.h"
#include "ui/QuenULGrid.h"

namespace {

wxString Text(const char* key) { return StringCatalog::Get()->GetText(key); }

struct Row {
  const char* name;
  const char* size;
  const char* status;  // catalog key, or a literal progress text
  const char* word;    // catalog key after "N," or nullptr
  std::int32_t code;
};

bool ShowList(const wxString& language, const wxString& path, bool korean) {
  StringCatalog::Get()->SetLanguage(language);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "QuenUL+", wxPoint(0, 0), wxSize(420, 250));
  auto* panel = new wxPanel(frame);
  auto* list = new QuenListCtrl(panel, 1008, wxDefaultPosition, wxSize(402, 200),
                                wxBORDER_SIMPLE, wxColour(185, 42, 89));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(list, 1, wxEXPAND | wxALL, 8);
  panel->SetSizer(sizer);
  list->SetColumnTitle(0, Text("ID_VELA_STR_FILENAME"));
  list->SetColumnTitle(1, Text("ID_VELA_STR_SIZE"));
  list->SetColumnTitle(2, Text("ID_VELA_STR_STATUS"));

  const Row rows[] = {
      {korean ? "보고서.pdf" : "report.pdf", "1.25 MB", "37", "ID_VELA_STR_SEND",
       STATUS_TRANSFERRING},
      {korean ? "사진.jpg" : "photo.jpg", "3.40 MB", "ID_VELA_STR_WAIT", nullptr, STATUS_WAITING},
      {korean ? "압축파일.zip" : "archive.zip", "10.00 MB", "ID_VELA_STR_FAILED", nullptr,
       STATUS_FAILED},
      {korean ? "메모.txt" : "notes.txt", "12.00 KB", "100", "ID_VELA_STR_DONE", STATUS_DONE},
      {korean ? "동영상.mp4" : "movie.mp4", "700.00 MB", "45", nullptr, STATUS_STOPPED},
      {korean ? "음악.mp3" : "song.mp3", "4.10 MB", "ID_VELA_STR_CLOSE_DLG_CANCEL", nullptr,
       STATUS_SKIPPED},
      {korean ? "문서폴더" : "Documents", "0 B", "ID_VELA_STR_WAIT", nullptr, STATUS_WAITING},
      {korean ? "아주 긴 이름을 가진 파일이 목록의 열보다 넓을 때는 줄여서 보여 줍니다.hwp"
              : "a very long file name that is wider than its column gets shortened.docx",
       "512 B", "0", nullptr, STATUS_WAITING},
  };
  int index = 0;
  for (const Row& r : rows) {
    wxString status = wxString::FromUTF8(r.status);
    if (status.StartsWith("ID_")) status = Text(r.status);
    if (r.word) status += "," + Text(r.word);
    wxArrayString texts;
    texts.Add(wxString::FromUTF8(r.name));
    texts.Add(r.size);
    texts.Add(status);
    list->AddRow(texts);
    list->SetItemData(index, index);
    list->SetRowStatus(index, r.code);
    ++index;
  }
  list->GetGrid()->SelectRow(3);
  frame->Show();
  PumpUntil([&] { return list->IsShownOnScreen(); });
  const bool ok = CaptureWindow(frame, path);
  frame->Destroy();
  PumpFor(50);
  return ok;
}

bool ShowErrorDialog(const wxString& language, const wxString& path) {
  StringCatalog::Get()->SetLanguage(language);
  auto* dlg = new ErrorDlg(nullptr, 10, 5);
  bool ok = false;
  dlg->CallAfter([&] {
    PumpUntil([&] { return dlg->IsShownOnScreen(); });
    ok = CaptureWindow(dlg, path);
    wxCommandEvent cancel(wxEVT_BUTTON, 1017);
    wxWindow* button = dlg->FindWindow(1017);
    cancel.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(cancel);
  });
  dlg->ShowModal();
  dlg->Destroy();
  PumpFor(50);
  return ok;
}

class GalleryApp : public wxApp {
public:
  bool OnInit() override {
    wxUILocale::UseDefault();
    wxLog::SetActiveTarget(new wxLogStderr);
    if (argc < 2) {
      std::fprintf(stderr, "usage: ui_gallery OUTPUT_FOLDER\n");
      return false;
    }
    const wxString out = argv[1];
    RegisterBuiltInCatalogs(*StringCatalog::Get());
    CallAfter([this, out] {
      bool ok = ShowList("en", out + "/list-en.png", false);
      ok = ShowList("ko", out + "/list-ko.png", true) && ok;
      ok = ShowErrorDialog("en", out + "/error-dialog-en.png") && ok;
      ok = ShowErrorDialog("ko", out + "/error-dialog-ko.png") && ok;
      m_rc = ok ? 0 : 1;
      ExitMainLoop();
    });
    return true;
  }
  int OnExit() override {
    delete StringCatalog::Get();
    return m_rc;
  }

private:
  int m_rc = 1;
};

}  // namespace

wxIMPLEMENT_APP(GalleryApp);
