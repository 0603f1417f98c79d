#include "net/Charset.h"

std::unique_ptr<wxMBConv> Charset::System() {
  // wxConvLibc follows LC_CTYPE, which start-up takes from the environment;
  // on Windows the toolkit makes it the ANSI code page (CP_ACP).
  return std::unique_ptr<wxMBConv>(wxConvLibc.Clone());
}

std::unique_ptr<wxMBConv> Charset::ForName(const wxString& name) {
  const wxString trimmed = wxString(name).Trim(true).Trim(false);
  if (trimmed.empty() || trimmed.IsSameAs("Default", false)) return System();
  wxString use = trimmed;
  if (use.IsSameAs("EUC-KR", false) || use.IsSameAs("EUCKR", false)) use = "CP949";
  auto conv = std::make_unique<wxCSConv>(use);
  if (!conv->IsOk()) return System();
  return conv;
}

std::string Charset::ToBytes(const wxString& text, const wxMBConv& conv, bool* ok) {
  if (ok) *ok = true;
  if (text.empty()) return std::string();
  size_t outLen = 0;
  const wxWCharBuffer wide = text.wc_str();
  const wxCharBuffer bytes = conv.cWC2MB(wide.data(), text.length(), &outLen);
  if (!bytes.data() || outLen == wxCONV_FAILED) {
    if (ok) *ok = false;
    return std::string();
  }
  return std::string(bytes.data(), outLen);
}

wxString Charset::FromBytes(const char* data, std::size_t length, const wxMBConv& conv) {
  if (data == nullptr || length == 0) return wxString();
  size_t outLen = 0;
  const wxWCharBuffer wide = conv.cMB2WC(data, length, &outLen);
  if (!wide.data() || outLen == wxCONV_FAILED) return wxString();
  return wxString(wide.data(), outLen);
}
