#include "net/QuenPOSTBase.h"

#include <wx/filename.h>

#include "net/Charset.h"
#include "net/UrlOrigin.h"
#include "net/HttpConnection.h"
#include "os/desktop/MimeDatabase.h"

namespace {
// Header text in the builder's charset; a text the charset cannot hold
// goes out as UTF-8 so that the body stays well-formed.
std::string HeaderBytes(const wxString& text, const wxMBConv& conv) {
  bool ok = false;
  std::string bytes = Charset::ToBytes(text, conv, &ok);
  if (!ok) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    bytes.assign(utf8.data(), utf8.length());
  }
  return bytes;
}
// A quote or line break in a name or file name would end the quoted text or
// the header line and let the text forge part headers; they go out escaped
// the way browsers escape them in form data.
wxString QuoteSafe(const wxString& text) {
  wxString out;
  out.reserve(text.length());
  for (wxUniChar c : text) {
    if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else if (c == '"') out += "%22";
    else if (c == 0) out += "%00";
    else out += c;
  }
  return out;
}
}  // namespace

wxString QuenPOSTBase::ContentTypeOf(const wxString& path) {
  const wxString fallback = "application/octet-stream";
  const wxString fileName = path.AfterLast('/').AfterLast('\\');
  if (!fileName.Contains(".")) return fallback;
  const wxString ext = fileName.AfterLast('.');
  if (ext.empty()) return fallback;
  MimeDatabase::Entry entry;
  if (!MimeDatabase::Find(ext, entry) || entry.mimeType.empty()) return fallback;
  return entry.mimeType;
}

void QuenPOSTBase::AddPart(const wxString& name, const wxString& value, bool isFile) {
  wxString header = "--" + m_boundary + "\r\n" + "content-disposition: form-data; name=\"" +
                    QuoteSafe(name) + "\"";
  if (isFile)
    // The name only, as browsers send it: the folders name the user's
    // account and are none of the server's business.
    header += "; filename=\"" + QuoteSafe(value.AfterLast('/').AfterLast('\\')) + "\"\r\n" +
              "Content-Type: " + ContentTypeOf(value);
  header += "\r\n\r\n";

  int fileIndex = -1, fieldIndex = -1;
  if (isFile) fileIndex = ++m_fileIndex;
  else fieldIndex = ++m_fieldIndex;

  const std::unique_ptr<wxMBConv> conv = Charset::ForName(m_charset);
  std::string headerBytes = HeaderBytes(header, *conv);
  std::string valueBytes;
  if (!value.empty()) valueBytes = Charset::ToBytes(value, *conv);
  m_parts.emplace_back(header, value, isFile, std::move(headerBytes), fileIndex, fieldIndex,
                       std::move(valueBytes));
}

wxString QuenPOSTBase::ResolveUrl(const wxString& url, const wxString& base) {
  if (UrlOrigin::IsWebUrl(url)) return url;
  const int lastSlash = base.Find('/', true);
  const wxString cut = lastSlash == wxNOT_FOUND ? wxString() : base.Left(lastSlash + 1);
  if (!url.StartsWith("/")) return cut + url;
  wxString scheme, host;
  const int firstSlash = cut.Find('/');
  if (firstSlash != wxNOT_FOUND) {
    const size_t schemeEnd = std::min(cut.length(), static_cast<size_t>(firstSlash) + 2);
    scheme = cut.Left(schemeEnd);
    const wxString rest = cut.Mid(schemeEnd);
    const int next = rest.Find('/');
    host = next == wxNOT_FOUND ? rest : rest.Left(next);
  }
  return scheme + host + url;
}

void QuenPOSTBase::SetURL(const wxString& url, const wxString& base) { m_url = ResolveUrl(url, base); }

std::int64_t QuenPOSTBase::GetContentLengthValue() const {
  std::int64_t total = 0;
  for (const PostPart& part : m_parts) {
    total += part.GetHeaderByteCount();
    if (part.IsFile()) {
      const wxULongLong size = wxFileName::GetSize(part.GetValueText());
      total += size == wxInvalidSize ? -1 : static_cast<std::int64_t>(size.GetValue());
    } else {
      total += static_cast<std::int64_t>(part.GetValueBytes().size());
    }
    total += 2;
  }
  if (!m_parts.empty()) total += static_cast<std::int64_t>(GetClosingBoundaryBytes().size());
  return total;
}

wxString QuenPOSTBase::GetContentLength() const {
  return wxString::Format("%lld", static_cast<long long>(GetContentLengthValue()));
}

wxString QuenPOSTBase::GetClosingBoundary() const {
  if (m_parts.empty()) return wxString();
  return "--" + m_boundary + "--\r\n";
}

std::string QuenPOSTBase::GetClosingBoundaryBytes() const {
  return HeaderBytes(GetClosingBoundary(), *Charset::System());
}

void QuenPOSTBase::SetPostHeaders(HttpConnection& connection, const wxString& boundary,
                                  const wxString& cookie, const wxString& userAgent,
                                  const wxString& contentLength) const {
  connection.SetHeader("Accept",
                       "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
                       "application/x-shockwave-flash, application/vnd.ms-excel, "
                       "application/vnd.ms-powerpoint, application/msword, */*");
  connection.SetHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
  connection.SetHeader("User-Agent", userAgent);
  connection.SetHeader("Cache-Control", "no-cache");
  if (!cookie.empty()) connection.SetHeader("Cookie", cookie);
  connection.SetHeader("Content-Length", contentLength);
}
