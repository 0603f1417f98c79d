// The existing-file question of the download window: the file's name, icon,
// date and size, the size of the new one, and Overwrite, Resume, Save As
// and Cancel (skip), with a box that applies the choice to all files.
#pragma once
#include <cstdint>
#include <wx/datetime.h>

#include "download/AskSaveAsDlgBase.h"
#include "download/DownloadFileRecord.h"

class StringCatalog;

class AskSaveAsDlg : public AskSaveAsDlgBase {
public:
  explicit AskSaveAsDlg(wxWindow* parent);

  // Texts and icon for the record's save path and size. A file that has
  // gone since the worker saw it shows empty size and date texts.
  void SetUp(const DownloadFileRecord& record);
  // The check box now; also kept as the answer's value.
  bool ApplyToAll();
  // After EXISTING_SAVE_AS: the path the user chose.
  const wxString& GetChosenPath() const { return m_path; }

  // "2026-12-10 Thu, AM 09:05:03 Modified": hours stay in 24-hour form;
  // 0 to 11 are morning.
  static wxString FormatDate(const wxDateTime& when, const StringCatalog& catalog);

  wxString GetDateText() const { return m_dateText->GetLabel(); }
  wxString GetSizeText() const { return m_sizeText->GetLabel(); }
  wxString GetMessageText() const { return m_messageText->GetLabel(); }
  wxString GetNewSizeText() const { return m_newSizeText->GetLabel(); }

protected:
  // Asks for the other path with the toolkit's save chooser; false when the
  // user cancels it.
  virtual bool ChooseSavePath(wxString& path);

  void OnClose(wxCloseEvent& event) override;
  void OnOverwrite(wxCommandEvent& event) override;
  void OnResume(wxCommandEvent& event) override;
  void OnSaveAs(wxCommandEvent& event) override;
  void OnSkip(wxCommandEvent& event) override;

private:
  void End(int code);

  const StringCatalog& m_catalog;
  wxString m_path;
  wxString m_folder;
  bool m_applyToAll = false;
};
