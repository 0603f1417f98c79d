#include "download/AskSaveAsDlg.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

#include "download/DownloadJob.h"
#include "hostlink/StringCatalog.h"
#include "os/files/SystemPath.h"
#include "platform/Formatting.h"
#include "ui/DialogFit.h"
#include "ui/FileTypeIcon.h"

namespace {
const char* const kWeekdayKeys[] = {"ID_VELA_STR_SUN", "ID_VELA_STR_MON", "ID_VELA_STR_TUE",
                                    "ID_VELA_STR_WED", "ID_VELA_STR_THU", "ID_VELA_STR_FRI",
                                    "ID_VELA_STR_SAT"};
}  // namespace

AskSaveAsDlg::AskSaveAsDlg(wxWindow* parent) : AskSaveAsDlgBase(parent), m_catalog(*StringCatalog::Get()) {
  SetTitle(m_catalog.GetText("ID_VELA_STR_EXIST_DLG_ALERT"));
  m_headingText->SetLabel(m_catalog.GetText("ID_VELA_STR_EXIST_DLG_THE_EXISTING"));
  m_overwriteButton->SetLabel(m_catalog.GetText("ID_VELA_STR_EXIST_DLG_OVERWRITE"));
  m_resumeButton->SetLabel(m_catalog.GetText("ID_VELA_STR_EXIST_DLG_RESUME_DL"));
  m_saveAsButton->SetLabel(m_catalog.GetText("ID_VELA_STR_EXIST_DLG_SAVE_AS"));
  m_skipButton->SetLabel(m_catalog.GetText("ID_VELA_STR_EXIST_DLG_CANCEL"));
  m_applyToAllCheck->SetLabel(m_catalog.GetText("ID_VELA_STR_CLOSE_DLG_CHECK_MSG"));
}

wxString AskSaveAsDlg::FormatDate(const wxDateTime& when, const StringCatalog& catalog) {
  wxDateTime::Tm tm = when.GetTm();
  const int hour = tm.hour;
  wxString text;
  text << wxString::Format("%d-%02d-%02d ", tm.year, static_cast<int>(tm.mon) + 1, tm.mday)
       << catalog.GetText(kWeekdayKeys[static_cast<int>(tm.GetWeekDay())]) << ", "
       << catalog.GetText(hour < 12 ? "ID_VELA_STR_AM" : "ID_VELA_STR_PM") << " "
       << wxString::Format("%02d:%02d:%02d", hour, tm.min, tm.sec) << " "
       << catalog.GetText("ID_VELA_STR_EXIST_DLG_MODIFIED");
  return text;
}

void AskSaveAsDlg::SetUp(const DownloadFileRecord& record) {
  m_path = record.savePath;
  const wxFileName file(m_path);
  m_folder = file.GetPath();
  const wxString name = DownloadJob::DisplayName(m_path);
  m_messageText->SetLabel(m_catalog.GetText("ID_VELA_STR_EXIST_DLG_MSG1") + name +
                          m_catalog.GetText("ID_VELA_STR_EXIST_DLG_MSG2"));
  m_newSizeText->SetLabel(m_catalog.GetText("ID_VELA_STR_EXIST_DLG_MSG3_DL") + FormatSignedSize(record.size) +
                          m_catalog.GetText("ID_VELA_STR_EXIST_DLG_MSG4"));

  // Through the system's own path form: the toolkit's plain calls find
  // nothing past 260 characters on Windows.
  wxString sizeText, dateText;
  std::int64_t size = 0;
  wxDateTime modified;
  if (SystemPath::FileFacts(m_path, size, modified)) {
    sizeText = FormatSize(static_cast<std::uint64_t>(size));
    if (modified.IsValid()) dateText = FormatDate(modified, m_catalog);
  }
  m_sizeText->SetLabel(sizeText);
  m_dateText->SetLabel(dateText);

  wxIcon icon;
  if (GetFileTypeIcon(name, icon, FromDIP(wxSize(32, 32)))) m_icon->SetIcon(icon);
  else m_icon->SetBitmap(wxNullBitmap);
  m_panel->Layout();
  FitToContents(*this, wxSize(420, 150));
  CentreOnParent();
}

bool AskSaveAsDlg::ApplyToAll() {
  m_applyToAll = m_applyToAllCheck->GetValue();
  return m_applyToAll;
}

void AskSaveAsDlg::End(int code) {
  ApplyToAll();
  EndModal(code);
}

void AskSaveAsDlg::OnClose(wxCloseEvent&) {
  if (IsModal()) End(EXISTING_CLOSED);
  else Hide();
}

void AskSaveAsDlg::OnOverwrite(wxCommandEvent&) { End(EXISTING_OVERWRITE); }
void AskSaveAsDlg::OnResume(wxCommandEvent&) { End(EXISTING_RESUME); }
void AskSaveAsDlg::OnSkip(wxCommandEvent&) { End(EXISTING_SKIP); }

bool AskSaveAsDlg::ChooseSavePath(wxString& path) {
  wxFileDialog chooser(this, "Save As ..", m_folder, wxFileName(m_path).GetFullName(), "*.*",
                       wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  chooser.CentreOnParent();
  if (chooser.ShowModal() != wxID_OK) return false;
  path = chooser.GetPath();
  return true;
}

void AskSaveAsDlg::OnSaveAs(wxCommandEvent&) {
  wxString chosen;
  // Cancelling the chooser leaves the question open.
  if (!ChooseSavePath(chosen) || chosen.empty()) return;
  m_path = chosen;
  ApplyToAll();
  EndModal(EXISTING_SAVE_AS);
}
