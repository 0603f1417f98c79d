// State and layout shared by multipart/form-data builders.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include <wx/string.h>

#include "net/PostPart.h"

class HttpConnection;

class QuenPOSTBase {
public:
  virtual void SetFileIndex(int index) = 0;
  virtual void SetFieldIndex(int index) = 0;
  virtual int GetFileIndex() const = 0;
  virtual int GetFieldIndex() const = 0;
  virtual wxString GetFile(int index) const = 0;
  virtual int GetFileCount() const = 0;
  virtual std::pair<wxString, wxString> GetField(int index) const = 0;
  virtual void AddFile(const wxString& name, const wxString& path) = 0;
  virtual void AddField(const wxString& name, const wxString& value) = 0;

  // "Default" is the charset of the process locale; any other text names one.
  void SetCharset(const wxString& name) { m_charset = name; }
  const wxString& GetCharset() const { return m_charset; }
  // Resolves url against base: absolute, relative to base's folder, or
  // rooted at base's scheme and host.
  void SetURL(const wxString& url, const wxString& base);
  // An absolute http(s) URL as it is; any other text as a path against
  // base, a page URL ("/x" from its host, "x" beside it).
  static wxString ResolveUrl(const wxString& url, const wxString& base);
  const wxString& GetURL() const { return m_url; }
  std::vector<PostPart> GetParts() const { return m_parts; }
  const std::vector<PostPart>& Parts() const { return m_parts; }
  // Body length in bytes as decimal text; files count with their full size.
  wxString GetContentLength() const;
  std::int64_t GetContentLengthValue() const;
  wxString GetClosingBoundary() const;
  // The closing boundary in the bytes that go on the wire.
  std::string GetClosingBoundaryBytes() const;
  const wxString& GetBoundary() const { return m_boundary; }
  void SetPostHeaders(HttpConnection& connection, const wxString& boundary,
                      const wxString& cookie, const wxString& userAgent,
                      const wxString& contentLength) const;

  // The content type recorded for the extension of path, else
  // "application/octet-stream".
  static wxString ContentTypeOf(const wxString& path);

protected:
  explicit QuenPOSTBase(const wxString& boundary) : m_boundary(boundary) {}
  // Builders live on the caller's stack and are never deleted through the base.
  ~QuenPOSTBase() = default;

  void AddPart(const wxString& name, const wxString& value, bool isFile);

  int m_fieldIndex = -1;
  int m_fileIndex = -1;
  std::vector<PostPart> m_parts;
  wxString m_boundary;
  wxString m_charset = "Default";
  wxString m_url;
};
