#include "net/QuenPOST.h"

QuenPOST::QuenPOST() : QuenPOSTBase("--------QUENDAL") {}

wxString QuenPOST::GetFile(int index) const {
  if (index == -1) index = m_fileIndex;
  if (index < 0 || index >= static_cast<int>(m_files.size())) return wxString();
  return m_files[static_cast<size_t>(index)];
}

std::pair<wxString, wxString> QuenPOST::GetField(int index) const {
  if (index == -1) index = m_fieldIndex;
  if (index < 0 || index >= static_cast<int>(m_fields.size())) return {};
  return m_fields[static_cast<size_t>(index)];
}

void QuenPOST::AddFile(const wxString& name, const wxString& path) {
  if (path.empty()) return;
  m_files.push_back(path);
  AddPart(name, path, true);
}

void QuenPOST::AddField(const wxString& name, const wxString& value) {
  if (value.empty()) return;
  m_fields.emplace_back(name, value);
  AddPart(name, value, false);
}
