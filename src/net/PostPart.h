// One part of a multipart/form-data body: its header already in bytes of the
// request's character set, and the value (or, for a file, the local path).
#pragma once
#include <cstdint>
#include <string>
#include <wx/string.h>

class PostPart {
public:
  PostPart(const wxString& headerText, const wxString& valueText, bool isFile,
           std::string headerBytes, int fileIndex, int fieldIndex, std::string valueBytes)
      : m_headerText(headerText), m_valueText(valueText), m_isFile(isFile),
        m_headerBytes(std::move(headerBytes)), m_fileIndex(fileIndex), m_fieldIndex(fieldIndex),
        m_valueBytes(std::move(valueBytes)) {}

  const wxString& GetHeaderText() const { return m_headerText; }
  const wxString& GetValueText() const { return m_valueText; }
  bool IsFile() const { return m_isFile; }
  const char* GetHeaderBytes() const { return m_headerBytes.data(); }
  std::int32_t GetHeaderByteCount() const { return static_cast<std::int32_t>(m_headerBytes.size()); }
  // For a file part the converted path, which is never sent.
  const std::string& GetValueBytes() const { return m_valueBytes; }
  std::int32_t GetFileIndex() const { return m_fileIndex; }
  std::int32_t GetFieldIndex() const { return m_fieldIndex; }

private:
  wxString m_headerText;
  wxString m_valueText;
  bool m_isFile;
  std::string m_headerBytes;
  std::int32_t m_fileIndex;
  std::int32_t m_fieldIndex;
  std::string m_valueBytes;
};
