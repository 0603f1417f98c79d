// Shows one module window with a few rows in its list and captures it with
// ImageMagick's import. Usage: module_window_shot upload|download LANGUAGE
// OUTPUT.png. The window opens its channels, so run it where the fixed
// names are free (make-module-window-shots.sh uses a private namespace).
#include <wx/app.h>
#include <wx/log.h>
#include <wx/uiaction.h>
#include <wx/uilocale.h>
#include <wx/utils.h>
#include <cstdio>

#include "download/DLPModuleFrame.h"
#include "hostlink/StringCatalog.h"
#include "support/ScreenCapture.h"
#include "support/WxTestUtil.h"
#include "ui/QuenListCtrl.h"
#include "ui/QuenULGrid.h"
#include "ui/TransferRow.h"
#include "upload/ULPModuleFrame.h"

namespace {

wxString Text(const char* key) { return StringCatalog::Get()->GetText(key); }

struct Row {
  const char* en;
  const char* ko;
  const char* size;
  const char* status;  // catalog key, or a literal percentage
  const char* word;    // catalog key after "N," or nullptr
  std::int32_t code;
};

const Row kRows[] = {
    {"report.pdf", "보고서.pdf", "1.25MB", "100", "ID_VELA_STR_DONE", STATUS_DONE},
    {"holiday photos.zip", "휴가 사진.zip", "48.70MB", "37", nullptr, STATUS_TRANSFERRING},
    {"presentation.pptx", "발표 자료.pptx", "6.02MB", "12", "ID_VELA_STR_SEND", STATUS_STOPPED},
    {"budget.xlsx", "예산.xlsx", "220.50KB", "ID_VELA_STR_FAILED", nullptr, STATUS_FAILED},
    {"notes.txt", "메모.txt", "3.10KB", "0", nullptr, STATUS_WAITING},
};

void AddRows(QuenListCtrl* list, bool korean) {
  int index = 0;
  for (const Row& r : kRows) {
    wxString status = r.status;
    if (status.StartsWith("ID_")) status = Text(r.status);
    if (r.word) status += "," + Text(r.word);
    wxArrayString texts;
    texts.Add(wxString::FromUTF8(korean ? r.ko : r.en));
    texts.Add(r.size);
    texts.Add(status);
    list->AddRow(texts);
    list->SetItemData(index, index);
    list->SetRowStatus(index, r.code);
    ++index;
  }
}

template <class Frame>
bool Shoot(const wxString& language, const wxString& path) {
  auto* frame = new Frame;
  frame->SetupWindow(language);
  AddRows(frame->GetFileList(), StringCatalog::Get()->GetLanguage() == "ko");
  frame->Show();
  PumpUntil([&] { return frame->GetFileList()->IsShownOnScreen(); });
  // The pointer starts mid-screen, over a control of the download window.
  // Parked on the window's blank margin: no hover look, and the window keeps
  // the focus (without a window manager the focus follows the pointer).
  const wxPoint margin = frame->GetScreenRect().GetTopLeft() + wxPoint(4, 4);
  wxUIActionSimulator().MouseMove(margin.x, margin.y);
  const bool ok = CaptureWindow(frame, path);
  delete frame;
  return ok;
}

class ShotApp : public wxApp {
public:
  bool OnInit() override {
    wxUILocale::UseDefault();
    delete wxLog::SetActiveTarget(new wxLogStderr);
    if (argc != 4) {
      std::fprintf(stderr, "usage: module_window_shot upload|download LANGUAGE OUTPUT.png\n");
      return false;
    }
    const wxString product = argv[1];
    const wxString language = argv[2];
    const wxString path = argv[3];
    CallAfter([this, product, language, path] {
      const bool ok = product == "upload" ? Shoot<ULPModuleFrame>(language, path)
                                          : Shoot<DLPModuleFrame>(language, path);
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

wxIMPLEMENT_APP(ShotApp);
