#include "download/DLPModuleFrame.h"

#include <wx/icon.h>
#include <wx/sizer.h>

#include "hostlink/TransferRowText.h"
#include "window/ReportSender.h"
#include "window/TrayImages.h"
#include "hostlink/StringCatalog.h"

DLPModuleFrame::DLPModuleFrame()
    : DLPModuleFrameBase(nullptr),
      ModuleWindowCore(this, Product::Download) {
  SetIcon(TrayImages::DownloadWindow());
}

DLPModuleFrame::~DLPModuleFrame() { ShutdownWorker(); }

TransferWorker* DLPModuleFrame::CreateWorker() { return nullptr; }

wxString DLPModuleFrame::CurrentFileName(const TransferRowText& row) const { return row.fileName; }

void DLPModuleFrame::FirstRecordCharsetAndCookie(wxString& charset, wxString& cookie) {
  charset = m_records.front().charset;
  cookie = m_records.front().cookie;
}

bool DLPModuleFrame::AddFileReportFields(const TransferRecord&, ReportRequest&) { return false; }

void DLPModuleFrame::SetupWindow(const wxString& language) {
  // The existing-file dialog and the remembered folder come later.
  SetupShared(language);
  const StringCatalog& c = GetCatalog();
  m_saveToLabel->SetLabel(c.GetText("ID_VELA_STR_DOWNLOAD_TO"));
  m_changeFolderButton->SetLabel(c.GetText("ID_VELA_STR_CHANGE_FOLDER"));
  m_whenExistBox->SetLabel(c.GetText("ID_VELA_STR_WHEN_EXIST"));
  m_askRadio->SetLabel(c.GetText("ID_VELA_STR_ASK"));
  m_overwriteRadio->SetLabel(c.GetText("ID_VELA_STR_OVERWRITE"));
  m_resumeRadio->SetLabel(c.GetText("ID_VELA_STR_RESUME"));
  m_afterFinishedBox->SetLabel(c.GetText("ID_VELA_STR_AFTER_FINISHED"));
  m_closeWhenDoneCheck->SetLabel(c.GetText("ID_VELA_STR_CLOSE_WINDOW"));
  m_openFolderCheck->SetLabel(c.GetText("ID_VELA_STR_OPEN_FOLDER"));
  SetFolder(m_saveFolder);
  WidenToFit(m_askRadio, 75);
  WidenToFit(m_overwriteRadio, 75);
  WidenToFit(m_resumeRadio, 75);
  WidenToFit(m_closeWhenDoneCheck, 70);
  WidenToFit(m_saveToLabel, 70);
  m_infoPanel->Layout();
  m_mainPanel->Layout();
  GetSizer()->Fit(this);
  Centre(wxBOTH);
}

void DLPModuleFrame::SetFolder(const wxString& path) {
  m_saveFolder = path;
  // The shortened display form comes with the folder helpers.
  m_folderText->SetLabel(path);
}

void DLPModuleFrame::SetExistingFileOption(std::int32_t option) {
  m_existingFileOption = option;
  m_askRadio->SetValue(option == EXISTING_ASK);
  m_overwriteRadio->SetValue(option == EXISTING_OVERWRITE);
  m_resumeRadio->SetValue(option == EXISTING_RESUME);
}

void DLPModuleFrame::OnAsk(wxCommandEvent&) { SetExistingFileOption(EXISTING_ASK); }
void DLPModuleFrame::OnOverwrite(wxCommandEvent&) { SetExistingFileOption(EXISTING_OVERWRITE); }
void DLPModuleFrame::OnResume(wxCommandEvent&) { SetExistingFileOption(EXISTING_RESUME); }
