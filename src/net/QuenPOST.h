// The multipart/form-data builder with the fixed boundary "--------QUENDAL".
#pragma once
#include "net/QuenPOSTBase.h"

class QuenPOST : public QuenPOSTBase {
public:
  QuenPOST();

  void SetFileIndex(int index) override { m_fileIndex = index; }
  void SetFieldIndex(int index) override { m_fieldIndex = index; }
  int GetFileIndex() const override { return m_fileIndex; }
  int GetFieldIndex() const override { return m_fieldIndex; }
  // index -1 means the current index; outside the list gives empty text.
  wxString GetFile(int index) const override;
  int GetFileCount() const override { return static_cast<int>(m_files.size()); }
  std::pair<wxString, wxString> GetField(int index) const override;
  // Both do nothing for an empty path or value.
  void AddFile(const wxString& name, const wxString& path) override;
  void AddField(const wxString& name, const wxString& value) override;

private:
  std::vector<wxString> m_files;
  std::vector<std::pair<wxString, wxString>> m_fields;
};
