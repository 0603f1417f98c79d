// The process-wide table of localized texts by language and key.
#pragma once
#include <cstddef>
#include <map>
#include <wx/string.h>

class StringCatalog {
public:
  // The one instance, created empty on first use.
  static StringCatalog* Get();
  ~StringCatalog();  // the next Get() creates a fresh instance

  // Adds the entries of a UTF-8 catalog text (KEY TAB text per line).
  void Register(const wxString& language, const char* utf8, std::size_t length);
  // Makes a registered language current; false (and no change) otherwise.
  bool SetLanguage(const wxString& language);
  const wxString& GetLanguage() const { return m_language; }
  // The text in the current language; empty when the key is missing.
  wxString GetText(const wxString& key) const;
  // The text in a given registered language, whichever is current.
  wxString GetTextIn(const wxString& language, const wxString& key) const;

private:
  StringCatalog() = default;
  wxString m_language;
  std::map<wxString, std::map<wxString, wxString>> m_tables;
};

// The two built-in catalogs, UTF-8 with CR LF line breaks.
const char* KoreanCatalogText();
std::size_t KoreanCatalogLength();
const char* EnglishCatalogText();
std::size_t EnglishCatalogLength();
// Registers "ko" then "en", as start-up and the windows do.
void RegisterBuiltInCatalogs(StringCatalog& catalog);
