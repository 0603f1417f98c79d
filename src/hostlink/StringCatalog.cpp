#include "hostlink/StringCatalog.h"

namespace {
StringCatalog* g_instance = nullptr;
}

StringCatalog* StringCatalog::Get() {
  if (!g_instance) g_instance = new StringCatalog;
  return g_instance;
}

StringCatalog::~StringCatalog() {
  if (g_instance == this) g_instance = nullptr;
}

void StringCatalog::Register(const wxString& language, const char* utf8, std::size_t length) {
  std::map<wxString, wxString>& table = m_tables[language];
  const wxString text = (utf8 && length) ? wxString::FromUTF8(utf8, length) : wxString();

  std::size_t pos = 0;
  const std::size_t end = text.length();
  while (pos < end) {
    // Runs of CR and LF separate entries, so blank lines never form one.
    while (pos < end && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
    if (pos >= end) break;
    std::size_t stop = pos;
    while (stop < end && text[stop] != '\r' && text[stop] != '\n') ++stop;
    const wxString line = text.substr(pos, stop - pos);
    pos = stop;

    wxString key = line;
    wxString value = line;
    const int tab = line.Find('\t');
    if (tab != wxNOT_FOUND) {
      key = line.Left(static_cast<std::size_t>(tab));
      value = line.Mid(static_cast<std::size_t>(tab) + 1);
    }
    value.Replace("\\n", "\n");
    value.Replace("%I64", "%I64d");
    table[key] = value;
  }

  if (m_language.empty()) m_language = language;
}

bool StringCatalog::SetLanguage(const wxString& language) {
  if (m_tables.find(language) == m_tables.end()) return false;
  m_language = language;
  return true;
}

wxString StringCatalog::GetText(const wxString& key) const { return GetTextIn(m_language, key); }

wxString StringCatalog::GetTextIn(const wxString& language, const wxString& key) const {
  const auto table = m_tables.find(language);
  if (table == m_tables.end()) return wxString();
  const auto entry = table->second.find(key);
  return entry == table->second.end() ? wxString() : entry->second;
}

void RegisterBuiltInCatalogs(StringCatalog& catalog) {
  catalog.Register("ko", KoreanCatalogText(), KoreanCatalogLength());
  catalog.Register("en", EnglishCatalogText(), EnglishCatalogLength());
}
