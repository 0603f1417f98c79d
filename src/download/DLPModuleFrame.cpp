#include "download/DLPModuleFrame.h"

#include <algorithm>

#include <wx/icon.h>
#include <wx/sizer.h>

#include "download/DLCloseDialog.h"
#include "download/DLPModuleTaskIcon.h"
#include "download/TrayImages.h"
#include "hostlink/HostLink.h"
#include "hostlink/StringCatalog.h"
#include "ui/ErrorDlg.h"

namespace {
// Keeps the laid-out width, but never cuts a text that the theme draws wider.
void WidenToFit(wxWindow* window, int width) {
  window->InvalidateBestSize();
  window->SetMinSize(wxSize(std::max(width, window->GetBestSize().x), window->GetMinSize().y));
}
}  // namespace

DLPModuleFrame::DLPModuleFrame() : DLPModuleFrameBase(nullptr), m_catalog(StringCatalog::Get()) {
  m_hostLink = std::make_unique<HostLink>(this, HostLinkConfig::For(Product::Download));
  m_hostLink->SetJobHandler([this](const wxString& text) { OnJobText(text); });
  RegisterBuiltInCatalogs(*m_catalog);
  m_trayIcon = new DLPModuleTaskIcon(this);
  m_trayIcon->SetState(/*uploadDirection=*/false, /*busy=*/false);
  SetIcon(TrayImages::DownloadWindow());
}

DLPModuleFrame::~DLPModuleFrame() {
  // Writes the "NOT Running" note for the host when the link was started.
  m_hostLink.reset();
  DestroyDialogs();
  // Not a window, so nothing else deletes it.
  m_trayIcon->RemoveIcon();
  delete m_trayIcon;
  m_trayIcon = nullptr;
}

void DLPModuleFrame::DestroyDialogs() {
  delete m_errorDialog;
  m_errorDialog = nullptr;
  delete m_closeDialog;
  m_closeDialog = nullptr;
}

void DLPModuleFrame::SetupWindow(const wxString& language) {
  m_language = language;
  m_catalog->SetLanguage(language);
  // The dialogs take their texts from the catalog when they are made, so
  // they come after the language; a second set-up makes them anew. The
  // existing-file dialog and the remembered folder come later.
  DestroyDialogs();
  m_errorDialog = new ErrorDlg(this, 10, 5);
  m_closeDialog = new DLCloseDialog(this);
  const StringCatalog& c = *m_catalog;
  m_fileList->SetColumnTitle(0, c.GetText("ID_VELA_STR_FILENAME"));
  m_fileList->SetColumnTitle(1, c.GetText("ID_VELA_STR_SIZE"));
  m_fileList->SetColumnTitle(2, c.GetText("ID_VELA_STR_STATUS"));
  m_currentFileText->SetLabel(c.GetText("ID_VELA_STR_CURRENT_FILE") + c.GetText("ID_VELA_STR_WAITING"));
  m_rateText->SetLabel(c.GetText("ID_VELA_STR_TRANSFER_RATE") + "0.00KB / sec");
  m_progressText->SetLabel(c.GetText("ID_VELA_STR_PROGRESS") + "0.00KB / 0.00KB");
  m_timeLeftText->SetLabel(c.GetText("ID_VELA_STR_TILE_LEFT") + "00:00:00");
  m_saveToLabel->SetLabel(c.GetText("ID_VELA_STR_DOWNLOAD_TO"));
  m_changeFolderButton->SetLabel(c.GetText("ID_VELA_STR_CHANGE_FOLDER"));
  m_whenExistBox->SetLabel(c.GetText("ID_VELA_STR_WHEN_EXIST"));
  m_askRadio->SetLabel(c.GetText("ID_VELA_STR_ASK"));
  m_overwriteRadio->SetLabel(c.GetText("ID_VELA_STR_OVERWRITE"));
  m_resumeRadio->SetLabel(c.GetText("ID_VELA_STR_RESUME"));
  m_afterFinishedBox->SetLabel(c.GetText("ID_VELA_STR_AFTER_FINISHED"));
  m_closeWhenDoneCheck->SetLabel(c.GetText("ID_VELA_STR_CLOSE_WINDOW"));
  m_openFolderCheck->SetLabel(c.GetText("ID_VELA_STR_OPEN_FOLDER"));
  m_selectAllButton->SetLabel(c.GetText("ID_VELA_STR_SELECT_ALL"));
  m_removeButton->SetLabel(c.GetText("ID_VELA_STR_REMOVE_SELECTED"));
  m_moveUpButton->SetLabel(c.GetText("ID_VELA_STR_UP_ICON"));
  m_moveDownButton->SetLabel(c.GetText("ID_VELA_STR_DOWN_ICON"));
  m_startButton->SetLabel(c.GetText("ID_VELA_STR_START"));
  m_pauseButton->SetLabel(c.GetText("ID_VELA_STR_PAUSE"));
  m_closeButton->SetLabel(c.GetText("ID_VELA_STR_CLOSE"));
  SetFolder(m_saveFolder);
  WidenToFit(m_timeLeftText, 130);
  WidenToFit(m_moveUpButton, 25);
  WidenToFit(m_moveDownButton, 25);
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

bool DLPModuleFrame::StartHostLink() { return m_hostLink->Start(); }

bool DLPModuleFrame::IsRunning() const { return m_hostLink->IsStarted(); }

void DLPModuleFrame::SetFolder(const wxString& path) {
  m_saveFolder = path;
  // The shortened display form comes with the folder helpers.
  m_folderText->SetLabel(path);
}

void DLPModuleFrame::SetExistingFileOption(std::int32_t option) {
  m_existingFileOption = option;
  m_askRadio->SetValue(option == 4001);
  m_overwriteRadio->SetValue(option == 4002);
  m_resumeRadio->SetValue(option == 4003);
}

void DLPModuleFrame::OnAsk(wxCommandEvent&) { SetExistingFileOption(4001); }
void DLPModuleFrame::OnOverwrite(wxCommandEvent&) { SetExistingFileOption(4002); }
void DLPModuleFrame::OnResume(wxCommandEvent&) { SetExistingFileOption(4003); }

void DLPModuleFrame::OnJobText(const wxString& text) {
  wxMutexLocker lock(m_listMutex);
  // Parsing the job and adding its rows comes with the job settings.
  m_lastJobLength = text.length();
}

void DLPModuleFrame::OnCloseRequest(wxCloseEvent& event) {
  // Until the close dialog and the worker exist, closing quits.
  event.Skip();
}

void DLPModuleFrame::OnCloseButton(wxCommandEvent&) { Close(); }
